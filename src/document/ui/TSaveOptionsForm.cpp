/*
 * Builds the save-settings dialog in one shared routine, then each constructor relabels or hides
 * the parts its format does not use. The scroll bar holds the compression value, 1 to 100, and
 * keeps the label above it current. The two check boxes hold the progressive and keep-metadata
 * choices. The getters read the widgets directly, so they give the user's choices once the dialog
 * has closed, and a hidden widget still reports the value it was built with.
 */
#include "TSaveOptionsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lumara {

TSaveOptionsForm::TSaveOptionsForm(bool jpeg, int compressQuality, bool progressive,
                                   bool keepMetadata, QWidget* parent)
    : QDialog(parent) {
    // Build must come first: the lines after it use widgets that stay nullptr until Build creates
    // them.
    Build(jpeg ? QStringLiteral("JPEG settings") : QStringLiteral("PNG settings"), compressQuality,
          progressive, keepMetadata);
    CheckPJpeg->setText(jpeg ? QStringLiteral("&Progressive") : QStringLiteral("&Interlaced"));
    // Without jpeg, the label, scroll bar and metadata box are hidden and only the interlaced
    // choice shows; CompressQuality still returns the passed value, clamped into 1..100.
    JLabel->setVisible(jpeg);
    JPEGscroll->setVisible(jpeg);
    CheckKeepMetadata->setVisible(jpeg);
}

TSaveOptionsForm::TSaveOptionsForm(const QString& typeName, int compressQuality, QWidget* parent)
    : QDialog(parent) {
    // Both check boxes are built unchecked and then hidden, so Progressive() and KeepMetadata()
    // return false for these types.
    Build(typeName + QStringLiteral(" settings"), compressQuality, false, false);
    CheckPJpeg->setVisible(false);
    CheckKeepMetadata->setVisible(false);
}

void TSaveOptionsForm::Build(const QString& title, int compressQuality, bool progressive,
                             bool keepMetadata) {
    setObjectName(QStringLiteral("TSaveOptionsForm"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    JLabel = new QLabel(this);
    JPEGscroll = new QScrollBar(Qt::Horizontal, this);
    // setValue below clamps into this range, so a stored quality of 0 shows and returns 1.
    JPEGscroll->setRange(1, 100);
    JPEGscroll->setPageStep(5);
    JPEGscroll->setMinimumWidth(204);
    const auto showValue = [this](int v) {
        JLabel->setText(QStringLiteral("Compression: ") + QString::number(v));
    };
    connect(JPEGscroll, &QScrollBar::valueChanged, this, showValue);
    // Connected before setValue so the label follows it. The explicit call below covers the case
    // with no signal: the range makes the value 1, so setValue(1) changes nothing and the label
    // would stay empty.
    JPEGscroll->setValue(compressQuality);
    showValue(JPEGscroll->value());
    CheckPJpeg = new QCheckBox(this);
    CheckPJpeg->setChecked(progressive);
    CheckKeepMetadata = new QCheckBox(QStringLiteral("&Keep EXIF, ICC profile and comments"), this);
    CheckKeepMetadata->setChecked(keepMetadata);
    layout->addWidget(JLabel);
    layout->addWidget(JPEGscroll);
    layout->addWidget(CheckPJpeg);
    layout->addWidget(CheckKeepMetadata);
    auto* buttons = new QHBoxLayout;
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TSaveOptionsForm::CompressQuality() const {
    return JPEGscroll->value();
}

bool TSaveOptionsForm::Progressive() const {
    return CheckPJpeg->isChecked();
}

bool TSaveOptionsForm::KeepMetadata() const {
    return CheckKeepMetadata->isChecked();
}

} // namespace lumara
