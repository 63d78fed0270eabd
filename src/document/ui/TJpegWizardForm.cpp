/*
 * Builds a dialog that shows the picture in two 192 by 192 scroll panes, with sliders for the
 * smoothing amount and the scale, the encoder check boxes and a smoothing-type choice. Test runs
 * JpegWizardTest on the whole picture, keeps the encoded bytes, puts the decoded result in the
 * right-hand pane and fills in the size and ratio labels. The OK button either just accepts (type
 * 998) or asks for a file name and writes the kept bytes (type 999). A 250 ms timer keeps the
 * right-hand pane scrolled to the same place as the left one. Settings() turns the controls back
 * into a record.
 */
#include "TJpegWizardForm.h"

#include "TPix.h"
#include "codecs/jpeg/JpegWizard.h"
#include "codecs/model/Stream.h"
#include "gui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lumara {

namespace {

// Returns a fixed-size scroll area holding a new TPix and hands the TPix back through pix. The
// TPix is sized to the picture and the area does not resize it, so a large picture is scrolled
// rather than shrunk.
QScrollArea* PaneBox(TPix*& pix, const Bitmap& picture, QWidget* parent) {
    auto* box = new QScrollArea(parent);
    box->setFixedSize(192, 192);
    box->setWidgetResizable(false);
    pix = new TPix;
    pix->SetBitmap(picture);
    pix->resize(picture.Width(), picture.Height());
    box->setWidget(pix);
    return box;
}

} // namespace

