#pragma once
// The histogram window: the level counts of red, green, blue, gray (luma) and
// saturation as bars, or the channel maps as curves, with a marked bin and
// its counts, a zoom and the channel drawn on top. It draws the arrays it is
// given and computes nothing.

#include "processing/lut/Histograms.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace lumara {

// The 256 by 256 box the bars are drawn in: one column per level 0..255.
class HistogramBox : public QWidget {
    Q_OBJECT
  public:
    explicit HistogramBox(const Histograms& histograms, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {256, 256}; }

    // The channel drawn again on top: 0 red, 1 green, 2 blue, 3 gray, 4 saturation.
    void SetChannel(int channel);
    void SetZoom(int zoom);
    // -1: no marker.
    void SetMarkedBin(int bin);
    int MarkedBin() const { return marked_; }

    // The height in pixels of a bar of count at this zoom: count * 255 div
    // (HistMax div zoom), formed in 64 bits and cut at the box's top. With
    // HistMax below the zoom factor every counted level fills the box.
    int BarHeight(int32_t count) const;

  signals:
    void Clicked(int x);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    const Histograms& hist_;
    int channel_ = 3;
    int zoom_ = 1;
    int marked_ = -1;
};

class THistogramDlg : public QDialog {
    Q_OBJECT
  public:
    THistogramDlg(const QString& title, const Histograms& histograms, QWidget* parent = nullptr);

    int Zoom() const { return zoom_; }

    HistogramBox* PaintBox1 = nullptr;
    QSlider* HistoTrack = nullptr;
    QRadioButton* radRed = nullptr;
    QRadioButton* radGreen = nullptr;
    QRadioButton* radBlue = nullptr;
    QRadioButton* radGray = nullptr;
    QRadioButton* radSat = nullptr;
    QLabel* lblBin = nullptr;
    QPushButton* btnZoom = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* BtnCancel = nullptr;

  public slots:
    void HistoTrackChange(int position);
    void grpChannelClick();
    void btnZoomClick();
    void btnHelpClick();
    void BtnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    // The window keeps its own copy: what it shows cannot change under it.
    Histograms hist_;
    QButtonGroup* channels_ = nullptr;
    int zoom_ = 1;
};

// Opens the window modally, centred on the mouse pointer (the histogram
// window the program registers with the modal dialogs).
void ShowHistogramDialog(const QString& title, const Histograms& histograms);

} // namespace lumara
