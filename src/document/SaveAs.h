#pragma once
// Save As without the dialogs: the disk-space rule, the picture that is
// encoded (never the reduced decode a fitted view may hold), the camera data
// a JPEG keeps, the write through a temporary file and what the document
// says afterwards. The viewer's command, the batch SAVE line and lumara-cli
// all save through SaveDocumentAs.

#include "document/Document.h"
#include "document/ImageWriter.h"

#include <cstdint>
#include <string>

namespace lumara {

// Bytes a save is expected to need: 1 bit width x height / 8, 4 bits / 2,
// 8 bits x 1, 15/16 bits x 2, 24 bits x 3, other depths 0, rounded down to a
// multiple of 4096. 64-bit throughout.
int64_t SaveSizeEstimate(int64_t width, int64_t height, int bitsPerPixel);

// Bytes the target's file system has free for us; -1 when it cannot be told
// (a folder that does not exist, a file system that does not say).
int64_t FreeBytesFor(const std::string& target);

// "Insufficient disk space.\nReq.: <needed/1024> Kb\nFree: <free/1024> Kb\n\n<note>"
std::string InsufficientSpaceText(int64_t needed, int64_t free,
                                  const std::string& note = "Save operation failed.");

// True for the types that lose detail (the JPEG types).
bool IsLossySaveType(int type);

// The document holds a picture decoded at a reduced scale and edited since:
// its full-size picture cannot be had any more.
bool EditedReducedDecode(const DocumentState& state);

// Why a batch SAVE suffix cannot name a file beside its source (it holds
// "/", "..", or a NUL); empty when it can.
std::string SaveSuffixProblem(const std::string& suffix);

// The file a batch SAVE writes without a dialog: folder / (the source's name
// without folder and extension + suffix), with ".ext" appended unless the
// name already ends in it (any case).
std::string BatchSavePath(const std::string& folder, const std::string& source,
                          const std::string& suffix, const std::string& extension);

// True when a and b name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

struct SaveRequest {
    std::string path;
    int type = 0; // a Save As type (SaveType)
    SaveOptions options;
    // A JPEG saved from a JPEG keeps its EXIF, ICC profile and comments.
    bool keepJpegMetadata = true;
    // The picture was turned upright on load: the kept EXIF says orientation 1.
    bool orientationApplied = false;
    // On a 256-colour screen with the reduction to 236 colours on, true-colour
    // pictures are estimated at 8 bits.
    bool estimateAsEightBit = false;
};

enum class SaveStatus { Saved, NoSpace, Failed };

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    // What the user is told: the disk-space warning or "Save failed.".
    std::string message;
    // Why, naming the file (empty when saved).
    std::string reason;
    int64_t needed = 0;
    int64_t free = -1;
    bool ok() const { return status == SaveStatus::Saved; }
};

// Saves the document's picture as the request says. Nothing in the document
// changes before the file is complete: the disk-space rule is checked first
// (free < needed refuses; a file system that cannot tell lets the write
// itself decide), the picture is encoded from the surface or, when the
// surface holds an unedited reduced decode of a JPEG, from that file decoded
// again at full size, and the file replaces the target only once complete.
// On success CurrentFile and CurrentExt name the new file and the image is
// no longer modified; on failure the document and the target are as before.
SaveResult SaveDocumentAs(Document& doc, const SaveRequest& request);

} // namespace lumara
