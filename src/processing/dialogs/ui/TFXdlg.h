#pragma once
// The filter dialog: up to three sliders with their edit boxes, a before pane
// showing the image and an after pane where Test shows what Apply
// will do to the visible part. What the dialog shows and does per type comes
// from the type table (FilterDialogTypes.h); the work itself is the core's.

#include "processing/dialogs/FilterDialogTypes.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace lumara {

class Document;
class SliderEdit;
class TPix;

class TFXdlg : public QDialog {
    Q_OBJECT
  public:
    TFXdlg(Document& doc, const QString& title, const QString& minLabel, const QString& maxLabel,
           const TFilterDlgParam& param, QWidget* parent = nullptr);
    ~TFXdlg() override;

    // Where the before pane scrolls to when it opens (the selection frame's
    // left and top); a position outside the image leaves it at 0, 0.
    void SetSelectionOrigin(std::optional<QPoint> origin) { selectionOrigin_ = origin; }

    // What ShowFilterDialog returns for the way the dialog closed.
    int Result() const;
    // Closed with Apply (Cancel otherwise), whatever the sliders show.
    bool Applied() const { return applied_; }

    const FilterDialogType& Type() const { return row_; }
    std::array<int, 3> Positions() const;
    std::array<int, 3> InitialPositions() const { return initial_; }
    // Set by each Test; empty before the first.
    const std::optional<TestedValues>& LastTest() const { return tested_; }
    // false when the last Test showed the plain copy (no operation for the type).
    bool LastTestPreviewed() const { return previewed_; }

    // The controls, named as the program's other code and the tests know them.
    std::array<SliderEdit*, 3> Sliders{};
    QScrollBar* ScrollBarCustom = nullptr;
    QScrollBar* ScrollBarCustom2 = nullptr;
    QScrollBar* ScrollBarCustom3 = nullptr;
    QLineEdit* EditCustom = nullptr;
    QLineEdit* EditCustom2 = nullptr;
    QLineEdit* EditCustom3 = nullptr;
    QLabel* lblFilter = nullptr;
    QLabel* lblFilter2 = nullptr;
    QLabel* lblFilter3 = nullptr;
    QLabel* LabelMin = nullptr;
    QLabel* LabelMax = nullptr;
    QLabel* LabelMin2 = nullptr;
    QLabel* LabelMax2 = nullptr;
    QLabel* LabelMin3 = nullptr;
    QLabel* LabelMax3 = nullptr;
    std::array<QWidget*, 3> SliderGroups{};

    QCheckBox* CheckScrollBars = nullptr; // "Show scroll bars"
    QLabel* LabelModified = nullptr;      // "Modified image"
    QScrollArea* BeforeBox = nullptr;
    QScrollArea* AfterBox = nullptr;
    TPix* BeforePix = nullptr;
    TPix* AfterPix = nullptr;

    QPushButton* btnTest = nullptr;
    QPushButton* BtnOK = nullptr; // "&Apply"
    QPushButton* BtnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnCurve = nullptr;
    QLabel* PanelColor = nullptr;

  public slots:
    void btnTestClick();
    void BtnOKClick();
    void BtnCancelClick();
    void btnHelpClick();
    void btnResetClick();
    void btnCurveClick();
    void ShowScrollBarsClick(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildForm();
    void SetupSliders(const QString& minLabel, const QString& maxLabel);
    void LayOutByType();
    void RunTest(bool showMask = false);
    void PickAt(const QPoint& pos);
    void SetPanelColour(uint32_t colour, uint32_t textColour, const QString& text);

    Document& doc_;
    TFilterDlgParam param_;
    FilterDialogType row_;
    std::array<int, 3> initial_{};
    std::optional<TestedValues> tested_;
    bool previewed_ = false;
    // A colour was picked after the last Test: its values are not the tested ones.
    bool pickedSinceTest_ = false;
    uint32_t panelColour_ = 0xC0C0C0;
    std::optional<QPoint> selectionOrigin_;
    QPoint rememberedScroll_;
    bool activated_ = false;
    bool applied_ = false;
};

// How the dialog closed, told apart from the values: -999 is a position
// slider 1 can have (a hue of -999), so it cannot also mean Cancel.
struct FilterDialogOutcome {
    bool applied = false;
    int position = 0; // slider 1's position when it closed
};
FilterDialogOutcome RunFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                                    const QString& maxLabel, const TFilterDlgParam& param,
                                    QWidget* parent = nullptr,
                                    std::optional<QPoint> selectionOrigin = std::nullopt);

// Slider 1's position on Apply, -999 on Cancel (for the JPEG types slider 1's
// position either way).
int ShowFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                     const QString& maxLabel, const TFilterDlgParam& param,
                     QWidget* parent = nullptr);
// The same, with the before pane scrolled to the selection frame's origin.
int ShowFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                     const QString& maxLabel, const TFilterDlgParam& param, QWidget* parent,
                     std::optional<QPoint> selectionOrigin);

} // namespace lumara
