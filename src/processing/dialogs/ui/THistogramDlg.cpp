/*
 * Draws five 256-level count arrays as vertical bars in a fixed 256 by 256 box, and lets the user
 * read off the counts for one level. The dialog copies the Histograms it is given and hands the
 * box a reference to that copy, so the box draws only what the dialog holds. Clicking a column of
 * the box and moving the track bar both end in HistoTrackChange, which writes the seven-line
 * read-out and asks the box to draw a dotted marker. The channel buttons and the zoom button only
 * set the box's state and repaint it. Each show and each close clears the marker.
 */
#include "processing/dialogs/ui/THistogramDlg.h"

#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "processing/dialogs/DialogPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>

namespace lumara {

namespace {

// The topic number that the Help button hands to ShowHelpTopic.
constexpr int kHelpContext = 450;

// Drawn in this order, the selected one once more on top.
struct Series {
    // A member pointer into Histograms, so one drawing loop can reach any of the five arrays.
    const HistogramArray Histograms::*counts;
    QColor colour;
};
const Series kSeries[5] = {
    {&Histograms::HistRed, QColor(255, 0, 0)},   {&Histograms::HistGreen, QColor(0, 128, 0)},
    {&Histograms::HistBlue, QColor(0, 0, 255)},  {&Histograms::HistLuma, QColor(0, 0, 0)},
    {&Histograms::HistSat, QColor(128, 0, 128)},
};
// Saturation first, then red, green, blue and gray, as indices into kSeries; these indices are the
// channel numbers SetChannel takes.
constexpr int kDrawOrder[5] = {4, 0, 1, 2, 3};

} // namespace

HistogramBox::HistogramBox(const Histograms& histograms, QWidget* parent)
    : QWidget(parent), hist_(histograms) {
    setObjectName(QStringLiteral("PaintBox1"));
    setFixedSize(256, 256);
    // Opaque painting fits because paintEvent fills the whole rectangle white before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistogramBox::SetChannel(int channel) {
    // The value indexes kSeries in paintEvent, so anything outside 0..4 is pulled to the nearest
    // end.
    channel_ = std::clamp(channel, 0, 4);
    update();
}

void HistogramBox::SetZoom(int zoom) {
    // Kept at 1 or more because BarHeight divides HistMax by it.
    zoom_ = std::max(1, zoom);
    update();
}

void HistogramBox::SetMarkedBin(int bin) {
    // Any bin outside 0..255, such as -1, turns the marker off.
    marked_ = bin < 0 || bin > 255 ? -1 : bin;
    update();
}

int HistogramBox::BarHeight(int32_t count) const {
    if (count <= 0) return 0;
    // A handful of pixels at a high zoom leaves nothing to divide by: every
    // counted level then fills the box.
    const int64_t d = std::max<int64_t>(1, hist_.HistMax / zoom_);
    // With HistMax 1000 and zoom 2, d is 500. A count of 100 gives 100 * 255 / 500 = 51 pixels,
    // and a count of 600 gives 306, which is cut to 255.
    return static_cast<int>(std::min<int64_t>(255, int64_t{count} * 255 / d));
}

void HistogramBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    auto draw = [&](int series) {
        const HistogramArray& counts = hist_.*kSeries[series].counts;
        p.setPen(kSeries[series].colour);
        for (int i = 0; i < 256; ++i) {
            const int h = BarHeight(counts[size_t(i)]);
            // A bar of h pixels, from row 255 up.
            if (h > 0) p.drawLine(i, 255, i, 256 - h);
        }
    };
    for (int series : kDrawOrder)
        draw(series);
    // The chosen channel is drawn a second time, over all five series, so it stays visible where
    // bars overlap.
    draw(channel_);
    if (marked_ >= 0) {
        QPen dotted(Qt::black, 1, Qt::DotLine);
        p.setPen(dotted);
        // A dotted line through the full height at the marked level, drawn over the bars.
        p.drawLine(marked_, 0, marked_, 255);
    }
}

void HistogramBox::mouseReleaseEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    // A release after dragging outside the box gives an x outside 0..255 and emits nothing.
    if (x >= 0 && x < 256) emit Clicked(x);
}

