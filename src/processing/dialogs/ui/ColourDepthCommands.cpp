/*
 * Runs the Colors menu's depth commands: Red Eye, the three reductions, Gray shades and the three
 * promotions. Rows builds the menu entries, and each entry's lambda calls one method with a tag.
 * Each method checks for an image, takes the Undo backup through ColourDepthHost and then changes
 * doc.surface. Reductions go through the imaging library: the surface is copied into a library
 * handle, reduced, and copied back, with the handle kept in doc.state.ImgHandle. Gray shades and
 * the Reduce to B/W command bypass the library's depth rules only where ImageReduce chooses so.
 */
#include "ColourDepthCommands.h"

#include "TXScrlDlg.h"
#include "codecs/imglib/ImgLib.h"
#include "document/Document.h"
#include "document/ui/BusyStatus.h"
#include "gui/CommandHost.h"
#include "gui/Dialogs.h"
#include "processing/colour/ColourTune.h"
#include "processing/operations/Operations.h"

namespace lumara {

namespace {

// Colours and library method codes of the reductions, by menu tag; codes
// from "Regular" (0) to "Optimal" (the highest).
struct Reduction {
    // The menu tag that ImageReduce receives; the table is searched by this value.
    int tag;
    int colors;
    // The top index of the quality dialog, and also its start position. For the 16 colour and B/W
    // rows it is 2, so the fourth code is never read.
    int highestMethod;
    int methodCodes[4];
};
constexpr Reduction kReductions[] = {
    {8, 256, 3, {20, 36, 4, 68}},
    {4, 16, 2, {20, 36, 4, 0}},
    {1, 2, 2, {1, 2, 4, 0}},
};
constexpr int kGrayCode = 8;

// Returns the library's own status text. If the library reports none, a fixed message is used so
// the error box is never empty.
QString LibraryError() {
    const std::string status = ImgGetStatus();
    return QString::fromStdString(status.empty() ? std::string("The imaging library failed.")
                                                 : status);
}

Command Item(const char* id, const char* text, const char* menu, std::function<void()> run,
             CommandRule rule) {
    // Every row built here shares the help context set on the next line.
    Command c = MenuCommand(id, text, menu, std::move(run), rule);
    c.helpContext = 400;
    return c;
}

} // namespace

std::optional<int> SetColorQuality(const QString& title, int highest, int initial) {
    TValueDlgParam p;
    p.minimum = 0;
    // The range 0..highest indexes methodCodes directly, so the value returned needs no mapping.
    p.maximum = highest;
    p.position = initial;
    p.largeStep = 1;
    p.smallStep = 1;
    p.showPresets = false;
    p.useTrackBar = true;
    const int chosen =
        ShowValueDialog(title, QStringLiteral("Regular"), QStringLiteral("Optimal"), p);
    // The track bar never reaches -999: that is Cancel.
    if (chosen == -999) return std::nullopt;
    return chosen;
}

// Each item names its submenu by the parent menu id and the submenu id joined with '/'.
std::vector<Command> ColourDepthCommands::Rows() {
    const char* reduce = "mnuColors/mnuColors_Reduce to";
    const char* promote = "mnuColors/mnuColors_Promote to";
    return {
        Item(
            "mnuColors_Red Eye", "&Red Eye", "mnuColors", [this] { mnuRedEye1Click(); }, nullptr),
        Submenu("mnuColors_Reduce to", "Re&duce to", "mnuColors", rules::ReduceTo),
        Item(
            "mnuColors_Reduce to_256 colors", "&256 colors", reduce, [this] { ImageReduce(8); },
            rules::Reduce256),
        Item(
            "mnuColors_Reduce to_16 colors", "&16 colors", reduce, [this] { ImageReduce(4); },
            rules::Reduce16),
        Item(
            "mnuColors_Reduce to_BW", "&B/W", reduce, [this] { ImageReduce(1); }, nullptr),
        Item(
            "mnuColors_Gray shades", "Gra&y shades", "mnuColors", [this] { ImageReduce(0); },
            rules::GrayShades),
        Submenu("mnuColors_Promote to", "&Promote to", "mnuColors", rules::PromoteTo),
        Item(
            "mnuColors_Promote to_16M colors", "16&M colors", promote, [this] { ImagePromote(24); },
            rules::PromoteTo),
        Item(
            "mnuColors_Promote to_256 colors", "&256 colors", promote, [this] { ImagePromote(8); },
            rules::Promote256),
        Item(
            "mnuColors_Promote to_16 colors", "&16 colors", promote, [this] { ImagePromote(4); },
            rules::Promote16),
    };
}

void ColourDepthCommands::mnuRedEye1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // If there is no selection, the whole surface is used, as 0,0 to width,height with right and
    // bottom exclusive.
    const TRect area = depthHost_.ImageSelection().value_or(
        TRect{0, 0, doc.surface.Width(), doc.surface.Height()});
    if (!host_.RunOnSurface({}, [&](Bitmap& picture) { ApplyRedEye(picture, area); })) return;
    host_.AutoConvert();
}