TJpegWizardForm::TJpegWizardForm(const Bitmap& picture, const TJpegSettings& settings, int type,
                                 QWidget* parent)
    : QDialog(parent), picture_(picture), type_(type) {
    setObjectName(QStringLiteral("TJpegWizardForm"));
    setWindowTitle(QStringLiteral("JPEG Compression Wizard"));
    auto* layout = new QVBoxLayout(this);

    auto* panes = new QGridLayout;
    panes->addWidget(new QLabel(QStringLiteral("Original image"), this), 0, 0);
    panes->addWidget(new QLabel(QStringLiteral("Compressed image"), this), 0, 1);
    BeforeBox = PaneBox(BeforePix, picture_, this);
    AfterBox = PaneBox(AfterPix, picture_, this);
    // The right-hand pane has no scroll bars of its own; the timer below sets its position.
    AfterBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AfterBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panes->addWidget(BeforeBox, 1, 0);
    panes->addWidget(AfterBox, 1, 1);
    layout->addLayout(panes);

    // Slider 1: the smoothing amount.
    auto* smoothRow = new QHBoxLayout;
    ScrollBarCustom = new QScrollBar(Qt::Horizontal, this);
    ScrollBarCustom->setRange(0, 255);
    ScrollBarCustom->setPageStep(16);
    // A stored amount outside 0..255 is clamped so the slider and its label agree.
    ScrollBarCustom->setValue(std::clamp(settings.SmoothingAmount, 0, 255));
    EditCustom = new QLabel(QString::number(ScrollBarCustom->value()), this);
    connect(ScrollBarCustom, &QScrollBar::valueChanged, this,
            [this](int v) { EditCustom->setText(QString::number(v)); });
    smoothRow->addWidget(new QLabel(QStringLiteral("0 (none)"), this));
    smoothRow->addWidget(ScrollBarCustom, 1);
    smoothRow->addWidget(new QLabel(QStringLiteral("255 (fuzzy)"), this));
    smoothRow->addWidget(EditCustom);
    layout->addLayout(smoothRow);

    auto* group = new QGroupBox(QStringLiteral("JPEG Compressor"), this);
    auto* g = new QGridLayout(group);
    ScrollBarJPG = new QScrollBar(Qt::Horizontal, group);
    ScrollBarJPG->setRange(1, 255);
    ScrollBarJPG->setPageStep(8);
    LabelJPG = new QLabel(group);
    LabelJPGMax = new QLabel(QStringLiteral("255 (smaller)"), group);
    // This is connected before setValue so that a stored scale updates the label.
    connect(ScrollBarJPG, &QScrollBar::valueChanged, this,
            [this](int v) { LabelJPG->setText(QString::number(v)); });
    ScrollBarJPG->setValue(std::clamp(settings.Scale, 1, 255));
    // The label is also set by hand because setValue emits nothing when the value does not change.
    // For example, the bar already sits at its minimum of 1, so a stored scale of 1 would leave
    // the label empty.
    LabelJPG->setText(QString::number(ScrollBarJPG->value()));
    g->addWidget(new QLabel(QStringLiteral("1 (best)"), group), 0, 0);
    g->addWidget(ScrollBarJPG, 0, 1, 1, 2);
    g->addWidget(LabelJPGMax, 0, 3);
    g->addWidget(LabelJPG, 0, 4);
    CheckProgressive = new QCheckBox(QStringLiteral("&Progressive"), group);
    CheckSubsample = new QCheckBox(QStringLiteral("S&ubsample"), group);
    CheckOptimize = new QCheckBox(QStringLiteral("Optimi&ze coding"), group);
    CheckHighAccuracy = new QCheckBox(QStringLiteral("&High accuracy"), group);
    CheckMoreCompression = new QCheckBox(QStringLiteral("&More compression"), group);
    CheckProgressive->setChecked(settings.Progressive);
    CheckSubsample->setChecked(settings.Subsample);
    CheckOptimize->setChecked(settings.OptimizeCoding);
    CheckHighAccuracy->setChecked(settings.HighAccuracy);
    g->addWidget(CheckProgressive, 1, 0);
    g->addWidget(CheckSubsample, 1, 1);
    g->addWidget(CheckOptimize, 1, 2);
    g->addWidget(CheckHighAccuracy, 2, 0);
    g->addWidget(CheckMoreCompression, 2, 1);
    auto* smoothing = new QGroupBox(QStringLiteral("&Smoothing"), group);
    auto* sl = new QHBoxLayout(smoothing);
    auto* radio = new QButtonGroup(this);
    const char* names[3] = {"Standard", "Parametric", "Gaussian"};
    for (int i = 0; i < 3; ++i) {
        Smoothing[i] = new QRadioButton(QString::fromLatin1(names[i]), smoothing);
        radio->addButton(Smoothing[i], i);
        sl->addWidget(Smoothing[i]);
    }
    // The stored type is clamped to 0..2 so it always indexes one of the three buttons.
    Smoothing[std::clamp(int(settings.SmoothingType), 0, 2)]->setChecked(true);
    g->addWidget(smoothing, 3, 0, 1, 5);
    StatusSize = new QLabel(QStringLiteral("File size:"), group);
    StatusRatio = new QLabel(QStringLiteral("Compression ratio:"), group);
    g->addWidget(StatusSize, 4, 0, 1, 2);
    g->addWidget(StatusRatio, 4, 2, 1, 3);
    layout->addWidget(group);
    connect(CheckMoreCompression, &QCheckBox::toggled, this,
            &TJpegWizardForm::MoreCompressionClick);
    // Toggling Optimize also runs MoreCompressionClick, which looks only at the More compression
    // box.
    connect(CheckOptimize, &QCheckBox::toggled, this, &TJpegWizardForm::MoreCompressionClick);

    auto* buttons = new QHBoxLayout;
    btnTest = new QPushButton(QStringLiteral("&Test"), this);
    BtnOK = new QPushButton(QStringLiteral("Save &As"), this);
    BtnCancel = new QPushButton(QStringLiteral("Close"), this);
    // In a batch run the button only accepts, so it is live at once. Otherwise it waits for a
    // successful Test, which enables it.
    BtnOK->setEnabled(type_ == 998);
    buttons->addWidget(btnTest);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(btnTest, &QPushButton::clicked, this, &TJpegWizardForm::btnTestClick);
    connect(BtnOK, &QPushButton::clicked, this, &TJpegWizardForm::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The after pane follows the before pane's scrolling.
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, [this] {
        AfterBox->horizontalScrollBar()->setValue(BeforeBox->horizontalScrollBar()->value());
        AfterBox->verticalScrollBar()->setValue(BeforeBox->verticalScrollBar()->value());
    });
    timer_->start();
}

