#pragma once
// The JPEG Compression Wizard: the picture before and after a trial
// encoding, the smoothing amount, the quantization scale and the encoder's
// switches; Test encodes the whole picture and shows the file size and
// ratio, "Save As" writes the tested file. It never changes the picture.

#include "codecs/jpeg/TJpegSettings.h"
#include "codecs/model/Bitmap.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTimer;

namespace lumara {

class TPix;

class TJpegWizardForm : public QDialog {
    Q_OBJECT
  public:
    // type 998 (a batch run: Apply closes) or 999 (Save As writes the file).
    TJpegWizardForm(const Bitmap& picture, const TJpegSettings& settings, int type,
                    QWidget* parent = nullptr);

    // The controls as they are now, as a settings record (scale capped at 255).
    TJpegSettings Settings() const;
    // The scale of the last Test (0 before one) and its data.
    int TestedScale() const { return testedScale_; }
    const std::vector<uint8_t>& TestedData() const { return tested_; }

    TPix* BeforePix = nullptr;
    TPix* AfterPix = nullptr;
    QScrollArea* BeforeBox = nullptr;
    QScrollArea* AfterBox = nullptr;
    QScrollBar* ScrollBarCustom = nullptr; // smoothing amount 0..255
    QLabel* EditCustom = nullptr;
    QScrollBar* ScrollBarJPG = nullptr; // scale 1..255 (512)
    QLabel* LabelJPG = nullptr;
    QLabel* LabelJPGMax = nullptr;
    QCheckBox* CheckProgressive = nullptr;
    QCheckBox* CheckSubsample = nullptr;
    QCheckBox* CheckOptimize = nullptr;
    QCheckBox* CheckHighAccuracy = nullptr;
    QCheckBox* CheckMoreCompression = nullptr;
    QRadioButton* Smoothing[3] = {};
    QLabel* StatusSize = nullptr;  // "File size: n bytes"
    QLabel* StatusRatio = nullptr; // "Compression ratio: x.y to 1"
    QPushButton* btnTest = nullptr;
    QPushButton* BtnOK = nullptr;     // "Save &As"
    QPushButton* BtnCancel = nullptr; // "Close"

  public slots:
    void btnTestClick();
    void BtnOKClick();
    void MoreCompressionClick();

  private:
    Bitmap picture_;
    int type_;
    std::vector<uint8_t> tested_;
    int testedScale_ = 0;
    QTimer* timer_ = nullptr;
};

} // namespace lumara
