/*
 * A modal Options dialog whose four tabs of check boxes, radio groups, a delay scroll bar, a
 * volume slider and a colour panel edit the working options. The controls are filled from options_
 * on first show, not in the constructor. While loading_ is set, change signals are ignored, so
 * filling the controls never enables Apply. Each user change goes through controlChanged, which
 * enables Apply and re-runs the rules that enable or uncheck dependent boxes. Apply and Ok gather
 * the controls with Boxes and pass them, with options_ and target_, to ApplyOptions; Cancel only
 * closes.
 */
#include "TOptionsForm.h"

#include "gui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumara {

// ---- TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    // The group box owns the layout, so the radios stack inside its frame.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        // Each button's id is its position in items, so ItemIndex and SetItemIndex use the same
        // 0-based numbers as the options fields.
        buttons_->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    // idToggled fires for the button turned off and for the one turned on; reacting only to
    // checked gives one Changed per user choice.
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit Changed();
    });
}

// -1 when no button is checked; Boxes relies on that to keep the stored setting.
int TRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    // An index with no button, such as 7 for a four-item group, falls through to clearing all.
    if (QAbstractButton* b = buttons_->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item for this index: show none checked.
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons())
        b->setChecked(false);
    buttons_->setExclusive(true);
}

// Captions in the group's button order.
QStringList TRadioGroup::Items() const {
    QStringList items;
    for (QAbstractButton* b : buttons_->buttons())
        items << b->text();
    return items;
}

// ---- TColorPanel

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    // Without auto-fill the Window colour set by SetColor would not be painted.
    setAutoFillBackground(true);
    // Tab focus only: a mouse click does not take focus, so Entered comes only from keyboard
    // moves.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(48, 24);
    // Placeholder until loadControls shows the stored colour.
    SetColor(Qt::black);
}

