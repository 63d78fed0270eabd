#pragma once
// The value dialog: one integer, with a scroll bar, its edit box and up to six
// preset buttons, or with a track bar. Opens centred on the mouse pointer.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;

namespace lumara {

class SliderEdit;

struct TValueDlgParam {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int largeStep = 10;
    int smallStep = 1;
    std::array<int, 6> presets{}; // a to f
    bool showPresets = false;
    bool useTrackBar = false;
};

class TXScrlDlg : public QDialog {
    Q_OBJECT
  public:
    TXScrlDlg(const QString& title, const QString& minLabel, const QString& maxLabel,
              const TValueDlgParam& param, QWidget* parent = nullptr);

    // The position OK returns: the track bar's or the scroll bar's.
    int Position() const;

    SliderEdit* Slider;
    QScrollBar* ScrollBar;
    QLineEdit* Edit;
    QSlider* TrackBar;
    QLabel* LabelMin;
    QLabel* LabelMax;
    QGroupBox* PresetGroup;
    std::array<QPushButton*, 6> PresetButtons;
    QPushButton* OKButton;
    QPushButton* CancelButton;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TValueDlgParam param_;
    bool placed_ = false;
};

// The position on OK, -999 on Cancel.
int ShowValueDialog(const QString& title, const QString& minLabel, const QString& maxLabel,
                    const TValueDlgParam& p);

} // namespace lumara
