/*
 * Builds the menu rows for the geometry commands and runs each command against the host's
 * document. Most commands share one shape: check for a picture and ask for parameters where
 * needed. Then take the undo backup through GeometryCommandHost and compute into a separate bitmap
 * inside Attempt. The result is handed over with TakeResult or reported through Failed, and a
 * batch step is recorded unless a batch is running. Flip, Border and Text Mark change the surface
 * in place; Mosaic goes through the operation table and the host's surface runner.
 */
#include "GeometryCommands.h"

#include "TResizeForm.h"
#include "document/Document.h"
#include "gui/CommandHost.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/dialogs/ui/TXScrlDlg.h"
#include "processing/geometry/FineRotation.h"
#include "processing/geometry/GeometryLimits.h"
#include "processing/geometry/Orientation.h"
#include "processing/geometry/Resize.h"
#include "processing/geometry/TextMark.h"
#include "processing/geometry/Trim.h"
#include "processing/operations/Operations.h"

#include <QGuiApplication>
#include <QScreen>

#include <new>

namespace lumara {

namespace {

// Compared with what ShowValueDialog and ShowFilterDialog return, to detect a cancel.
constexpr int kCancelled = -999;
// Largest width and height the Resize and Resample form accepts.
constexpr int kMaxSide = 16384;
// Filter-dialog type handed to PrepareFilterDialog for Mosaic.
constexpr int kMosaicType = 250;

// Batch keywords indexed by corner, in TextCorner order (TopLeft 0 to BottomRight 3).
const char* const kTextMarkKeywords[] = {"TEXTMARK_TOPLEFT", "TEXTMARK_TOPRIGHT",
                                         "TEXTMARK_BOTTOMLEFT", "TEXTMARK_BOTTOMRIGHT"};

// Runs work, turning the failures a geometry command can meet into a message.
template <class Work> std::optional<QString> Attempt(Work&& work) {
    // Only std::bad_alloc and Exception become messages; anything else still propagates. nullopt
    // means work finished without throwing.
    try {
        work();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Not enough memory for this operation.");
    } catch (const Exception& e) {
        return QString::fromStdString(e.Message());
    }
    return std::nullopt;
}

// Keeps red, green and blue only; alpha is dropped.
uint32_t ToRgb(const QColor& c) {
    return MakeColor(c.red(), c.green(), c.blue());
}

} // namespace

// Rounds to the nearest degree by adding 50 before the integer division. A double modulo then
// folds the result into 0..359, negative angles included. E.g. 4550 gives 46; 35999 gives 360,
// folded to 0, so nothing is recorded.
int RecordedRotation(int hundredths) {
    const int64_t degrees = (int64_t(hundredths) + 50) / 100;
    return int(((degrees % 360) + 360) % 360);
}

// Text Mark's four corner items are appended after the fixed rows, each capturing its corner
// index. Any row still without a help context gets 400.
std::vector<Command> GeometryCommands::Rows() {
    std::vector<Command> rows = {
        Submenu("mnuGeoFlip", "&Flip", "mnuImage"),
        MenuCommand("mnuGeoFlipVertical", "&Vertical", "mnuImage/mnuGeoFlip",
                    [this] { mnuMirrorVertClick(true); }),
        MenuCommand("mnuGeoFlipHorizontal", "&Horizontal", "mnuImage/mnuGeoFlip",
                    [this] { mnuMirrorVertClick(false); }),
        Submenu("mnuGeoRotate", "&Rotate", "mnuImage"),
        MenuCommand("mnuGeoRotate90", "&90 deg.", "mnuImage/mnuGeoRotate",
                    [this] { mnuRotateClick(9000); }),
        MenuCommand("mnuGeoRotate270", "&270 deg.", "mnuImage/mnuGeoRotate",
                    [this] { mnuRotateClick(27000); }),
        MenuCommand("mnuGeoRotateNormal", "&Normal...", "mnuImage/mnuGeoRotate",
                    [this] { mnuRotateClick(0); }),
        MenuCommand("mnuGeoRotateFine", "&Fine...", "mnuImage/mnuGeoRotate",
                    [this] { mnuRotateClick(-1); }),
        MenuCommand("mnuGeoResize", "Resi&ze...", "mnuImage", [this] { mnuResizeClick(); }),
        MenuCommand("mnuGeoResample", "Resam&ple...", "mnuImage", [this] { mnuResample1Click(); }),
        MenuCommand("mnuGeoMosaic", "&Mosaic...", "mnuImage", [this] { mnuMosaic1Click(); }),
        MenuCommand("mnuGeoBorder", "&Border...", "mnuImage", [this] { mnuBorder1Click(); }),
        Submenu("mnuGeoTextMark", "&Text Mark", "mnuImage"),
        MenuCommand(
            "mnuGeoTrim", "&Trim", "mnuEdit", [this] { mnuTrim1Click(); }, rules::ImageMenus),
    };
    const char* corners[] = {"Top &Left", "Top &Right", "&Bottom Left", "Bottom Ri&ght"};
    const char* ids[] = {"mnuGeoTextMarkTopLeft", "mnuGeoTextMarkTopRight",
                         "mnuGeoTextMarkBottomLeft", "mnuGeoTextMarkBottomRight"};
    for (int corner = 0; corner < 4; ++corner)
        rows.push_back(MenuCommand(ids[corner], corners[corner], "mnuImage/mnuGeoTextMark",
                                   [this, corner] { DoTextMark(corner); }));
    for (Command& c : rows)
        if (c.helpContext == 0) c.helpContext = 400;
    return rows;
}

// Clears the busy indicator before the error box so the status does not stay on busy.
void GeometryCommands::Failed(const QString& message) {
    geometry_.ShowReady();
    ShowError(message);
}

// Moves result into the surface and copies its size and depth into the document state, so the two
// agree before ImageChanged runs.
void GeometryCommands::TakeResult(Bitmap&& result) {
    Document& doc = host_.Doc();
    doc.surface = std::move(result);
    doc.state.ImageWidth = doc.surface.Width();
    doc.state.ImageHeight = doc.surface.Height();
    doc.state.ImageBitsPerPixel = int16_t(doc.surface.Depth());
    host_.ImageChanged();
}

void GeometryCommands::mnuMirrorVertClick(bool vertical) {
    Document& doc = host_.Doc();
    // The backup is taken first because flipping works in place on the surface.
    if (doc.surface.Empty() || !geometry_.BackUpForUndo()) return;
    geometry_.ShowBusy(QStringLiteral("Flipping..."));
    if (vertical)
        MirrorVertical(doc.surface);
    else
        MirrorHorizontal(doc.surface);
    host_.ImageChanged();
}

void GeometryCommands::mnuRotateClick(int hundredths) {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    int angle = hundredths;
    // 0 asks in whole degrees (1..359, starting at 90); a negative value asks in hundredths
    // (1..35999, starting at 9000). Both end up as hundredths, e.g. 45 degrees becomes 4500.
    if (hundredths <= 0) {
        const bool fine = hundredths < 0;
        TValueDlgParam p;
        p.minimum = 1;
        p.maximum = fine ? 35999 : 359;
        p.position = fine ? 9000 : 90;
        p.largeStep = fine ? 300 : 3;
        p.smallStep = 1;
        p.presets = fine ? std::array<int, 6>{3000, 4500, 6000, 9000, 18000, 27000}
                         : std::array<int, 6>{30, 45, 60, 90, 180, 270};
        p.showPresets = true;
        const int value = ShowValueDialog(fine ? QStringLiteral("Rotate image (1/100 deg.)")
                                               : QStringLiteral("Rotate image (deg.)"),
                                          {}, {}, p);
        if (value == kCancelled) return;
        angle = fine ? value : value * 100;
    }
    // The backup comes after the dialog, so a cancelled dialog leaves no undo step.
    geometry_.ShowBusy(QStringLiteral("Rotating..."));
    if (!geometry_.BackUpForUndo()) return;
    geometry_.ShowBusy(QStringLiteral("Rotating..."));
    Bitmap result;
    // The rotated picture goes into result; the surface is replaced only when no exception
    // escaped.
    if (auto e = Attempt(
            [&] { result = RotatePicture(doc.surface, angle, geometry_.BackgroundColour()); })) {
        Failed(*e);
        return;
    }
    TakeResult(std::move(result));
    const int degrees = RecordedRotation(angle);
    // Recording is skipped during batch runs and when the angle rounds to a whole turn.
    if (!doc.state.BatchRunning && degrees != 0)
        host_.RecordBatchStep("ROTATE=" + std::to_string(degrees));
}

void GeometryCommands::mnuResizeClick() {
    ResizeOrResample(false);
}

void GeometryCommands::mnuResample1Click() {
    // Resample is used only above 7 bits per pixel. Lower depths fall back to a plain resize and
    // are recorded as RESIZE.
    ResizeOrResample(host_.Doc().state.ImageBitsPerPixel > 7);
}

void GeometryCommands::ResizeOrResample(bool resample) {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    ResizeFormRequest request;
    request.title = resample ? QStringLiteral("Image Resample") : QStringLiteral("Image Resize");
    request.width = doc.surface.Width();
    request.height = doc.surface.Height();
    // Depth 0 is raised to 1. The form treats modes below 2 as bilevel and preselects Preserve
    // Black.
    request.mode = std::max<int>(1, doc.state.ImageBitsPerPixel);
    request.maximumWidth = kMaxSide;
    request.maximumHeight = kMaxSide;
    const ResizeFormResult r = ShowResizeForm(request, host_.Window());
    // Negative sides mean the form gave no answer. An unchanged size, or a resample under 16
    // pixels on a side, ends quietly without a backup.
    if (r.width < 0 || r.height < 0) return;
    if (r.width == doc.surface.Width() && r.height == doc.surface.Height()) return;
    if (resample && (r.width < 16 || r.height < 16)) return;
    if (!geometry_.BackUpForUndo()) return;
    geometry_.ShowBusy(resample ? QStringLiteral("Resampling...") : QStringLiteral("Resizing..."));
    // Maps the form's Copy Operation index in its list order: Normal, Preserve Black, Preserve
    // White.
    const ResizeCopy copy = r.copyOperation == 1   ? ResizeCopy::PreserveBlack
                            : r.copyOperation == 2 ? ResizeCopy::PreserveWhite
                                                   : ResizeCopy::Normal;
    Bitmap result;
    if (auto e = Attempt([&] { result = ResizePicture(doc.surface, r.width, r.height, copy); })) {
        Failed(*e);
        return;
    }
    TakeResult(std::move(result));
    // E.g. a resize to 640 by 480 records RESIZE=640,480.
    if (!doc.state.BatchRunning)
        host_.RecordBatchStep(std::string(resample ? "RESAMPLE=" : "RESIZE=") +
                              std::to_string(r.width) + "," + std::to_string(r.height));
}

void GeometryCommands::mnuTrim1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty() || !geometry_.BackUpForUndo()) return;
    geometry_.ShowBusy(QStringLiteral("Busy..."));
    // Trim works on the selection when there is one, else on the whole picture.
    const TRect area =
        geometry_.TrimSelection().value_or(TRect{0, 0, doc.surface.Width(), doc.surface.Height()});
    std::optional<TRect> box;
    Bitmap result;
    // Both the search and the crop run inside Attempt, so a failure in either becomes a message.
    if (auto e = Attempt([&] {
            box = ContentBounds(doc.surface, area);
            if (box) result = CropPicture(doc.surface, *box);
        })) {
        Failed(*e);
        return;
    }
    if (!box) {
        // Nothing but the background: the picture stays as it is.
        geometry_.ShowReady();
        return;
    }
    TakeResult(std::move(result));
    geometry_.SelectHandTool();
}

