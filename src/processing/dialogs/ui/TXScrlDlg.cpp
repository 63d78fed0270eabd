/*
 * Asks for one integer. It uses either a SliderEdit's scroll bar and edit box, with up to six
 * preset buttons, or a track bar, as useTrackBar in TValueDlgParam chooses. Both sets of controls
 * are built and the unused one is hidden. The parameters are copied into param_, which Position
 * and showEvent read later. ShowValueDialog runs the dialog and reads Position only when the
 * dialog was accepted, and showEvent focuses the visible control and centres the dialog on the
 * pointer on its first show only.
 */
#include "processing/dialogs/ui/TXScrlDlg.h"

#include "gui/Dialogs.h"

#include "processing/dialogs/DialogPlacement.h"
#include "processing/dialogs/ui/SliderEdit.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace lumara {

TXScrlDlg::TXScrlDlg(const QString& title, const QString& minLabel, const QString& maxLabel,
                     const TValueDlgParam& param, QWidget* parent)
    : QDialog(parent), param_(param) {
    setObjectName(QStringLiteral("TXScrlDlg"));
    setWindowTitle(title);

    Slider = new SliderEdit(this);
    ScrollBar = Slider->Bar();
    Edit = Slider->Edit();
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setMaximumWidth(64);
    // The reset position and the starting position are both the caller's position.
    Slider->SetResetPosition(param.position);
    Slider->Setup(param.minimum, param.maximum, param.position, param.largeStep, param.smallStep);
    ScrollBar->setMinimumWidth(220);

    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    // The track bar gets the same range and steps as the scroll bar, so either one answers within
    // minimum..maximum.
    TrackBar->setRange(param.minimum, param.maximum);
    TrackBar->setPageStep(param.largeStep);
    TrackBar->setSingleStep(param.smallStep);
    TrackBar->setValue(param.position);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    TrackBar->setMinimumWidth(220);

    LabelMin = new QLabel(this);
    LabelMax = new QLabel(this);
    LabelMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Track-bar captions are shown as given; for the scroll bar, each caption goes through
    // EndLabel together with its bound.
    if (param.useTrackBar) {
        LabelMin->setText(minLabel);
        LabelMax->setText(maxLabel);
    } else {
        LabelMin->setText(EndLabel(minLabel, param.minimum));
        LabelMax->setText(EndLabel(maxLabel, param.maximum));
    }

    PresetGroup = new QGroupBox(this);
    auto* presetLayout = new QGridLayout(PresetGroup);
    for (int i = 0; i < 6; ++i) {
        const int value = param.presets[static_cast<size_t>(i)];
        // Captions run from a to f, with the letter as the mnemonic: presets[2] = 40 gives "&c =
        // 40".
        auto* button = new QPushButton(QStringLiteral("&%1 = %2").arg(QChar(u'a' + i)).arg(value),
                                       PresetGroup);
        button->setAutoDefault(false);
        PresetButtons[static_cast<size_t>(i)] = button;
        // Two rows of three: button 4 (e) lands at row 4 / 3 = 1, column 4 % 3 = 1.
        presetLayout->addWidget(button, i / 3, i % 3);
        // The value goes through the box like typed text, then OK at once.
        connect(button, &QPushButton::clicked, this, [this, value] {
            Edit->setText(QString::number(value));
            accept();
        });
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    // OK is the default, so Enter in the edit box accepts; every other button has auto-default
    // off.
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(ScrollBar, 1);
    valueRow->addWidget(TrackBar, 1);
    valueRow->addWidget(Edit);
    layout->addLayout(valueRow);
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(LabelMin);
    labelRow->addStretch(1);
    labelRow->addWidget(LabelMax);
    layout->addLayout(labelRow);
    layout->addWidget(PresetGroup);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(OKButton);
    buttonRow->addWidget(CancelButton);
    layout->addLayout(buttonRow);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The track bar has no box: its own position is the answer.
    ScrollBar->setVisible(!param.useTrackBar);
    Edit->setVisible(!param.useTrackBar);
    TrackBar->setVisible(param.useTrackBar);
    PresetGroup->setVisible(param.showPresets);
}

int TXScrlDlg::Position() const {
    // The same flag that chose which control is visible decides which one is read.
    return param_.useTrackBar ? TrackBar->value() : ScrollBar->value();
}

void TXScrlDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (param_.useTrackBar) {
        // Every show puts the track bar back at the starting position.
        TrackBar->setValue(param_.position);
        TrackBar->setFocus();
    } else {
        Edit->setFocus();
        // The text is selected so that typing replaces it.
        Edit->selectAll();
    }
    // Placement runs on the first show only, so a dialog shown again stays where it was.
    if (placed_) return;
    placed_ = true;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, the dialog keeps Qt's own placement.
    if (!screen) return;
    // The frame, where the platform adds one, must stay on the screen as well.
    const QRect placed =
        PlaceCentredOnPointer(pointer, frameGeometry().size(), screen->availableGeometry());
    move(placed.topLeft());
}

int ShowValueDialog(const QString& title, const QString& minLabel, const QString& maxLabel,
                    const TValueDlgParam& p) {
    TXScrlDlg dialog(title, minLabel, maxLabel, p, QApplication::activeWindow());
    // Any result other than Accepted gives -999, including closing the window.
    if (Dialogs().ExecForm(dialog) != QDialog::Accepted) return -999;
    return dialog.Position();
}

} // namespace lumara