THistogramDlg::THistogramDlg(const QString& title, const Histograms& histograms, QWidget* parent)
    : QDialog(parent), hist_(histograms) {
    setObjectName(QStringLiteral("THistogramDlg"));
    setWindowTitle(title);
    auto* grid = new QGridLayout(this);

    // hist_ is initialised before the body runs, so the box gets a reference to the dialog's own
    // copy. The box is a child of the dialog and is destroyed with it.
    PaintBox1 = new HistogramBox(hist_, this);
    HistoTrack = new QSlider(Qt::Horizontal, this);
    HistoTrack->setObjectName(QStringLiteral("HistoTrack"));
    // One slider step per level, the same 0..255 as the box's columns.
    HistoTrack->setRange(0, 255);
    HistoTrack->setFixedWidth(256 + 12);
    auto* caption = new QLabel(QStringLiteral("shadows <---   intensities  ---> highlights"), this);
    auto* left = new QVBoxLayout;
    left->addWidget(PaintBox1, 0, Qt::AlignHCenter);
    left->addWidget(HistoTrack, 0, Qt::AlignHCenter);
    left->addWidget(caption, 0, Qt::AlignHCenter);
    grid->addLayout(left, 0, 0, 2, 1);

    auto* group = new QGroupBox(QStringLiteral("Channel"), this);
    auto* groupLayout = new QVBoxLayout(group);
    channels_ = new QButtonGroup(this);
    QRadioButton** radios[] = {&radRed, &radGreen, &radBlue, &radGray, &radSat};
    const char* captions[] = {"&Red", "&Green", "&Blue", "Gr&ay", "&Sat"};
    for (int i = 0; i < 5; ++i) {
        *radios[i] = new QRadioButton(QString::fromLatin1(captions[i]), group);
        // The button ids 0..4 are the channel numbers SetChannel expects, in kSeries order.
        channels_->addButton(*radios[i], i);
        groupLayout->addWidget(*radios[i]);
    }
    // Checking Gray matches SetChannel(3) at the end of the constructor and the box's default
    // channel.
    radGray->setChecked(true);
    lblBin = new QLabel(this);
    lblBin->setObjectName(QStringLiteral("lblBin"));
    // Room for the seven lines of the read-out with the largest counts.
    lblBin->setMinimumSize(
        lblBin->fontMetrics().horizontalAdvance(QStringLiteral("Max: 999999999")),
        7 * lblBin->fontMetrics().lineSpacing());
    lblBin->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnZoom = new QPushButton(QStringLiteral("&Zoom x1"), this);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BtnCancel = new QPushButton(QStringLiteral("Close"), this);
    // Auto-default is off, so Enter does not fire Zoom, Help or Close.
    for (QPushButton* b : {btnZoom, btnHelp, BtnCancel})
        b->setAutoDefault(false);
    auto* right = new QVBoxLayout;
    right->addWidget(group);
    right->addWidget(lblBin, 1);
    right->addWidget(btnZoom);
    right->addWidget(btnHelp);
    right->addWidget(BtnCancel);
    grid->addLayout(right, 0, 1, 2, 1);
    // The dialog takes its layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(HistoTrack, &QSlider::valueChanged, this, &THistogramDlg::HistoTrackChange);
    // The clicked id is ignored; grpChannelClick reads the checked id from the group itself.
    connect(channels_, &QButtonGroup::idClicked, this, [this](int) { grpChannelClick(); });
    connect(btnZoom, &QPushButton::clicked, this, &THistogramDlg::btnZoomClick);
    connect(btnHelp, &QPushButton::clicked, this, &THistogramDlg::btnHelpClick);
    connect(BtnCancel, &QPushButton::clicked, this, &THistogramDlg::BtnCancelClick);
    // QSlider emits valueChanged only when the value changes, hence the direct call below.
    connect(PaintBox1, &HistogramBox::Clicked, this, [this](int x) {
        // The read-out runs even when the track bar already stood there.
        if (HistoTrack->value() == x)
            HistoTrackChange(x);
        else
            HistoTrack->setValue(x);
    });
    PaintBox1->SetChannel(3);
}

void THistogramDlg::HistoTrackChange(int n) {
    // Keeps the array index in range for any caller of this public slot, not just the slider and
    // the box.
    n = std::clamp(n, 0, 255);
    const auto at = [n](const HistogramArray& a) { return QString::number(a[size_t(n)]); };
    // Seven lines: the bin, HistMax and the five counts at that bin, which is what lblBin's
    // minimum height was sized for.
    lblBin->setText(QStringLiteral("Bin:   ") + QString::number(n) + QLatin1Char('\n') +
                    QStringLiteral("Max: ") + QString::number(hist_.HistMax) + QLatin1Char('\n') +
                    QStringLiteral("Red: ") + at(hist_.HistRed) + QLatin1Char('\n') +
                    QStringLiteral("Grn:  ") + at(hist_.HistGreen) + QLatin1Char('\n') +
                    QStringLiteral("Blu:   ") + at(hist_.HistBlue) + QLatin1Char('\n') +
                    QStringLiteral("Gry:   ") + at(hist_.HistLuma) + QLatin1Char('\n') +
                    QStringLiteral("Sat:   ") + at(hist_.HistSat));
    PaintBox1->SetMarkedBin(n);
}

void THistogramDlg::grpChannelClick() {
    PaintBox1->SetChannel(channels_->checkedId());
}

void THistogramDlg::btnZoomClick() {
    // Cycles 1 to 8 and back: 3 becomes 4, and 8 becomes 8 % 8 + 1 = 1.
    zoom_ = zoom_ % 8 + 1;
    btnZoom->setText(QStringLiteral("&Zoom x") + QString::number(zoom_));
    PaintBox1->SetZoom(zoom_);
}

void THistogramDlg::btnHelpClick() {
    ShowHelpTopic(kHelpContext);
}

void THistogramDlg::BtnCancelClick() {
    reject();
}

void THistogramDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A shown dialog starts with no marker, while the track bar keeps its value.
    PaintBox1->SetMarkedBin(-1);
}

void THistogramDlg::done(int result) {
    // done runs for accept and reject alike, so the marker is cleared however the dialog closes.
    PaintBox1->SetMarkedBin(-1);
    QDialog::done(result);
}

void ShowHistogramDialog(const QString& title, const Histograms& histograms) {
    THistogramDlg dialog(title, histograms, QApplication::activeWindow());
    // Sizing comes first so that dialog.size() is the real size when the dialog is placed.
    dialog.adjustSize();
    const QPoint pointer = QCursor::pos();
    // If no screen holds the pointer, the dialog keeps the position Qt gives it.
    if (const QScreen* screen = QGuiApplication::screenAt(pointer))
        dialog.move(
            PlaceCentredOnPointer(pointer, dialog.size(), screen->availableGeometry()).topLeft());
    Dialogs().ExecForm(dialog);
}

} // namespace lumara
