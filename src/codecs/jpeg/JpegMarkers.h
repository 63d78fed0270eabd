#pragma once
// Marker segments of JPEG data, walked without decoding: the camera data a
// picture carries (EXIF, ICC profile, comments) taken from one JPEG and put
// into another, so that re-encoding a photo keeps it.

#include <cstdint>
#include <vector>

namespace lumara {

// The EXIF (APP1 "Exif"), ICC profile (APP2 "ICC_PROFILE") and comment
// segments before the first scan, whole (marker, length and payload), in
// their order. Empty when the data is not a JPEG or carries none of them.
// Damaged marker data ends the walk; what was found before it is kept.
std::vector<uint8_t> JpegMetadataSegments(const std::vector<uint8_t>& jpeg);

// jpeg with segments (as JpegMetadataSegments gives them) inserted after the
// start-of-image marker and the JFIF segment when it has one. Raises
// EJpegError when jpeg does not start with the start-of-image marker.
std::vector<uint8_t> InsertJpegSegments(const std::vector<uint8_t>& jpeg,
                                        const std::vector<uint8_t>& segments);

// Sets the EXIF orientation tag of IFD0 to 1 (top-left) in every EXIF
// segment of segments; returns whether a tag was changed. Used when the
// picture was already turned upright, so viewers must not turn it again.
bool ResetExifOrientation(std::vector<uint8_t>& segments);

} // namespace lumara
