#pragma once
// The JPEG Compression Wizard's Test without its form: the whole picture
// encoded with the wizard's settings, decoded again for the after pane, and
// the size and ratio it shows.

#include "codecs/jpeg/TJpegSettings.h"
#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumara {

struct JpegWizardPreview {
    std::vector<uint8_t> data; // the file the wizard's Save As writes
    Bitmap decoded;            // what that file looks like
};

// Encodes picture as the wizard's Test does (colour, the settings' subsample,
// optimize, accuracy, progressive and scale; libjpeg's smoothing = amount for
// the "Standard" type) and decodes it again. Raises EJpegError when libjpeg
// fails.
JpegWizardPreview JpegWizardTest(const Bitmap& picture, const TJpegSettings& settings,
                                 int smoothingAmount);

// "File size: 4000 bytes"
std::string WizardFileSizeText(int64_t bytes);
// "Compression ratio: 7.5 to 1" for width x height x 3 against bytes
// (integer division and the tenths digit of the remainder).
std::string WizardRatioText(int64_t width, int64_t height, int64_t bytes);

} // namespace lumara