void GeometryCommands::mnuMosaic1Click() {
    Document& doc = host_.Doc();
    // Mosaic needs its entry in the operation table; without it the command does nothing.
    const Operation* op = FindOperation("MOSAIC");
    if (!op || doc.surface.Empty()) return;
    // Started before the dialog; a cancel calls UndoLastChange to roll the image back.
    if (!host_.BeginImageOperation()) return;
    FilterDialogSetup setup = PrepareFilterDialog(doc, kMosaicType);
    // The remembered size is clamped to 2..16, so the first use (MosaicTag 0) starts at 2; all
    // three sliders show the same value.
    setup.param.slider1.position = std::clamp(MosaicTag, 2, 16);
    setup.param.slider2.position = setup.param.slider3.position = setup.param.slider1.position;
    const int n = ShowFilterDialog(doc, QString::fromStdString(setup.title), QStringLiteral("2x2"),
                                   QStringLiteral("16x16"), setup.param, host_.Window());
    if (n == kCancelled) {
        host_.UndoLastChange();
        return;
    }
    // Remembered only after an accepted dialog.
    MosaicTag = n;
    // When RunOnSurface reports failure, nothing is converted or recorded.
    if (!host_.RunOnSurface(QString::fromUtf8(op->busyText.data(), qsizetype(op->busyText.size())),
                            [&](Bitmap& bitmap) {
                                RunOperation(doc, *op, bitmap, {n, 0, 0});
                            }))
        return;
    host_.AutoConvert();
    if (!doc.state.BatchRunning) host_.RecordBatchStep("MOSAIC=" + std::to_string(n));
}

