/*
 * Shows a modal filter dialog for one row of the filter dialog table. It has a before pane bound
 * to the document's own surface, an after preview pane, up to three SliderEdit sliders and an
 * optional colour panel. The constructor builds the widgets, applies the slider records, shapes
 * the form by the row, and then stores the starting positions in initial_, which Test and Reset
 * both use. Test calls RunFilterTest for the visible part of the before pane and stores what was
 * tested. Apply enables only after a Test succeeds; it retests when the values are stale, records
 * the batch line and accepts. The two free functions run the dialog and report the outcome, either
 * as a position with -999 for no apply or as an Applied flag with slider 1's position.
 */
#include "processing/dialogs/ui/TFXdlg.h"

#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"
#include "document/Document.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "processing/dialogs/ui/SliderEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumara {

namespace {

// Both panes are fixed squares of this side. The after pane's viewport is the size handed to each
// Test.
constexpr int kPaneBox = 192;

// The hourglass for the length of a Test, also when it throws.
struct Hourglass {
    // A scoped guard: the destructor restores the cursor on every exit from RunTest, including
    // exceptions it does not catch.
    Hourglass() { ShowHourglass(); }
    ~Hourglass() { ShowDefaultCursor(); }
};

} // namespace

TFXdlg::TFXdlg(Document& doc, const QString& title, const QString& minLabel,
               const QString& maxLabel, const TFilterDlgParam& param, QWidget* parent)
    : QDialog(parent), doc_(doc), param_(param), row_(FindFilterDialogType(param.dialogType)) {
    setObjectName(QStringLiteral("TFXdlg"));
    setWindowTitle(title);
    // The order matters. SetupSliders needs the widgets, LayOutByType needs the slider groups, and
    // initial_ must be taken after Setup so that it holds the records' starting positions.
    BuildForm();
    SetupSliders(minLabel, maxLabel);
    LayOutByType();
    initial_ = Positions();

    // The before pane shows the whole image. The dialog is modal and never
    // writes doc.surface, so it shows the image itself: no second copy of a
    // large photo that could fail for memory.
    BeforePix->BindBitmap(&doc_.surface);
    // With widget resizing off, the pane is the image's full size. The scroll area scrolls over
    // the image, and PickAt maps clicks by this size.
    BeforePix->resize(doc_.surface.Width(), doc_.surface.Height());
}

TFXdlg::~TFXdlg() = default;

