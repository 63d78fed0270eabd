#pragma once
// The settings of a JPEG or PNG save, asked after the file was chosen: the
// compression value (1..100, higher keeps more), progressive (interlaced for
// PNG) and, for JPEG, whether the source's camera data is kept. AVIF, JPEG XL
// and WebP ask for the compression value alone.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace lumara {

class TSaveOptionsForm : public QDialog {
    Q_OBJECT
  public:
    // jpeg: the compression value and the camera-data choice are offered.
    TSaveOptionsForm(bool jpeg, int compressQuality, bool progressive, bool keepMetadata,
                     QWidget* parent = nullptr);
    // The compression value alone, for the type named (AVIF, JPEG XL, WebP).
    TSaveOptionsForm(const QString& typeName, int compressQuality, QWidget* parent = nullptr);

    int CompressQuality() const;
    bool Progressive() const;
    bool KeepMetadata() const;

    QScrollBar* JPEGscroll = nullptr;
    QLabel* JLabel = nullptr;
    QCheckBox* CheckPJpeg = nullptr;
    QCheckBox* CheckKeepMetadata = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

  private:
    void Build(const QString& title, int compressQuality, bool progressive, bool keepMetadata);
};

} // namespace lumara
