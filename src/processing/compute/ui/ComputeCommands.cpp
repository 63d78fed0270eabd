/*
 * Builds the Image > Compute menu rows and runs each command on the document's image and its
 * second picture (DuplicateBitmap). A combining command first passes SecondPictureReady. When it
 * takes settings it opens the filter dialog through AskParameters and reads the values the dialog
 * left in the document's FilterValue fields. It then runs its keyword's operation on the surface
 * through RunOnImage and records a batch line unless a batch is running. The remembered slider
 * positions live in the one ComputeCommands object that every menu handler holds.
 */
#include "ComputeCommands.h"

#include "codecs/model/Exceptions.h"
#include "document/Document.h"
#include "gui/CommandHost.h"
#include "gui/Dialogs.h"
#include "processing/compute/Compute.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/operations/Operations.h"

#include <memory>
#include <new>

namespace lumara {

namespace {

// AskParameters returns this when the type has no operation; the header gives the same value for
// Cancel, so every caller compares against this one constant.
constexpr int kCancelled = -999;

// Joins two values for the two-value batch lines, e.g. Values(50, 1) gives "50,1".
std::string Values(int a, int b) {
    return std::to_string(a) + "," + std::to_string(b);
}

} // namespace

std::vector<Command> ComputeCommands::Rows(CommandHost& host) {
    // Each handler captures self, so the remembered positions persist between runs and the group
    // outlives this function.
    auto self = std::make_shared<ComputeCommands>(host);
    std::vector<Command> rows = {Submenu("mnuCompute", "&Compute", "mnuImage")};
    const auto item = [&](const char* id, const char* text,
                          std::function<void(ComputeCommands&)> run) {
        Command c = MenuCommand(id, text, "mnuImage/mnuCompute", [self, run] { run(*self); });
        c.helpContext = 400;
        rows.push_back(c);
    };
    item("mnuCompute_Duplicate", "&Duplicate", [](ComputeCommands& g) { g.mnuDuplicate1Click(); });
    item("mnuCompute_Swap", "S&wap", [](ComputeCommands& g) { g.mnuSwap1Click(); });
    item("mnuCompute_Average", "&Average", [](ComputeCommands& g) { g.mnuAverage1Click(); });
    item("mnuCompute_Interlace", "&Interlace", [](ComputeCommands& g) { g.mnuInterLace1Click(); });
    // Mask Shadows and Mask Highlights run one handler with a flag, so they share maskShadowsTag_.
    item("mnuCompute_MaskShadows", "Mask &Shadows",
         [](ComputeCommands& g) { g.mnuMaskShadows1Click(true); });
    item("mnuCompute_MaskMidtones", "Mask &Midtones",
         [](ComputeCommands& g) { g.mnuMaskMidtones1Click(); });
    item("mnuCompute_MaskHighlights", "Mask &Highlights",
         [](ComputeCommands& g) { g.mnuMaskShadows1Click(false); });
    item("mnuCompute_MaskBackcolors", "Mask &Backcolors",
         [](ComputeCommands& g) { g.mnuMaskColors1Click(true); });
    item("mnuCompute_MaskForecolors", "Mask &Forecolors",
         [](ComputeCommands& g) { g.mnuMaskColors1Click(false); });
    item("mnuCompute_MaskEdges", "Mask &Edges", [](ComputeCommands& g) { g.mnuMaskEdges1Click(); });
    item("mnuCompute_MaskGrayscale", "Mask &Grayscale",
         [](ComputeCommands& g) { g.mnuMaskGrayscale1Click(); });
    item("mnuCompute_MaskContrast", "Mask &Contrast",
         [](ComputeCommands& g) { g.mnuMaskContrast1Click(); });
    item("mnuCompute_Multiply", "M&ultiply",
         [](ComputeCommands& g) { g.RunPointCommand("MULTIPLY"); });
    item("mnuCompute_Minimum", "Mi&nimum",
         [](ComputeCommands& g) { g.RunPointCommand("MINIMUM"); });
    item("mnuCompute_Maximum", "Ma&ximum",
         [](ComputeCommands& g) { g.RunPointCommand("MAXIMUM"); });
    return rows;
}

bool ComputeCommands::SecondPictureReady() {
    // When the check passes, Ok2ComputeFull also makes the image a 24-bit device-independent
    // bitmap, so later steps see 24-bit pixels.
    if (Ok2ComputeFull(host_.Doc())) return true;
    // Every command that needs the second picture says so, also those that
    // once ended silently: a command that does nothing must not look done.
    ShowWarning(QString::fromUtf8(kComputeCheckMessage));
    return false;
}

void ComputeCommands::Record(const std::string& line) {
    // Lines replayed by a running batch are not recorded a second time.
    if (!host_.Doc().state.BatchRunning) host_.RecordBatchStep(line);
}

bool ComputeCommands::RunOnImage(const char* keyword, std::array<int, 3> values) {
    Document& doc = host_.Doc();
    const Operation* op = FindOperation(keyword);
    // An unknown keyword runs nothing and returns false, so the caller records no line.
    if (!op) return false;
    return host_.RunOnSurface(QString::fromUtf8(op->busyText),
                              [&](Bitmap& bitmap) { RunOperation(doc, *op, bitmap, values); });
}

int ComputeCommands::AskParameters(int type, const int* position1, const int* position2) {
    Document& doc = host_.Doc();
    FilterDialogSetup setup = PrepareFilterDialog(doc, type);
    if (!setup.operation) return kCancelled;
    // A null pointer keeps the position the dialog row would start from.
    if (position1) setup.param.slider1.position = *position1;
    if (position2) setup.param.slider2.position = *position2;
    return ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
}

void ComputeCommands::mnuDuplicate1Click() {
    Document& doc = host_.Doc();
    // Duplicate needs only an image, not the compute check.
    if (doc.surface.Empty()) return;
    try {
        DuplicateImage(doc);
    } catch (const EOutOfMemory&) {
        ShowError(QStringLiteral("Not enough memory for the second picture."));
        return;
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Not enough memory for the second picture."));
        return;
    }
    // Both memory failures return before this, so the line is recorded only after the copy
    // succeeded.
    Record("DUPLICATE");
}

void ComputeCommands::mnuSwap1Click() {
    Document& doc = host_.Doc();
    if (!SecondPictureReady()) return;
    SwapImages(doc.surface, doc.DuplicateBitmap);
    // The image shown changed, but no edit was made.
    const bool modified = doc.state.ImageModified;
    host_.ImageChanged();
    // The ImageModified flag saved before ImageChanged is put back, so showing the other picture
    // does not count as an edit.
    doc.state.ImageModified = modified;
    Record("SWAP");
}

void ComputeCommands::RunPointCommand(const char* keyword) {
    if (!SecondPictureReady()) return;
    // Multiply, Minimum and Maximum take no settings, so all three values are zero.
    if (!RunOnImage(keyword, {})) return;
    Record(keyword);
}

void ComputeCommands::mnuAverage1Click() {
    if (!SecondPictureReady()) return;
    const int percent = AskParameters(500, &averageTag_);
    if (percent == kCancelled) return;
    averageTag_ = percent;
    // Row 500's preview reads the percent from FilterValue2, so the returned position is stored
    // there as well.
    host_.Doc().FilterValue2 = percent;
    if (!RunOnImage("AVERAGE", {percent, 0, 0})) return;
    Record("AVERAGE=" + std::to_string(percent));
}

void ComputeCommands::mnuInterLace1Click() {
    if (!SecondPictureReady()) return;
    if (AskParameters(510, &interlaceTag_, &interlaceField_) == kCancelled) return;
    Document& doc = host_.Doc();
    // The dialog's return value only detects Cancel; row 510 writes sliders 1 and 2 into
    // FilterValue2 and FilterValue3, which are read here.
    const int percent = doc.FilterValue2, field = doc.FilterValue3;
    interlaceTag_ = percent;
    interlaceField_ = field;
    if (!RunOnImage("INTERLACE", {percent, field, 0})) return;
    Record("INTERLACE=" + Values(percent, field));
}

void ComputeCommands::RunToneMask(int type, const char* keyword, int& remembered) {
    if (!SecondPictureReady()) return;
    Document& doc = host_.Doc();
    // The tone-mask rows start slider 2 from FilterValue2, so the mask slider opens at 99, the
    // measure taken from the current image.
    doc.FilterValue2 = 99;
    const int band = AskParameters(type, &remembered);
    if (band == kCancelled) return;
    remembered = band;
    // The line takes FilterValue1 and FilterValue2 as the dialog's Sliders12 write left them, not
    // the returned band.
    const int f1 = doc.FilterValue1, f2 = doc.FilterValue2;
    if (!RunOnImage(keyword, {f1, f2, 0})) return;
    Record(std::string(keyword) + "=" + Values(f1, f2));
}

void ComputeCommands::mnuMaskShadows1Click(bool shadows) {
    RunToneMask(shadows ? 502 : 503, shadows ? "MASK_SHADOWS" : "MASK_HIGHLIGHTS", maskShadowsTag_);
}

void ComputeCommands::mnuMaskMidtones1Click() {
    RunToneMask(501, "MASK_MIDTONES", maskMidtonesTag_);
}

void ComputeCommands::mnuMaskContrast1Click() {
    RunToneMask(531, "MASK_CONTRAST", maskContrastTag_);
}

void ComputeCommands::mnuMaskColors1Click(bool background) {
    if (!SecondPictureReady()) return;
    const int type = background ? 151 : 152;
    // Only Cancel is checked; types 151 and 152 leave packed band-and-centre values in
    // FilterValue1..3.
    if (AskParameters(type) == kCancelled) return;
    // The dialog's Apply recorded the line; the values are those of its last Test.
    Document& doc = host_.Doc();
    // RunDialogOperation passes the same document values as the preview, so the applied result
    // matches the last Test.
    host_.RunOnSurface({}, [&](Bitmap& bitmap) { RunDialogOperation(doc, type, bitmap); });
}

void ComputeCommands::mnuMaskEdges1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // Without a fitting second picture the preview would blend with nothing
    // and OK would do nothing: say so before the dialog.
    if (!SecondPictureReady()) return;
    // Row 520 starts slider 2 at FilterValue2, so the last effect is offered again.
    doc.FilterValue2 = maskEdgesEffect_;
    const int threshold = AskParameters(520, &maskEdgesTag_);
    if (threshold == kCancelled) {
        // UndoLastChange is called only on this path, after BeginImageOperation succeeded and the
        // dialog was cancelled.
        host_.UndoLastChange();
        return;
    }
    maskEdgesTag_ = threshold;
    // Row 520 writes slider 2 to FilterValue2 on each Test, so that is the effect remembered and
    // applied.
    maskEdgesEffect_ = doc.FilterValue2;
    if (!RunOnImage("MASK_EDGES", {threshold, doc.FilterValue2, 0})) return;
    // Unlike the other combining commands, Mask Edges records no batch line here.
    host_.AutoConvert();
}

void ComputeCommands::mnuMaskGrayscale1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // As in Mask Edges, the check comes after BeginImageOperation.
    if (!SecondPictureReady()) return;
    if (!RunOnImage("MASK_GRAYSCALE", {})) return;
    Record("MASK_GRAYSCALE");
}

} // namespace lumara
