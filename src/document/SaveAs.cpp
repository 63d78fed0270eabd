/*
 * Saves the document's picture to a file after a free-space check, and supplies the small helpers
 * the batch SAVE line uses to build and vet its target names. SaveDocumentAs first estimates the
 * bytes the picture needs from its size and depth. It compares that with what the target's file
 * system has free. It then encodes either the surface or, when the surface holds an unedited
 * reduced decode of a JPEG, that JPEG decoded again at full size, optionally carrying the source
 * JPEG's metadata segments along. Only after WriteImageFile returns without throwing does it point
 * CurrentFile and CurrentExt at the new file and clear ImageModified.
 */
#include "SaveAs.h"

#include "codecs/jpeg/JpegMarkers.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Stream.h"
#include "document/FileTypes.h"
#include "document/LoadCorrections.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

namespace lumara {

namespace fs = std::filesystem;

namespace {

// Returns the extension with its dot, upper-cased, so "photo.jpg" gives ".JPG"; a path without an
// extension gives an empty string. Each char goes through unsigned char because toupper is
// undefined for negative values other than EOF.
std::string upperExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// Decides by the reader in the file type table for the path rather than by the text of the
// extension; an unknown type counts as not JPEG.
bool isJpegFile(const std::string& path) {
    const FileType* t = FileTypeOfPath(path);
    return t && t->reader == FileReader::Jpeg;
}

// The file an unedited reduced decode can be read again from at full size.
std::string fullSizeSource(const DocumentState& s) {
    return s.FullSizeSource.empty() ? s.CurrentFile : s.FullSizeSource;
}

// The full-size picture of an unedited reduced JPEG decode.
Bitmap decodeFullSize(const DocumentState& s) {
    TJPEGImage jpeg;
    const std::string source = fullSizeSource(s);
    jpeg.LoadFromFile(source);
    jpeg.Scale = JpegScale::FullSize;
    jpeg.PixelFormat = JpegPixelFormat::Bits24;
    Bitmap full;
    jpeg.DecodeToBitmap(full, 2);
    // Whatever depth the decoder produced, the saved bitmap is 24-bit.
    if (full.Depth() != 24) full.SetDepth(24);
    // The same corrections as the load, so the full size is the picture shown.
    if (s.LoadTurned || s.LoadProfileConverted) {
        LoadCorrectionOptions corrections;
        corrections.TurnByOrientation = s.LoadTurned;
        corrections.ConvertColourProfiles = s.LoadProfileConverted;
        // The source file is read a second time here, because the corrections take the file's
        // bytes as well as the bitmap.
        ApplyLoadCorrections(full, ReadWholeFile(source), true, corrections);
    }
    // The comparison comes after the corrections, so a turn that swaps the sides has already been
    // applied. A file that now holds a picture of another size throws, and SaveDocumentAs reports
    // that as a failed save.
    if (full.Width() != s.FullWidth || full.Height() != s.FullHeight)
        throw EJpegError(source + " has changed since it was opened.");
    full.xPelsPerMeter = 0;
    return full;
}

// All four must hold: a reduced decode, no edits since then (an edited one saves the surface as it
// is), a full-size source of JPEG type, and a known positive full size to check the new decode
// against.
bool holdsReducedJpeg(const DocumentState& s) {
    return s.ReducedDecode && !s.ImageModified && isJpegFile(fullSizeSource(s)) &&
           s.FullWidth > 0 && s.FullHeight > 0;
}

} // namespace

// Example: 1000 x 750 at 24 bits is 2,250,000 bytes, which rounds down to 549 x 4096 = 2,248,704.
// Negative sides count as 0, and an unlisted depth gives 0, which never fails the space check.
int64_t SaveSizeEstimate(int64_t width, int64_t height, int bitsPerPixel) {
    const int64_t pixels = std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0);
    int64_t bytes = 0;
    switch (bitsPerPixel) {
    case 1:
        bytes = pixels / 8;
        break;
    case 4:
        bytes = pixels / 2;
        break;
    case 8:
        bytes = pixels;
        break;
    case 15:
    case 16:
        bytes = 2 * pixels;
        break;
    case 24:
        bytes = 3 * pixels;
        break;
    default:
        break;
    }
    return bytes / 4096 * 4096;
}

int64_t FreeBytesFor(const std::string& target) {
    fs::path folder = fs::path(target).parent_path();
    // A bare file name has an empty parent, so the current folder is asked instead.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const fs::space_info info = fs::space(folder, ec);
    // std::filesystem::space reports an unknown figure as the all-ones value. That value and any
    // error both become -1, which SaveDocumentAs treats as letting the write decide.
    if (ec || info.available == static_cast<std::uintmax_t>(-1)) return -1;
    // Clamped so a very large free count still fits the signed result.
    return int64_t(std::min<std::uintmax_t>(info.available, INT64_MAX));
}