// color_ is what Color() reports; the palette's Window role is what gets painted.
void TColorPanel::SetColor(const QColor& color) {
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TColorPanel::mousePressEvent(QMouseEvent* event) {
    // Accepted left presses raise Clicked instead of reaching the frame; other buttons get the
    // frame's default handling.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit Clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TColorPanel::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    // Only a move of the keyboard focus counts; focus coming back after the
    // colour dialog closed must not open it again.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        emit Entered();
}

// ---- TOptionsForm

namespace {

// Every control gets an object name so it can be found by name.
QCheckBox* check(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// Display depth and full-screen state are read once here; loadControls and applyDependencies use
// these values, not live ones.
TOptionsForm::TOptionsForm(TOptions& options, OptionsTarget& target, int page, QWidget* parent)
    : QDialog(parent), options_(options), target_(target),
      bitsPerPixel_(target.DisplayBitsPerPixel()), fullScreen_(target.FullScreen()) {
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);
    QFont f = font();
    // 9 points on displays above 96 logical dpi, 8 otherwise.
    f.setPointSize(logicalDpiY() > 96 ? 9 : 8);
    setFont(f);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    const char* names[] = {"Viewer", "Graphics", "Slideshow", "Multimedia"};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(tabs_);
        pages[i]->setObjectName(QLatin1String("tab") + QLatin1String(names[i]));
        tabs_->addTab(pages[i], QLatin1String(names[i]));
    }
    // Pages are indexed by the page constants, so those must match the order of names.
    buildViewerTab(pages[kViewerPage]);
    buildGraphicsTab(pages[kGraphicsPage]);
    buildSlideshowTab(pages[kSlideshowPage]);
    buildMultimediaTab(pages[kMultimediaPage]);
    // A page outside 0..3 opens the Viewer tab.
    tabs_->setCurrentIndex(page >= 0 && page < 4 ? page : kViewerPage);

    btnOk_ = new QPushButton(QStringLiteral("Ok"), this);
    btnApply_ = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp_ = new QPushButton(QStringLiteral("Help"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnHelp_->setObjectName(QStringLiteral("btnHelp"));
    btnOk_->setDefault(true);
    // Apply stays off until controlChanged or delayMoved sees a user change.
    btnApply_->setEnabled(false);
    connect(btnOk_, &QPushButton::clicked, this, &TOptionsForm::okClicked);
    // Apply keeps the dialog open.
    connect(btnApply_, &QPushButton::clicked, this, &TOptionsForm::ApplyChanges);
    // Cancel does not undo changes already applied with Apply.
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp_, &QPushButton::clicked, this, &TOptionsForm::helpClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnOk_, btnApply_, btnCancel_, btnHelp_})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
}

void TOptionsForm::buildViewerTab(QWidget* page) {
    chkAutoSize_ = check(QStringLiteral("Auto Size"), "chkAutoSize", page);
    chkAutoCenter_ = check(QStringLiteral("Auto Center"), "chkAutoCenter", page);
    chkMultipleViewers_ = check(QStringLiteral("Multiple viewers"), "chkMultipleViewers", page);

    auto* controls = new QGroupBox(QStringLiteral("Controls"), page);
    controls->setObjectName(QStringLiteral("grpViewerControls"));
    chkMaxFullScreen_ = check(QStringLiteral("Max Full screen"), "chkMaxFullScreen", controls);
    chkStatusBar_ = check(QStringLiteral("Status bar"), "chkStatusBar", controls);
    chkButtonText_ = check(QStringLiteral("Button text"), "chkButtonText", controls);
    chkToolBar_ = check(QStringLiteral("Tool bar"), "chkToolBar", controls);
    chkMenus_ = check(QStringLiteral("Menus"), "chkMenus", controls);
    chkPathBox_ = check(QStringLiteral("Path box"), "chkPathBox", controls);
    auto* controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setSpacing(2);
    for (QCheckBox* b :
         {chkMaxFullScreen_, chkStatusBar_, chkButtonText_, chkToolBar_, chkMenus_, chkPathBox_})
        controlsLayout->addWidget(b);

    auto* backLabel = new QLabel(QStringLiteral("Back color"), page);
    pnlBackColor_ = new TColorPanel(page);
    pnlBackColor_->setObjectName(QStringLiteral("pnlBackColor"));
    pnlBackColor_->setFixedSize(64, 24);
    auto* back = new QHBoxLayout;
    back->addWidget(backLabel);
    back->addWidget(pnlBackColor_);
    back->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(chkAutoSize_);
    left->addWidget(chkAutoCenter_);
    left->addSpacing(12);
    left->addLayout(back);
    left->addSpacing(12);
    left->addWidget(chkMultipleViewers_);
    left->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addSpacing(16);
    layout->addWidget(controls, 0, Qt::AlignTop);
    layout->addStretch(1);

    // Keyboard order follows the page: left column, then the Controls group.
    QWidget::setTabOrder(chkAutoSize_, chkAutoCenter_);
    QWidget::setTabOrder(chkAutoCenter_, pnlBackColor_);
    QWidget::setTabOrder(pnlBackColor_, chkMultipleViewers_);
    // Links the left column into the Controls group so Tab continues there.
    QWidget::setTabOrder(chkMultipleViewers_, chkMaxFullScreen_);

    // Every viewer check box routes through controlChanged so Apply and the dependency rules
    // follow each toggle.
    for (QCheckBox* b : {chkAutoSize_, chkAutoCenter_, chkMultipleViewers_, chkMaxFullScreen_,
                         chkStatusBar_, chkButtonText_, chkToolBar_, chkMenus_, chkPathBox_})
        connect(b, &QCheckBox::toggled, this, &TOptionsForm::controlChanged);
    // A click opens the colour dialog preset to the palette's Base colour, not the panel's current
    // colour.
    connect(pnlBackColor_, &TColorPanel::Clicked, this,
            [this] { chooseBackColor(QApplication::palette().color(QPalette::Base)); });
    // Tabbing onto the panel opens the same dialog, preset to the Button colour instead.
    connect(pnlBackColor_, &TColorPanel::Entered, this,
            [this] { chooseBackColor(QApplication::palette().color(QPalette::Button)); });
}

void TOptionsForm::buildGraphicsTab(QWidget* page) {
    // Item order matches the numbering of the matching TOptions field.
    grpFaxQuality_ = new TRadioGroup(QStringLiteral("Fax quality"),
                                     {QStringLiteral("b/w"), QStringLiteral("4 shades"),
                                      QStringLiteral("16 shades"), QStringLiteral("64 shades")},
                                     page);
    grpFaxQuality_->setObjectName(QStringLiteral("grpFaxQuality"));
    grpPhotoCd_ = new TRadioGroup(QStringLiteral("Photo-CD step"),
                                  {QStringLiteral("    64x96"), QStringLiteral("  128x192"),
                                   QStringLiteral("  256x384"), QStringLiteral("  512x768"),
                                   QStringLiteral("1024x1536"), QStringLiteral("2048x3072"),
                                   QStringLiteral("4096x6144")},
                                  page);
    grpPhotoCd_->setObjectName(QStringLiteral("grpPhotoCd"));
    grpJpegPalette_ =
        new TRadioGroup(QStringLiteral("JPEG palette"),
                        {QStringLiteral("fixed + ordered"), QStringLiteral("fixed + dithered"),
                         QStringLiteral("color matched"), QStringLiteral("optimal + dithered")},
                        page);
    grpJpegPalette_->setObjectName(QStringLiteral("grpJpegPalette"));
    chkAutoReduce_ = check(QStringLiteral("Auto Reduce"), "chkAutoReduce", page);
    chkUseScreen_ = check(QStringLiteral("Use Screen"), "chkUseScreen", page);
    chkFastRefresh_ = check(QStringLiteral("Fast Refresh"), "chkFastRefresh", page);
    chkTurnByOrientation_ = check(QStringLiteral("Turn pictures by their orientation tag"),
                                  "chkTurnByOrientation", page);
    chkColourProfiles_ =
        check(QStringLiteral("Convert colour profiles to sRGB"), "chkColourProfiles", page);

    auto* left = new QVBoxLayout;
    left->addWidget(grpFaxQuality_);
    left->addWidget(grpJpegPalette_);
    left->addStretch(1);
    auto* checks = new QVBoxLayout;
    checks->addWidget(chkAutoReduce_);
    checks->addWidget(chkUseScreen_);
    checks->addWidget(chkFastRefresh_);
    checks->addWidget(chkTurnByOrientation_);
    checks->addWidget(chkColourProfiles_);
    checks->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(grpPhotoCd_);
    right->addLayout(checks);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addLayout(right);
    layout->addStretch(1);

    // Group and box changes both go to controlChanged.
    for (TRadioGroup* g : {grpFaxQuality_, grpPhotoCd_, grpJpegPalette_})
        connect(g, &TRadioGroup::Changed, this, &TOptionsForm::controlChanged);
    for (QCheckBox* b : {chkAutoReduce_, chkUseScreen_, chkFastRefresh_, chkTurnByOrientation_,
                         chkColourProfiles_})
        connect(b, &QCheckBox::toggled, this, &TOptionsForm::controlChanged);
}

void TOptionsForm::buildSlideshowTab(QWidget* page) {
    grpEffectsSpeed_ = new TRadioGroup(QStringLiteral("Effects speed"),
                                       {QStringLiteral("Faster"), QStringLiteral("Normal"),
                                        QStringLiteral("Slower"), QStringLiteral("Slowest")},
                                       page);
    grpEffectsSpeed_->setObjectName(QStringLiteral("grpEffectsSpeed"));
    lblDelay_ = new QLabel(page);
    lblDelay_->setObjectName(QStringLiteral("lblDelay"));
    sbDelay_ = new QScrollBar(Qt::Horizontal, page);
    sbDelay_->setObjectName(QStringLiteral("sbDelay"));
    sbDelay_->setRange(0, kMaxSlideshowDelay);
    // One step is 0.1 s and one page 1 s, since values are milliseconds.
    sbDelay_->setSingleStep(100);
    sbDelay_->setPageStep(1000);
    sbDelay_->setMinimumWidth(200);
    // The buddy lets the label's "&D" mnemonic move focus to the scroll bar.
    lblDelay_->setBuddy(sbDelay_);
    chkMaxDelay_ = check(QStringLiteral("Maximum delay"), "chkMaxDelay", page);
    btnEffects_ = new QPushButton(QStringLiteral("Effects"), page);
    btnEffects_->setObjectName(QStringLiteral("btnEffects"));
    grpSvgaPalette_ = new TRadioGroup(QStringLiteral("SVGA Palette"),
                                      {QStringLiteral("optimal (for graphics)"),
                                       QStringLiteral("fixed (for effects)"),
                                       QStringLiteral("VGA (for multimedia)")},
                                      page);
    grpSvgaPalette_->setObjectName(QStringLiteral("grpSvgaPalette"));
    chkAutoSizeVideo_ = check(QStringLiteral("Auto Size video"), "chkAutoSizeVideo", page);
    chkAlwaysFullScreen_ = check(QStringLiteral("Always Full screen"), "chkAlwaysFullScreen", page);
    chkVurJukebox_ = check(QStringLiteral("VUR Jukebox"), "chkVurJukebox", page);
    grpTextPosition_ = new TRadioGroup(
        QStringLiteral("Text position"),
        {QStringLiteral("Auto"), QStringLiteral("Top"), QStringLiteral("Bottom")}, page);
    grpTextPosition_->setObjectName(QStringLiteral("grpTextPosition"));

    auto* left = new QVBoxLayout;
    left->addWidget(grpEffectsSpeed_);
    left->addWidget(grpTextPosition_);
    left->addStretch(1);

    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(chkMaxDelay_);
    delayRow->addStretch(1);
    delayRow->addWidget(btnEffects_);
    auto* right = new QVBoxLayout;
    right->addWidget(lblDelay_);
    right->addWidget(sbDelay_);
    right->addLayout(delayRow);
    right->addSpacing(6);
    right->addWidget(grpSvgaPalette_);
    right->addWidget(chkAutoSizeVideo_);
    right->addWidget(chkAlwaysFullScreen_);
    right->addWidget(chkVurJukebox_);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addSpacing(8);
    layout->addLayout(right, 1);

    for (TRadioGroup* g : {grpEffectsSpeed_, grpSvgaPalette_, grpTextPosition_})
        connect(g, &TRadioGroup::Changed, this, &TOptionsForm::controlChanged);
    for (QCheckBox* b : {chkAutoSizeVideo_, chkAlwaysFullScreen_, chkVurJukebox_})
        connect(b, &QCheckBox::toggled, this, &TOptionsForm::controlChanged);
    // The scroll bar goes to delayMoved rather than controlChanged, so its label follows every
    // move.
    connect(sbDelay_, &QScrollBar::valueChanged, this, &TOptionsForm::delayMoved);
    connect(chkMaxDelay_, &QCheckBox::toggled, this, &TOptionsForm::maxDelayToggled);
    // Opening the effect selection is not a change of these options and leaves Apply alone.
    connect(btnEffects_, &QPushButton::clicked, this, [this] { target_.ShowEffectSelection(); });
}

void TOptionsForm::buildMultimediaTab(QWidget* page) {
    auto* controls = new QGroupBox(QStringLiteral("Controls"), page);
    controls->setObjectName(QStringLiteral("grpMediaControls"));
    chkMediaMaxFullScreen_ =
        check(QStringLiteral("Max Full screen"), "chkMediaMaxFullScreen", controls);
    chkStatusLine_ = check(QStringLiteral("Status line"), "chkStatusLine", controls);
    chkTrackBar_ = check(QStringLiteral("Track bar"), "chkTrackBar", controls);
    chkPlayerControls_ = check(QStringLiteral("Player controls"), "chkPlayerControls", controls);
    auto* controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setSpacing(2);
    for (QCheckBox* b : {chkMediaMaxFullScreen_, chkStatusLine_, chkTrackBar_, chkPlayerControls_})
        controlsLayout->addWidget(b);

    chkAutoPlayLoop_ = check(QStringLiteral("Auto Play + Loop"), "chkAutoPlayLoop", page);
    auto* volumeLabel = new QLabel(QStringLiteral("Volume"), page);
    tbVolume_ = new QSlider(Qt::Horizontal, page);
    tbVolume_->setObjectName(QStringLiteral("tbVolume"));
    // The slider's value is stored as Volume as it is, with no mapping.
    tbVolume_->setRange(0, kMaxVolume);
    tbVolume_->setSingleStep(10);
    tbVolume_->setPageStep(100);
    tbVolume_->setTickPosition(QSlider::TicksBelow);
    tbVolume_->setTickInterval(100);
    tbVolume_->setMinimumWidth(180);
    volumeLabel->setBuddy(tbVolume_);

    auto* right = new QVBoxLayout;
    right->addWidget(chkAutoPlayLoop_);
    right->addSpacing(12);
    right->addWidget(volumeLabel);
    right->addWidget(tbVolume_);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(controls, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addLayout(right, 1);

    for (QCheckBox* b : {chkMediaMaxFullScreen_, chkStatusLine_, chkTrackBar_, chkPlayerControls_,
                         chkAutoPlayLoop_})
        connect(b, &QCheckBox::toggled, this, &TOptionsForm::controlChanged);
    // Slider moves count as changes like the check boxes.
    connect(tbVolume_, &QSlider::valueChanged, this, &TOptionsForm::controlChanged);
}

void TOptionsForm::showEvent(QShowEvent* event) {
    // Only the first show loads, sizes and centres; a later show keeps what the user has edited.
    if (!loaded_) {
        loaded_ = true;
        loadControls();
        adjustSize();
        // Falls back to the primary screen while the dialog has none.
        if (const QScreen* screen =
                this->screen() ? this->screen() : QApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Centres the dialog in the screen's usable area after adjustSize has fixed its size.
            move(area.center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void TOptionsForm::loadControls() {
    // Every setChecked and setValue below emits signals; with loading_ set, the handlers skip
    // enabling Apply and re-entering the rules.
    loading_ = true;
    TOptions& o = options_;
    chkAutoSize_->setChecked(o.AutoSize);
    chkAutoCenter_->setChecked(o.AutoCenter);
    chkMaxFullScreen_->setChecked(o.MaxFullScreen);
    chkStatusBar_->setChecked(o.StatusBar);
    chkButtonText_->setChecked(o.ButtonText);
    chkToolBar_->setChecked(o.ToolBar);
    chkMenus_->setChecked(o.MenuBar);
    chkPathBox_->setChecked(o.PathBox);
    // A system colour is shown as the palette colour it currently maps to.
    pnlBackColor_->SetColor(BackColorToQColor(o.BackColor));
    chkMultipleViewers_->setChecked(o.MultipleViewers);
    grpFaxQuality_->SetItemIndex(o.FaxQuality);
    grpPhotoCd_->SetItemIndex(o.PhotoCdStep);
    grpJpegPalette_->SetItemIndex(o.JpegPalette);
    chkAutoReduce_->setChecked(o.AutoReduce);
    chkUseScreen_->setChecked(o.UseScreen);
    chkFastRefresh_->setChecked(o.FastRefresh);
    chkTurnByOrientation_->setChecked(o.TurnByOrientation);
    chkColourProfiles_->setChecked(o.ConvertColourProfiles);
    grpEffectsSpeed_->SetItemIndex(o.EffectsSpeed);
    grpSvgaPalette_->SetItemIndex(o.SvgaPalette);
    grpTextPosition_->SetItemIndex(o.TextPosition);
    chkAutoSizeVideo_->setChecked(o.AutoSizeVideo);
    chkAlwaysFullScreen_->setChecked(o.AlwaysFullScreen);
    chkVurJukebox_->setChecked(o.VurJukebox);
    chkMediaMaxFullScreen_->setChecked(o.MediaMaxFullScreen);
    chkStatusLine_->setChecked(o.MediaStatusLine);
    chkTrackBar_->setChecked(o.MediaTrackBar);
    chkPlayerControls_->setChecked(o.MediaPlayerControls);
    chkAutoPlayLoop_->setChecked(o.MediaAutoPlayLoop);
    tbVolume_->setValue(o.Volume);

    const bool maxDelay = o.SlideshowDelay == kMaximumDelay;
    chkMaxDelay_->setChecked(maxDelay);
    // This emits valueChanged, which updates the label, but loading_ keeps Apply off; the explicit
    // update covers a value that did not change.
    sbDelay_->setValue(o.SlideshowDelay);
    // With the maximum chosen the scroll bar is locked; maxDelayToggled unlocks it.
    sbDelay_->setEnabled(!maxDelay);
    updateDelayLabel();

    // Runs the rules once so the initial enabled states match the loaded boxes.
    applyDependencies();

    // Use Screen only means something on screens of 15 bits and more.
    chkUseScreen_->setEnabled(chkAutoReduce_->isChecked());
    // These corrections write into options_ at once, before any Apply.
    if (bitsPerPixel_ < 15) {
        chkUseScreen_->setEnabled(false);
        chkUseScreen_->setChecked(false);
        o.UseScreen = false;
    }
    // applyDependencies has already unchecked the box; the option is made to agree.
    if (!chkAutoSize_->isChecked()) o.AutoCenter = false;
    // The palettes matter on 256-colour screens only.
    if (bitsPerPixel_ != 8) {
        grpSvgaPalette_->setEnabled(false);
        grpJpegPalette_->setEnabled(false);
    }
    // In full screen, Max Full screen and the Status bar are locked, and the other bar boxes too
    // while Max Full screen is on.
    if (fullScreen_) {
        chkMaxFullScreen_->setEnabled(false);
        chkStatusBar_->setEnabled(false);
        if (o.MaxFullScreen)
            for (QCheckBox* b : {chkMenus_, chkToolBar_, chkButtonText_, chkPathBox_})
                b->setEnabled(false);
        if (o.MediaMaxFullScreen)
            for (QCheckBox* b :
                 {chkStatusLine_, chkPlayerControls_, chkTrackBar_, chkMediaMaxFullScreen_})
                b->setEnabled(false);
    }
    // Leaves Apply off whatever the loading did.
    btnApply_->setEnabled(false);
    loading_ = false;
}

// Shared by loading and every change. Button text follows Tool bar unless Tool bar is locked.
// Above 8 bits, Fast Refresh is enabled and Use Screen needs Auto Reduce and at least 15 bits; at
// 8 bits or fewer Fast Refresh is disabled. Auto Center needs Auto Size, and outside full screen
// the track bar needs player controls.
void TOptionsForm::applyDependencies() {
    if (chkToolBar_->isEnabled()) chkButtonText_->setEnabled(chkToolBar_->isChecked());
    if (bitsPerPixel_ > 8) {
        chkFastRefresh_->setEnabled(true);
        chkUseScreen_->setEnabled(chkAutoReduce_->isChecked() && bitsPerPixel_ >= 15);
        // Turning Auto Reduce off also clears Use Screen.
        if (!chkAutoReduce_->isChecked()) chkUseScreen_->setChecked(false);
    } else {
        chkFastRefresh_->setEnabled(false);
    }
    chkAutoCenter_->setEnabled(chkAutoSize_->isChecked());
    if (!chkAutoSize_->isChecked()) chkAutoCenter_->setChecked(false);
    if (!fullScreen_) chkTrackBar_->setEnabled(chkPlayerControls_->isChecked());
}

void TOptionsForm::controlChanged() {
    if (loading_) return;
    // Without this guard, each setChecked in the rules would call back into controlChanged.
    loading_ = true; // the rules below change boxes themselves
    btnApply_->setEnabled(true);
    applyDependencies();
    loading_ = false;
}

void TOptionsForm::updateDelayLabel() {
    lblDelay_->setText(QString::fromStdString(DelayLabelText(sbDelay_->value())));
}

// Any move updates the label; Apply turns on only when the position differs from the stored delay,
// and stays on once enabled.
void TOptionsForm::delayMoved(int position) {
    updateDelayLabel();
    if (!loading_ && position != options_.SlideshowDelay) btnApply_->setEnabled(true);
}

void TOptionsForm::maxDelayToggled(bool checked) {
    if (loading_) return;
    // Checking parks the scroll bar on the maximum and locks it.
    if (checked) {
        sbDelay_->setValue(kMaximumDelay);
        sbDelay_->setEnabled(false);
    } else {
        sbDelay_->setEnabled(true);
        // Unchecking restores the stored delay, or 1000 ms (1.0 s) when the stored delay is itself
        // the maximum.
        sbDelay_->setValue(options_.SlideshowDelay == kMaximumDelay ? 1000
                                                                    : options_.SlideshowDelay);
    }
    updateDelayLabel();
    // Counts as a change even if the delay ends where it was.
    controlChanged();
}

void TOptionsForm::chooseBackColor(const QColor& preset) {
    QColor color = preset;
    // A cancelled colour dialog leaves the panel unchanged and Apply off.
    if (!Dialogs().ChooseColor(color)) return;
    pnlBackColor_->SetColor(color);
    controlChanged();
}

TOptions TOptionsForm::Boxes() const {
    // Starting from a copy of options_ carries through every field with no control here, such as
    // bounds, folders and the media extras.
    TOptions b = options_;
    b.AutoSize = chkAutoSize_->isChecked();
    b.AutoCenter = chkAutoCenter_->isChecked();
    b.MaxFullScreen = chkMaxFullScreen_->isChecked();
    b.StatusBar = chkStatusBar_->isChecked();
    b.ButtonText = chkButtonText_->isChecked();
    b.ToolBar = chkToolBar_->isChecked();
    b.MenuBar = chkMenus_->isChecked();
    b.PathBox = chkPathBox_->isChecked();
    b.BackColor = QColorToBackColor(pnlBackColor_->Color());
    // A stored value that is not a plain colour stays until a colour is chosen.
    if (BackColorToQColor(options_.BackColor) == pnlBackColor_->Color())
        b.BackColor = options_.BackColor;
    b.MultipleViewers = chkMultipleViewers_->isChecked();
    // A group showing no item keeps the setting.
    auto index = [](const TRadioGroup* g, int current) {
        return g->ItemIndex() >= 0 ? g->ItemIndex() : current;
    };
    b.FaxQuality = index(grpFaxQuality_, options_.FaxQuality);
    b.PhotoCdStep = index(grpPhotoCd_, options_.PhotoCdStep);
    b.JpegPalette = index(grpJpegPalette_, options_.JpegPalette);
    b.AutoReduce = chkAutoReduce_->isChecked();
    b.UseScreen = chkUseScreen_->isChecked();
    b.FastRefresh = chkFastRefresh_->isChecked();
    b.TurnByOrientation = chkTurnByOrientation_->isChecked();
    b.ConvertColourProfiles = chkColourProfiles_->isChecked();
    b.EffectsSpeed = index(grpEffectsSpeed_, options_.EffectsSpeed);
    b.SvgaPalette = index(grpSvgaPalette_, options_.SvgaPalette);
    b.TextPosition = index(grpTextPosition_, options_.TextPosition);
    // The Maximum delay box wins over the scroll bar's position.
    b.SlideshowDelay = chkMaxDelay_->isChecked() ? kMaximumDelay : sbDelay_->value();
    b.AutoSizeVideo = chkAutoSizeVideo_->isChecked();
    b.AlwaysFullScreen = chkAlwaysFullScreen_->isChecked();
    b.VurJukebox = chkVurJukebox_->isChecked();
    b.MediaMaxFullScreen = chkMediaMaxFullScreen_->isChecked();
    b.MediaStatusLine = chkStatusLine_->isChecked();
    b.MediaTrackBar = chkTrackBar_->isChecked();
    b.MediaPlayerControls = chkPlayerControls_->isChecked();
    b.MediaAutoPlayLoop = chkAutoPlayLoop_->isChecked();
    b.Volume = tbVolume_->value();
    return b;
}

void TOptionsForm::ApplyChanges() {
    // ApplyOptions gets the edited values, the current options and the target; Apply is then off
    // until the next change.
    ApplyOptions(Boxes(), options_, target_);
    btnApply_->setEnabled(false);
}

void TOptionsForm::okClicked() {
    // Ok applies even when nothing changed, then closes.
    ApplyChanges();
    accept();
}

void TOptionsForm::helpClicked() {
    // The help context comes from the tab currently shown.
    target_.ShowHelp(OptionsHelpContext(tabs_->currentIndex()));
}

bool ShowOptionsDialog(QWidget* parent, TOptions& options, OptionsTarget& target, int page) {
    TOptionsForm form(options, target, page, parent);
    // True only for Ok; Apply followed by Cancel gives false although options changed.
    return Dialogs().ExecForm(form) == QDialog::Accepted;
}

} // namespace lumara