// SmoothingType comes out as 1 for Parametric, 2 for Gaussian and 0 otherwise, which is Standard.
// The scale goes through SetScaleFromWizard.
TJpegSettings TJpegWizardForm::Settings() const {
    TJpegSettings s;
    s.Progressive = CheckProgressive->isChecked();
    s.Subsample = CheckSubsample->isChecked();
    s.OptimizeCoding = CheckOptimize->isChecked();
    s.HighAccuracy = CheckHighAccuracy->isChecked();
    s.SmoothingType = uint8_t(Smoothing[1]->isChecked() ? 1 : Smoothing[2]->isChecked() ? 2 : 0);
    s.SmoothingAmount = ScrollBarCustom->value();
    s.SetScaleFromWizard(ScrollBarJPG->value());
    return s;
}

// When unchecked, the value is brought down to 255 before the maximum shrinks. For example, 400
// becomes 255.
void TJpegWizardForm::MoreCompressionClick() {
    if (CheckMoreCompression->isChecked()) {
        ScrollBarJPG->setMaximum(512);
        LabelJPGMax->setText(QStringLiteral("512 (smaller)"));
    } else {
        if (ScrollBarJPG->value() > 255) ScrollBarJPG->setValue(255);
        ScrollBarJPG->setMaximum(255);
        LabelJPGMax->setText(QStringLiteral("255 (smaller)"));
    }
}

void TJpegWizardForm::btnTestClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TJpegSettings s = Settings();
    // The scroll bar may stand above 255 with "More compression".
    s.Scale = ScrollBarJPG->value();
    try {
        // If JpegWizardTest throws, tested_, testedScale_ and the right-hand pane keep the
        // previous Test's results.
        JpegWizardPreview preview = JpegWizardTest(picture_, s, ScrollBarCustom->value());
        tested_ = std::move(preview.data);
        // The scale that is reported is capped. A test at 400 stores 255 here, while tested_ holds
        // the data encoded at 400.
        testedScale_ = std::min(s.Scale, 255);
        AfterPix->SetBitmap(preview.decoded);
        AfterPix->update();
        const auto n = int64_t(tested_.size());
        StatusRatio->setText(
            QString::fromStdString(WizardRatioText(picture_.Width(), picture_.Height(), n)));
        StatusSize->setText(QString::fromStdString(WizardFileSizeText(n)));
        BtnOK->setEnabled(true);
    } catch (const std::exception& e) {
        // The cursor is restored before the error box, because the early return skips the restore
        // at the end.
        QApplication::restoreOverrideCursor();
        ShowError(QStringLiteral("Compression failed.\n\n") + QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TJpegWizardForm::BtnOKClick() {
    if (type_ == 998) {
        accept();
        return;
    }
    // In type 999 there is nothing to write until a Test has produced data.
    if (tested_.empty()) return;
    FileDialogRequest request;
    request.caption = QStringLiteral("Save As");
    request.filter = QStringLiteral("JPG (JPEG/JFIF)  24-bit color (*.jpg)");
    request.selectedFilter = request.filter;
    QString file = Dialogs().SaveFile(request);
    if (file.isEmpty()) return;
    // ".jpg" is added unless the name already ends in .jpg or .jpeg, in any letter case. So
    // "photo" becomes "photo.jpg", while "photo.JPEG" is kept as it is.
    if (!file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) &&
        !file.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
        file += QStringLiteral(".jpg");
    try {
        // The tested bytes are written unchanged, with no second encoding. The dialog stays open
        // afterwards.
        WriteWholeFile(file.toStdString(), tested_.data(), tested_.size());
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Save failed.\n\n") + QString::fromUtf8(e.what()));
    }
}

} // namespace lumara