void GeometryCommands::mnuBorder1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024x768 is used to derive the limits below.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    ResizeFormRequest request;
    request.title = QStringLiteral("Set Border");
    // x and y of -1 hide the form's position rows, and mode -2 shows its colour button. The
    // starting 6 and 6 come back as the sides passed to BORDER.
    request.x = -1;
    request.y = -1;
    request.width = 6;
    request.height = 6;
    request.mode = -2;
    // E.g. a 1920x1080 screen gives maxima of 2159 and 3839.
    request.maximumWidth = 2 * size.height() - 1;
    request.maximumHeight = 2 * size.width() - 1;
    request.colour = geometry_.WindowColour();
    const ResizeFormResult r = ShowResizeForm(request, host_.Window());
    if (r.width < 0 || r.height < 0) return;
    if (!geometry_.BackUpForUndo()) return;
    // The colour goes to BORDER as an int and into the batch step as its decimal value.
    const uint32_t colour = ToRgb(r.colour);
    RunOperation(doc, *FindOperation("BORDER"), doc.surface, {int(colour), r.width, r.height});
    host_.ImageChanged();
    if (!doc.state.BatchRunning)
        host_.RecordBatchStep("BORDER=" + std::to_string(colour) + "," + std::to_string(r.width) +
                              "," + std::to_string(r.height));
}

void GeometryCommands::DoTextMark(int corner) {
    Document& doc = host_.Doc();
    if (doc.surface.Empty() || corner < 0 || corner > 3) return;
    // The dialog starts with the last text used. The new text is kept even if the backup then
    // fails.
    QString text = QString::fromStdString(TextMarkText);
    if (!Dialogs().Input(QStringLiteral("Enter notice or copyright text."),
                         QStringLiteral("e.g., (c) 2000 My Studio Inc."), text))
        return;
    TextMarkText = text.toStdString();
    if (!geometry_.BackUpForUndo()) return;
    // Draws into the surface in place.
    if (auto e = Attempt([&] { TextMark(doc.surface, TextMarkText, corner); })) {
        Failed(*e);
        return;
    }
    host_.ImageChanged();
    if (!doc.state.BatchRunning)
        host_.RecordBatchStep(std::string(kTextMarkKeywords[corner]) + "=" + TextMarkText);
}

} // namespace lumara