// A negative free figure, the -1 for unknown, is shown as 0 Kb; both figures are whole kilobytes,
// rounded down.
std::string InsufficientSpaceText(int64_t needed, int64_t free, const std::string& note) {
    return "Insufficient disk space.\nReq.: " + std::to_string(needed / 1024) +
           " Kb\nFree: " + std::to_string(std::max<int64_t>(free, 0) / 1024) + " Kb\n\n" + note;
}

bool IsLossySaveType(int type) {
    return type == stJpegGray || type == stJpegColor;
}

bool EditedReducedDecode(const DocumentState& state) {
    return state.ReducedDecode && state.ImageModified;
}

// The checks run in this order and the first problem found is returned.
std::string SaveSuffixProblem(const std::string& suffix) {
    if (suffix.find('/') != std::string::npos) return "the suffix may not name a folder: " + suffix;
    if (suffix.find("..") != std::string::npos) return "the suffix may not hold \"..\": " + suffix;
    if (suffix.find('\0') != std::string::npos) return "the suffix holds a NUL character";
    return {};
}

std::string BatchSavePath(const std::string& folder, const std::string& source,
                          const std::string& suffix, const std::string& extension) {
    // Example: folder "out", source "/pics/a.jpg", suffix "_s" and extension "png" give
    // "out/a_s.png"; with the suffix "_s.PNG" nothing is appended.
    std::string name = fs::path(source).stem().string() + suffix;
    const std::string ext = "." + extension;
    // The extension is compared through "x" + ext because a path that is only ".png" counts as a
    // dot-name with no extension, so upperExtension(".png") would be empty.
    if (upperExtension(name) != upperExtension("x" + ext)) name += ext;
    return (fs::path(folder) / name).string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a path that does not exist or
    // cannot be checked makes the two names count as different.
    return fs::equivalent(a, b, ec);
}

SaveResult SaveDocumentAs(Document& doc, const SaveRequest& request) {
    DocumentState& s = doc.state;
    SaveResult result;
    // Decided once, so the size estimate and the encode below agree on which picture is saved.
    const bool fullSize = holdsReducedJpeg(s);
    const int64_t width = fullSize ? s.FullWidth : doc.surface.Width();
    const int64_t height = fullSize ? s.FullHeight : doc.surface.Height();
    // An empty surface has no depth of its own, so the bits per pixel recorded in the state are
    // used.
    int depth = doc.surface.Empty() ? s.ImageBitsPerPixel : doc.surface.Depth();
    if (request.estimateAsEightBit && depth == 24) depth = 8;
    result.needed = SaveSizeEstimate(width, height, depth);
    result.free = FreeBytesFor(request.path);
    // A free figure of -1 skips the refusal. On this path the document is untouched.
    if (result.free >= 0 && result.free < result.needed) {
        result.status = SaveStatus::NoSpace;
        result.message = InsufficientSpaceText(result.needed, result.free);
        result.reason = request.path + ": not enough free space on its file system";
        return result;
    }

    try {
        SaveOptions options = request.options;
        // Metadata is carried only into a JPEG save, and only from a current file of JPEG type
        // that still exists as a regular file; otherwise options keep whatever segments the
        // request gave.
        if (IsLossySaveType(request.type) && request.keepJpegMetadata &&
            isJpegFile(s.CurrentFile)) {
            std::error_code ec;
            if (fs::is_regular_file(s.CurrentFile, ec)) {
                options.JpegSegments = JpegMetadataSegments(ReadWholeFile(s.CurrentFile));
                // The saved pixels are upright when the load turned them or the caller says so.
                // The kept EXIF orientation is therefore reset so other viewers do not turn the
                // picture a second time.
                if (request.orientationApplied || s.LoadTurned)
                    ResetExifOrientation(options.JpegSegments);
            }
        }
        if (fullSize) {
            const Bitmap full = decodeFullSize(s);
            WriteImageFile(full, request.path, request.type, options);
        } else {
            WriteImageFile(doc.surface, request.path, request.type, options);
        }
    } catch (const std::exception& e) {
        result.status = SaveStatus::Failed;
        result.message = "Save failed.";
        const std::string why = e.what();
        // The path is prefixed only when the message does not already contain it.
        result.reason =
            why.find(request.path) != std::string::npos ? why : request.path + ": " + why;
        return result;
    }

    // Reached only after a complete write.
    s.CurrentFile = request.path;
    s.CurrentExt = upperExtension(request.path);
    s.ImageModified = false;
    result.status = SaveStatus::Saved;
    return result;
}

} // namespace lumara