void ColourDepthCommands::GrayShades() {
    Document& doc = host_.Doc();
    // Taken only once the gray picture is there: a line recorded before a
    // backup that failed would replay a change the image never had.
    if (!depthHost_.BackUpForUndo()) return;
    // The same operation row that the batch line "GRAYSCALE" replays.
    const Operation* op = FindOperation("GRAYSCALE");
    if (!host_.RunOnSurface({}, [&](Bitmap& picture) { RunOperation(doc, *op, picture, {}); }))
        return;
    host_.ImageChanged();
    if (!doc.state.BatchRunning) host_.RecordBatchStep("GRAYSCALE");
}

void ColourDepthCommands::ImageReduce(int tag) {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    const bool paletteDisplay = doc.state.DisplayBitsPerPixel <= 8;
    // Gray shades on a display of more than 8 bits per pixel runs the operation row. Only palette
    // displays use the library reduction below.
    if (tag == 0 && !paletteDisplay) {
        GrayShades();
        return;
    }
    int colors = 0;
    int code = 0;
    if (tag == 0) {
        // For example, a 4 bit image gets 16 gray levels and an 8 bit or deeper image gets 256.
        colors = doc.state.ImageBitsPerPixel >= 8 ? 256 : 16;
        code = kGrayCode;
    } else {
        const Reduction* r = nullptr;
        for (const Reduction& candidate : kReductions)
            if (candidate.tag == tag) r = &candidate;
        if (!r) return;
        const std::optional<int> method = SetColorQuality(
            QStringLiteral("Select Color reduction method"), r->highestMethod, r->highestMethod);
        if (!method) return;
        // 256 colours on a palette display asks the library for 236.
        colors = tag == 8 && paletteDisplay ? 236 : r->colors;
        code = r->methodCodes[*method];
    }

    if (!depthHost_.BackUpForUndo()) return;
    // Any previous library image is released before the surface is copied in, so the handle field
    // holds exactly one image.
    doc.CloseLibraryImage();
    doc.state.ImgHandle = ImgFromBitmap(doc.surface);
    if (doc.state.ImgHandle == 0) {
        ShowError(LibraryError());
        return;
    }
    ShowHourglass();
    depthHost_.ShowBusy(QStringLiteral("Converting..."));
    const HIMG reduced = ImgReduceColors(doc.state.ImgHandle, colors, code);
    // The source handle is freed as soon as the reduced one exists. From here on, ImgHandle is
    // either the result or 0.
    doc.CloseLibraryImage();
    doc.state.ImgHandle = reduced;
    // On failure the cursor and status are restored before the error box, so the window is not
    // left looking busy.
    if (reduced == 0 || !doc.TransferFromLibrary(true, false)) {
        doc.CloseLibraryImage();
        ShowDefaultCursor();
        depthHost_.ShowReady();
        ShowError(LibraryError());
        return;
    }
    host_.ImageChanged();
    // Shown as it is: the reduced depth stays the image's depth.
    doc.surface.handleType = HandleType::DDB;
    ShowDefaultCursor();
    depthHost_.ShowReady(); // the description names the display-ready form
    // Only Gray shades records a line. The colour reductions record none here.
    if (tag == 0 && !doc.state.BatchRunning) host_.RecordBatchStep("GRAYSCALE");
}

void ColourDepthCommands::ImagePromote(int tag) {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!depthHost_.BackUpForUndo()) return;
    // Tags 4 and 8 keep their depth, and any other tag becomes 24. For example, tag 24 gives
    // EnsureDepth(24).
    const int depth = tag == 4 || tag == 8 ? tag : 24;
    if (!host_.RunOnSurface(QStringLiteral("Promoting..."),
                            [&](Bitmap&) { doc.EnsureDepth(depth); }))
        return;
    host_.ImageChanged();
}

} // namespace lumara
