#pragma once
// Writing the surface to a file in one of the Save As types.

#include "codecs/model/Bitmap.h"
#include "document/FileTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumara {

struct SaveOptions {
    int CompressQuality = 50; // 1..100, higher is better (JPEG)
    bool Progressive = false; // JPEG progressive, PNG interlaced
    // Whole marker segments (EXIF, ICC profile, comments) a JPEG written
    // carries after its JFIF segment; ignored by the other types.
    std::vector<uint8_t> JpegSegments;
};

// The Save As type for a file name's extension, as the file type table has it
// (bmp 1, pcx 2, png 3, jpg/jpeg 5, tga 6, tif/tiff 7); 0 when there is none.
int SaveTypeForExtension(const std::string& path);
// The extension a Save As type writes ("bmp", ... "tif"); "tif" for an unknown type.
const char* SaveTypeExtension(int type);

// Writes bitmap to path as type. The file is written through a temporary
// file, so a failure leaves what was there. Raises an exception with the
// reason on failure (an unknown type, a compression the picture's depth does
// not allow, a JPEG encode that gave no data, a write error).
void WriteImageFile(const Bitmap& bitmap, const std::string& path, int type,
                    const SaveOptions& options = {});

} // namespace lumara
