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
    setObjectName(QStringLiteral("TSaveOptionsForm"));
    setWindowTitle(jpeg ? QStringLiteral("JPEG settings") : QStringLiteral("PNG settings"));
    auto* layout = new QVBoxLayout(this);
    JLabel = new QLabel(this);
    JPEGscroll = new QScrollBar(Qt::Horizontal, this);
    JPEGscroll->setRange(1, 100);
    JPEGscroll->setPageStep(5);
    JPEGscroll->setMinimumWidth(204);
    const auto showValue = [this](int v) {
        JLabel->setText(QStringLiteral("Compression: ") + QString::number(v));
    };
    connect(JPEGscroll, &QScrollBar::valueChanged, this, showValue);
    JPEGscroll->setValue(compressQuality);
    showValue(JPEGscroll->value());
    CheckPJpeg =
        new QCheckBox(jpeg ? QStringLiteral("&Progressive") : QStringLiteral("&Interlaced"), this);
    CheckPJpeg->setChecked(progressive);
    CheckKeepMetadata = new QCheckBox(QStringLiteral("&Keep EXIF, ICC profile and comments"), this);
    CheckKeepMetadata->setChecked(keepMetadata);
    layout->addWidget(JLabel);
    layout->addWidget(JPEGscroll);
    layout->addWidget(CheckPJpeg);
    layout->addWidget(CheckKeepMetadata);
    JLabel->setVisible(jpeg);
    JPEGscroll->setVisible(jpeg);
    CheckKeepMetadata->setVisible(jpeg);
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
