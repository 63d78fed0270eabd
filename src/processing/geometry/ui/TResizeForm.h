#pragma once
// The size dialog: width and height with their scales (size mode, for
// Resize and Resample), or a position and size with an optional colour
// (Border, New Image, Adjust Selection). Opens centred on the mouse pointer.

#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumara {

// What the dialog hands back; width and height are -1 after Cancel.
struct ResizeFormResult {
    int x = 0;
    int y = 0;
    int width = -1;
    int height = -1;
    int copyOperation = 0; // 0 Normal, 1 Preserve Black, 2 Preserve White
    QColor colour;
};

struct ResizeFormRequest {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    QString title;
    // Above 0: size mode, the picture's depth. 0 or below: position and
    // size; -2 shows the colour panel.
    int mode = 24;
    int maximumWidth = 16384;
    int maximumHeight = 16384;
    QColor colour;
};

class TResizeForm : public QDialog {
    Q_OBJECT
  public:
    explicit TResizeForm(const ResizeFormRequest& request, QWidget* parent = nullptr);

    ResizeFormResult Result() const;

    QLineEdit* EditWidth;
    QLineEdit* EditHeight;
    QLineEdit* EditXScale;
    QLineEdit* EditYScale;
    QLabel* LabelWidth;
    QLabel* LabelHeight;
    QLabel* LabelXScale;
    QLabel* LabelYScale;
    QToolButton* WidthUp;
    QToolButton* WidthDown;
    QToolButton* HeightUp;
    QToolButton* HeightDown;
    QToolButton* XScaleUp;
    QToolButton* XScaleDown;
    QToolButton* YScaleUp;
    QToolButton* YScaleDown;
    QCheckBox* KeepAspect;
    QComboBox* CopyOperation;
    QPushButton* ColorPanel;
    QPushButton* ResetButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // The handlers, callable by tests as a user's typing would call them.
    void WidthTyped();
    void HeightTyped();
    void XScaleTyped();
    void YScaleTyped();
    void StepSide(bool width, int delta);
    void StepScale(bool x, bool up);
    void ResetClick();
    void OkClick();
    void ColorClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool SizeMode() const { return request_.mode > 0; }
    int Value(const QLineEdit* edit) const;
    void SetValue(QLineEdit* edit, int value);
    // Width (or height) changed to v: limits, aspect, scale fields.
    void SideChanged(bool width, int64_t v);
    void ScaleTyped(bool x);
    void ShowScales();

    ResizeFormRequest request_;
    int startWidth_ = 1;
    int startHeight_ = 1;
    bool updating_ = false;
    bool placed_ = false;
};

// Shows the dialog through the modal-dialog seam and returns what it gave.
ResizeFormResult ShowResizeForm(const ResizeFormRequest& request, QWidget* parent = nullptr);

} // namespace lumara