void TFXdlg::BuildForm() {
    // Row 0 holds the check box and caption, row 1 the panes and row 2 the sliders across both
    // columns. Column 2 holds the buttons for all three rows.
    auto* grid = new QGridLayout(this);

    // The panes.
    CheckScrollBars = new QCheckBox(QStringLiteral("Show scroll bars"), this);
    CheckScrollBars->setChecked(true);
    LabelModified = new QLabel(QStringLiteral("Modified image"), this);
    BeforeBox = new QScrollArea(this);
    BeforeBox->setObjectName(QStringLiteral("BeforeBox"));
    BeforeBox->setFixedSize(kPaneBox, kPaneBox);
    BeforeBox->setWidgetResizable(false);
    BeforePix = new TPix;
    BeforePix->setObjectName(QStringLiteral("BeforePix"));
    BeforePix->setCursor(Qt::CrossCursor); // the "Target" cursor
    // Mouse releases on the before pane are picks; see eventFilter.
    BeforePix->installEventFilter(this);
    BeforeBox->setWidget(BeforePix);
    AfterBox = new QScrollArea(this);
    AfterBox->setObjectName(QStringLiteral("AfterBox"));
    AfterBox->setFixedSize(kPaneBox, kPaneBox);
    AfterBox->setWidgetResizable(false);
    // No scroll bars here, so the whole viewport is preview. Its size comes from
    // maximumViewportSize in RunTest.
    AfterBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AfterBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AfterPix = new TPix;
    AfterPix->setObjectName(QStringLiteral("AfterPix"));
    // The pane stays empty until the first Test.
    AfterPix->resize(0, 0);
    AfterBox->setWidget(AfterPix);
    grid->addWidget(CheckScrollBars, 0, 0);
    grid->addWidget(LabelModified, 0, 1);
    grid->addWidget(BeforeBox, 1, 0);
    grid->addWidget(AfterBox, 1, 1);
    connect(CheckScrollBars, &QCheckBox::toggled, this, &TFXdlg::ShowScrollBarsClick);

    // The sliders, each with its name, edit box and end labels.
    auto* sliderColumn = new QVBoxLayout;
    const char* barNames[] = {"ScrollBarCustom", "ScrollBarCustom2", "ScrollBarCustom3"};
    const char* editNames[] = {"EditCustom", "EditCustom2", "EditCustom3"};
    const char* initialNames[] = {"&Filter", "Filter2", "Filter3"};
    std::array<QLabel*, 3> names{};
    std::array<QLabel*, 3> mins{};
    std::array<QLabel*, 3> maxs{};
    for (size_t i = 0; i < 3; ++i) {
        // Each slider lives in its own group widget, so that hiding the group hides its name, bar,
        // box and end labels together.
        auto* group = new QWidget(this);
        auto* g = new QGridLayout(group);
        g->setContentsMargins(0, 0, 0, 0);
        g->setVerticalSpacing(0);
        Sliders[i] = new SliderEdit(group);
        Sliders[i]->Bar()->setObjectName(QLatin1String(barNames[i]));
        Sliders[i]->Edit()->setObjectName(QLatin1String(editNames[i]));
        Sliders[i]->Bar()->setMinimumWidth(240);
        Sliders[i]->Edit()->setFixedWidth(56);
        names[i] = new QLabel(QString::fromLatin1(initialNames[i]), group);
        // The mnemonic in "&Filter" focuses the bar.
        names[i]->setBuddy(Sliders[i]->Bar());
        names[i]->setMinimumWidth(72);
        mins[i] = new QLabel(group);
        maxs[i] = new QLabel(group);
        maxs[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* ends = new QHBoxLayout;
        ends->addWidget(mins[i]);
        ends->addStretch(1);
        ends->addWidget(maxs[i]);
        g->addWidget(names[i], 0, 0);
        g->addWidget(Sliders[i]->Bar(), 0, 1);
        g->addWidget(Sliders[i]->Edit(), 0, 2);
        g->addLayout(ends, 1, 1);
        g->setColumnStretch(1, 1);
        SliderGroups[i] = group;
        sliderColumn->addWidget(group);
    }
    // These are aliases for the same widgets, so code that uses the named members and code that
    // uses Sliders act on one bar and box.
    ScrollBarCustom = Sliders[0]->Bar();
    ScrollBarCustom2 = Sliders[1]->Bar();
    ScrollBarCustom3 = Sliders[2]->Bar();
    EditCustom = Sliders[0]->Edit();
    EditCustom2 = Sliders[1]->Edit();
    EditCustom3 = Sliders[2]->Edit();
    lblFilter = names[0];
    lblFilter2 = names[1];
    lblFilter3 = names[2];
    LabelMin = mins[0];
    LabelMax = maxs[0];
    LabelMin2 = mins[1];
    LabelMax2 = maxs[1];
    LabelMin3 = mins[2];
    LabelMax3 = maxs[2];

    // The colour panel: in the button column, or under the one slider of Balance.
    PanelColor = new QLabel(QStringLiteral("Color Base"), this);
    PanelColor->setObjectName(QStringLiteral("PanelColor"));
    PanelColor->setAlignment(Qt::AlignCenter);
    PanelColor->setFrameShape(QFrame::Panel);
    PanelColor->setFrameShadow(QFrame::Sunken);
    PanelColor->setAutoFillBackground(true);
    // Wide enough for the longest "H= L= S=" text a pick can show.
    PanelColor->setMinimumSize(
        PanelColor->fontMetrics().horizontalAdvance(QStringLiteral("H=3600 L=3600 S=3600")) + 16,
        36);
    PanelColor->setVisible(false);
    // The panel's place is fixed at build time: under the sliders for rows that ask for it,
    // otherwise in the button column. It stays hidden unless LayOutByType shows it.
    if (row_.colourPanelBelowSlider) sliderColumn->addWidget(PanelColor);
    sliderColumn->addStretch(1);
    grid->addLayout(sliderColumn, 2, 0, 1, 2);

    // The buttons.
    auto* buttons = new QVBoxLayout;
    btnTest = new QPushButton(QStringLiteral("&Test"), this);
    BtnOK = new QPushButton(QStringLiteral("&Apply"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnReset = new QPushButton(QStringLiteral("Reset"), this);
    btnCurve = new QPushButton(QStringLiteral("E&Q Curve"), this);
    btnCurve->setObjectName(QStringLiteral("btnCurve"));
    for (QPushButton* b : {btnTest, BtnOK, BtnCancel, btnHelp, btnReset, btnCurve}) {
        // With autoDefault off on every button, focus never moves the default role, so Apply
        // remains the default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    BtnOK->setDefault(true);
    // Apply is enabled only after a Test succeeds; BtnOKClick repeats the check.
    BtnOK->setEnabled(false);
    // The button is shown only by LayOutByType, for rows with a curve action.
    btnCurve->setVisible(false);
    if (!row_.colourPanelBelowSlider) buttons->addWidget(PanelColor);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 3, 1);
    connect(btnTest, &QPushButton::clicked, this, &TFXdlg::btnTestClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFXdlg::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFXdlg::BtnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFXdlg::btnHelpClick);
    connect(btnReset, &QPushButton::clicked, this, &TFXdlg::btnResetClick);
    connect(btnCurve, &QPushButton::clicked, this, &TFXdlg::btnCurveClick);

    // The dialog takes its layout's size, so the hidden slider groups and panel take no room.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TFXdlg::SetupSliders(const QString& minLabel, const QString& maxLabel) {
    const FilterSliderSetup& s1 = param_.slider1;
    // Without separate groups, all three sliders copy slider1 and the same pair of end labels.
    // Only the visible ones matter.
    std::array<FilterSliderSetup, 3> setups = {s1, s1, s1};
    std::array<QString, 6> labels = {minLabel, maxLabel, minLabel, maxLabel, minLabel, maxLabel};
    if (param_.separateGroups) {
        setups = {param_.slider1, param_.slider2, param_.slider3};
        for (size_t i = 0; i < 6; ++i)
            labels[i] = QString::fromStdString(param_.endLabels[i]);
    }
    // For flagged rows, slider 2 starts at the document's FilterValue2, which overrides its
    // record.
    if (row_.slider2AtFilterValue2) setups[1].position = doc_.FilterValue2;
    std::array<QLabel*, 6> ends = {LabelMin, LabelMax, LabelMin2, LabelMax2, LabelMin3, LabelMax3};
    for (size_t i = 0; i < 3; ++i) {
        FilterSliderSetup s = setups[i];
        // A record with its ends the wrong way round still gives a usable slider.
        if (s.maximum < s.minimum) std::swap(s.minimum, s.maximum);
        // Steps below 1 are raised to 1, so paging and arrows always move the bar.
        Sliders[i]->Setup(s.minimum, s.maximum, s.position, std::max(1, s.largeStep),
                          std::max(1, s.smallStep));
        // An empty label shows the end's number; for example, minimum -100 shows "-100".
        ends[2 * i]->setText(EndLabel(labels[2 * i], s.minimum));
        ends[2 * i + 1]->setText(EndLabel(labels[2 * i + 1], s.maximum));
    }
}

void TFXdlg::LayOutByType() {
    std::array<QLabel*, 3> names = {lblFilter, lblFilter2, lblFilter3};
    for (size_t i = 0; i < 3; ++i) {
        // For example, sliderCount 2 shows groups 0 and 1 and hides group 2.
        const bool shown = static_cast<int>(i) < row_.sliderCount;
        SliderGroups[i]->setVisible(shown);
        // An empty name keeps the caption given at build time.
        if (!row_.sliderNames[i].empty()) names[i]->setText(QString::fromUtf8(row_.sliderNames[i]));
    }
    // The one-slider types without a name show the slider alone.
    if (row_.sliderCount == 1 && row_.sliderNames[0].empty()) lblFilter->setVisible(false);

    btnReset->setVisible(row_.reset);
    if (row_.curve != CurveAction::None) {
        btnCurve->setText(QString::fromUtf8(row_.curveCaption));
        btnCurve->setVisible(true);
        // Curve actions other than ShowMask need the histogram window. Without it, the button
        // stays visible but disabled, with a tip. ShowMask only reruns the Test.
        if (row_.curve != CurveAction::ShowMask && !Dialogs().HasHistogramWindow()) {
            btnCurve->setEnabled(false);
            btnCurve->setToolTip(QStringLiteral("The histogram window is not available yet."));
        }
    }
    if (row_.colourPanel) {
        PanelColor->setVisible(true);
        if (row_.type == 160) {
            // Balance starts with the white point the command packed as r + 256 g + 65536 b.
            const uint32_t packed = static_cast<uint32_t>(doc_.FilterValue3);
            // For example, r 64, g 128 and b 255 pack to 64 + 32768 + 16711680 = 16744512, and
            // unpack back to 64, 128, 255. The text colour is that colour with its low 24 bits
            // inverted.
            panelColour_ =
                MakeColor(int(packed & 0xFF), int(packed >> 8 & 0xFF), int(packed >> 16 & 0xFF));
            SetPanelColour(panelColour_, 0xFFFFFF ^ panelColour_, PanelColor->text());
        } else {
            // Other colour panel rows start with a fixed panel colour and black text until a pick.
            SetPanelColour(0xC0C0C0, 0x000000, PanelColor->text());
        }
    }
}

// All three positions are returned, including hidden sliders, so comparisons with tested_ and
// initial_ cover every slider.
std::array<int, 3> TFXdlg::Positions() const {
    return {Sliders[0]->Position(), Sliders[1]->Position(), Sliders[2]->Position()};
}

int TFXdlg::Result() const {
    // -999 means nothing applied. JPEG group rows return slider 1 even after Cancel.
    if (row_.jpegGroup || applied_) return Sliders[0]->Position();
    return -999;
}

void TFXdlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show scrolls the before pane to the selection origin; later shows keep the
    // user's scroll.
    if (activated_) return;
    activated_ = true;
    if (selectionOrigin_) {
        QScrollBar* h = BeforeBox->horizontalScrollBar();
        QScrollBar* v = BeforeBox->verticalScrollBar();
        const QPoint o = *selectionOrigin_;
        // Outside the scroll range the pane stays at 0, 0.
        if (o.x() >= h->minimum() && o.x() <= h->maximum() && o.y() >= v->minimum() &&
            o.y() <= v->maximum()) {
            h->setValue(o.x());
            v->setValue(o.y());
        }
    }
}

void TFXdlg::btnTestClick() {
    RunTest();
}

void TFXdlg::RunTest(bool showMask) {
    Hourglass hourglass;
    // These are the before pane's scroll offsets into the image. The preview covers the same part
    // of the image.
    const int offsetX = std::abs(BeforeBox->horizontalScrollBar()->value());
    const int offsetY = std::abs(BeforeBox->verticalScrollBar()->value());
    const QSize client = AfterBox->maximumViewportSize();
    try {
        FilterTestResult result =
            RunFilterTest(doc_, row_, Positions(), initial_, offsetX, offsetY, client.width(),
                          client.height(), panelColour_, showMask);
        AfterPix->SetBitmap(result.after);
        AfterPix->resize(result.after.Width(), result.after.Height());
        AfterPix->update();
        // Stores the positions and values that were tested. BtnOKClick compares against them and
        // builds the batch line from them.
        tested_ = result.values;
        previewed_ = result.previewed;
        pickedSinceTest_ = false;
        BtnOK->setEnabled(true);
    } catch (const Exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Not enough memory for the preview."));
    }
}

void TFXdlg::BtnOKClick() {
    if (!BtnOK->isEnabled()) return;
    // Apply does what the preview shows for the values now set: when the
    // sliders moved or a colour was picked after the last Test, test again so
    // the filter values, the returned position and the line all agree.
    if (!tested_ || tested_->sliders != Positions() || pickedSinceTest_) RunTest();
    // If the first Test fails, there is nothing to record, so the dialog stays open.
    if (!tested_) return;
    // The line is recorded before accept(), and applied_ makes Result return slider 1's position.
    doc_.RecordBatchStep(BuildBatchLine(row_, *tested_));
    applied_ = true;
    accept();
}

void TFXdlg::BtnCancelClick() {
    reject();
}

void TFXdlg::btnHelpClick() {
    ShowHelpTopic(row_.helpContext);
}

void TFXdlg::btnResetClick() {
    // The reset targets come from the row and the starting positions.
    const std::array<int, 3> positions = ResetPositions(row_, initial_);
    for (size_t i = 0; i < 3; ++i)
        Sliders[i]->SetPosition(positions[i]);
    // The Test reruns, so the preview matches the reset values.
    RunTest();
}

void TFXdlg::btnCurveClick() {
    if (row_.curve == CurveAction::ShowMask) {
        RunTest(true);
        return;
    }
    // Repeats the disabled-button check for clicks that reach here anyway.
    if (!Dialogs().HasHistogramWindow()) return;
    const std::string title = PrepareCurve(doc_, row_, Positions());
    Dialogs().ShowHistogram(QString::fromStdString(title), doc_.histograms);
}

void TFXdlg::ShowScrollBarsClick(bool on) {
    QScrollBar* h = BeforeBox->horizontalScrollBar();
    QScrollBar* v = BeforeBox->verticalScrollBar();
    if (!on) {
        // The position is stored before the bars go away; turning the bars back on restores it.
        rememberedScroll_ = QPoint(h->value(), v->value());
        BeforeBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        BeforeBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        BeforeBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        BeforeBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The ranges change with the bars; the same part of the image stays in view.
    h->setValue(rememberedScroll_.x());
    v->setValue(rememberedScroll_.y());
}

bool TFXdlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == BeforePix && event->type() == QEvent::MouseButtonRelease) {
        PickAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Returns false so the pane still receives the release.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void TFXdlg::PickAt(const QPoint& pos) {
    const Bitmap& image = BeforePix->GetBitmap();
    if (image.Empty() || BeforePix->width() <= 0 || BeforePix->height() <= 0) return;
    // The pane shows the image at its own size; scale in case the screen does not.
    const int x = pos.x() * image.Width() / BeforePix->width();
    const int y = pos.y() * image.Height() / BeforePix->height();
    // Clicks that map outside the image are ignored.
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
    // The row decides what a pick produces: the panel colour, its text colour and caption, and
    // optionally slider 1's position.
    const PickResult pick = PickColour(doc_, row_, image.PixelColor(x, y));
    panelColour_ = pick.colour;
    SetPanelColour(pick.colour, pick.textColour, QString::fromStdString(pick.text));
    if (pick.slider1) Sliders[0]->SetPosition(*pick.slider1);
    // Marks the preview as stale, so Apply tests again before recording.
    pickedSinceTest_ = true;
}

void TFXdlg::SetPanelColour(uint32_t colour, uint32_t textColour, const QString& text) {
    QPalette p = PanelColor->palette();
    // The colours are read as QRgb values.
    p.setColor(QPalette::Window, QColor(QRgb(colour)));
    p.setColor(QPalette::WindowText, QColor(QRgb(textColour)));
    PanelColor->setPalette(p);
    PanelColor->setText(text);
}

int ShowFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                     const QString& maxLabel, const TFilterDlgParam& param, QWidget* parent) {
    // Without an origin, the before pane starts at 0,0.
    return ShowFilterDialog(doc, title, minLabel, maxLabel, param, parent, std::nullopt);
}

int ShowFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                     const QString& maxLabel, const TFilterDlgParam& param, QWidget* parent,
                     std::optional<QPoint> selectionOrigin) {
    // Without a parent, the dialog centres on the active window.
    TFXdlg dialog(doc, title, minLabel, maxLabel, param,
                  parent ? parent : QApplication::activeWindow());
    dialog.SetSelectionOrigin(selectionOrigin);
    Dialogs().ExecForm(dialog);
    // -999 unless applied or the row is a JPEG group row.
    return dialog.Result();
}

FilterDialogOutcome RunFilterDialog(Document& doc, const QString& title, const QString& minLabel,
                                    const QString& maxLabel, const TFilterDlgParam& param,
                                    QWidget* parent, std::optional<QPoint> selectionOrigin) {
    TFXdlg dialog(doc, title, minLabel, maxLabel, param,
                  parent ? parent : QApplication::activeWindow());
    dialog.SetSelectionOrigin(selectionOrigin);
    Dialogs().ExecForm(dialog);
    // There is no -999 sentinel here: the caller reads Applied, and slider 1's position is
    // returned even after Cancel.
    return FilterDialogOutcome{dialog.Applied(), dialog.Positions()[0]};
}

} // namespace lumara
