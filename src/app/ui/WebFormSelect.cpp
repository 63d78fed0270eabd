// The Select tool, the Mask and Grid selections, Crop, and the Edit menu's
// clipboard commands. The selection lives in picture pixels (SelectionState);
// the view converts it only to draw it and to read a drag.
#include "TWebForm.h"

#include "codecs/imglib/ImgLib.h"
#include "document/ui/BitmapImage.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TPix.h"
#include "document/ui/TQuadDlg.h"
#include "gui/Dialogs.h"
#include "processing/geometry/ui/TResizeForm.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace lumara {

namespace {

constexpr const char* kTooLargeForClipboard = "Image too large for clipboard.\nFunction aborted.";
constexpr const char* kPasteFailed = "Paste from clipboard failed.";
// Help context that the loop at the end of SelectionRows gives to every row.
constexpr int kSelectionHelp = 700;

// A clipboard picture as a 24-bit surface; throws when it is empty or has
// more pixels than pictures from files may have.
Bitmap PictureFromClipboard(const QImage& image) {
    if (image.isNull()) throw SelectionError(kPasteFailed);
    // The product is taken in 64 bits because it can pass the int range. For example, 70000 x
    // 70000 gives 4.9 billion pixels.
    const uint64_t pixels = uint64_t(image.width()) * uint64_t(image.height());
    if (pixels > ImgMaxImagePixels())
        throw SelectionError("The picture on the clipboard (" + std::to_string(image.width()) +
                             "x" + std::to_string(image.height()) +
                             ") is too large: pictures may have at most " +
                             std::to_string(ImgMaxImagePixels()) + " pixels.");
    // RGB32 makes each scan line an array of QRgb words, read directly below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) throw SelectionError(kPasteFailed);
    Bitmap b(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint8_t* d = b.ScanLine(y);
        // Each pixel is written in blue, green, red order into 3 bytes. For example, QRgb
        // 0xFF102030 becomes the bytes 0x30, 0x20, 0x10.
        for (int x = 0; x < rgb.width(); ++x, d += 3)
            d[0] = uint8_t(qBlue(s[x])), d[1] = uint8_t(qGreen(s[x])), d[2] = uint8_t(qRed(s[x]));
    }
    return b;
}

// The clipboard's picture as a surface, or the error said and nullopt.
std::optional<Bitmap> ClipboardPicture() {
    try {
        // Every failure is reported here, so callers only test for nullopt.
        return PictureFromClipboard(QApplication::clipboard()->image());
    } catch (const SelectionError& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        ShowError(QString::fromUtf8(kPasteFailed));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(kPasteFailed) + QStringLiteral("\n") + e.what());
    }
    return std::nullopt;
}

// Puts picture on the desktop's clipboard (Qt offers it as image/png and the
// other image types); false when it could not be made.
bool PutOnClipboard(const Bitmap& picture) {
    QImage image;
    try {
        image = ImageView(picture).copy();
    } catch (const std::bad_alloc&) {
        // A failed allocation gives a null image, which is reported as false.
        image = QImage();
    }
    if (image.isNull()) return false;
    QApplication::clipboard()->setImage(image);
    return true;
}

// The cursor is restored when the object goes out of scope, on every exit, including exceptions.
// Copying is deleted so the restore happens only once.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QPoint DevicePoint(const QMouseEvent* m, qreal dpr) {
    // Logical mouse coordinates are scaled to device pixels and floored. For example, 10.6 at a
    // ratio of 1.5 gives 15.9, which becomes 15.
    const QPointF p = m->position() * dpr;
    return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

void DrawFrame(QPainter& p, const TRect& r, bool inverted) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const QRect q(r.Left, r.Top, r.Width(), r.Height());
    p.save();
    // Difference with white inverts whatever lies underneath, so the frame shows on any colour.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    if (inverted) p.fillRect(q, Qt::white);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // drawRect covers one more pixel than the rectangle's width and height, so the outline is
    // shrunk by one to stay inside r.
    p.drawRect(q.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace

std::vector<Command> TWebForm::SelectionRows() {
    using namespace rules;
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    // While dragging, the frame is drawn inverted in view pixels. Otherwise, the stored
    // picture-pixel selection is converted to view pixels for drawing.
    Sky95->overlay = [this](QPainter& p) {
        if (Selection.dragging && Selection.dragFrame)
            DrawFrame(p, *Selection.dragFrame, true);
        else if (Selection.current)
            DrawFrame(p, SelectionToView(*Selection.current, CurrentViewScale()), false);
    };
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { ClipboardChanged(); });
    // Reads the current clipboard once, since dataChanged reports only later changes.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    clipboardHasBitmap_ = clip && clip->hasImage();

    std::vector<Command> rows = {
        Separator("sepEditSelection", "mnuEdit"),
        OnToolBar(Checkable(MenuCommand(
                      "mnuSelectMask", "&Select Mask", "mnuEdit", [this] { mnuSelectMaskClick(); },
                      SelectTool)),
                  "Toolbar1", 95, "Select", "\u2b1a", "Select tool"),
        MenuCommand(
            "mnuMask", "&Mask...", "mnuEdit", [this] { mnuMaskClick(); }, ImageMenus),
        MenuCommand(
            "mnuGrid", "&Grid", "mnuEdit", [this] { mnuGridClick(0); }, ImageMenus),
        Submenu("mnuCopy", "&Copy", "mnuEdit"),
        MenuCommand("mnuCopyImage", "&Image", "mnuEdit/mnuCopy", [this] { mnuCopyImageClick(); },
                    AfterLoad, {key(Qt::CTRL | Qt::Key_C)}),
        MenuCommand(
            "mnuCopySelection", "&Selection", "mnuEdit/mnuCopy",
            [this] { mnuCopySelectionClick(); }, WithSelection),
        MenuCommand(
            "mnuCopyGrid", "&Grid", "mnuEdit/mnuCopy", [this] { mnuGridClick(2); }, ImageMenus),
        InPopup(Submenu("mnuPaste", "&Paste", "mnuEdit"), 45, ImageContext),
        MenuCommand("mnuPasteImage", "&Image", "mnuEdit/mnuPaste", [this] { mnuPasteImageClick(); },
                    PasteImage, {key(Qt::CTRL | Qt::Key_V)}),
        MenuCommand(
            "mnuPasteSelection", "&Selection", "mnuEdit/mnuPaste",
            [this] { mnuPasteSelectionClick(); }, PasteSelection),
        MenuCommand(
            "mnuPasteGrid", "&Grid", "mnuEdit/mnuPaste", [this] { mnuGridClick(1); }, PasteImage),
        MenuCommand("mnuEmpty", "&Empty", "mnuEdit", [this] { mnuEmptyClick(); }),
        MenuCommand(
            "mnuCrop", "C&rop", "mnuEdit", [this] { mnuCropClick(); }, WithSelection),
    };
    for (Command& c : rows)
        c.helpContext = kSelectionHelp;
    return rows;
}

ViewScale TWebForm::CurrentViewScale() const {
    const QSize view = Sky95->DisplaySize();
    return {doc.surface.Width(), doc.surface.Height(), view.width(), view.height()};
}

void TWebForm::ClipboardChanged() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    clipboardHasBitmap_ = clip && clip->hasImage();
    RefreshCommandState();
}

void TWebForm::mnuSelectMaskClick() {
    StretchOn();
    // Entering select mode turns off the hand tool and clears any selection. A second click while
    // already selecting changes nothing but the command state.
    if (!Selection.selectMode) {
        handToolActive_ = false;
        Selection.selectMode = true;
        Selection.Clear();
        HandScrollReady = false;
        Sky95->setCursor(Qt::CrossCursor);
        Sky95->update();
    }
    RefreshCommandState();
}

void TWebForm::SelectionOff() {
    // Repaints only when a selection or drag frame was on screen.
    const bool had = Selection.current || Selection.dragging;
    Selection.selectMode = false;
    Selection.Clear();
    if (had) Sky95->update();
}

void TWebForm::SelectRectangle(const TRect& selection) {
    // Switches to select mode first. That step clears any old selection before the new rectangle
    // is stored.
    mnuSelectMaskClick();
    Selection.current = selection;
    Selection.last = selection;
    Sky95->update();
    RefreshCommandState();
}

bool TWebForm::SelectMouseEvent(QObject* watched, QEvent* e) {
    // Returns true when the event is consumed. Events outside select mode, or for other widgets,
    // pass through.
    if (!Selection.selectMode || watched != Sky95) return false;
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint p = DevicePoint(m, devicePixelRatioF());
    if (type == QEvent::MouseButtonPress) {
        // A drag starts only when the left button alone is pressed.
        if (m->button() != Qt::LeftButton || m->buttons() != Qt::LeftButton) return false;
        if (!commands.ShortcutsEnabled()) FormActivate();
        Selection.Clear();
        Selection.dragging = true;
        Selection.anchorX = p.x();
        Selection.anchorY = p.y();
        RefreshCommandState();
        Sky95->update();
        return true;
    }
    // Releases without a drag pass through, while stray moves are swallowed.
    if (!Selection.dragging) return type == QEvent::MouseMove;
    const QSize view = Sky95->DisplaySize();
    // The pointer is clamped to the displayed picture. The upper bound is kept at 0 or more for an
    // empty view.
    const int x = std::clamp(p.x(), 0, std::max(0, view.width() - 1));
    const int y = std::clamp(p.y(), 0, std::max(0, view.height() - 1));
    // The frame is half-open. For example, an anchor of (10,5) and a pointer at (4,8) give Left 4,
    // Top 5, Right 11, Bottom 9.
    const TRect frame{std::min(Selection.anchorX, x), std::min(Selection.anchorY, y),
                      std::max(Selection.anchorX, x) + 1, std::max(Selection.anchorY, y) + 1};
    if (type == QEvent::MouseMove) {
        // A move without the left button alone is consumed but leaves the frame unchanged.
        if (m->buttons() != Qt::LeftButton) return true;
        Selection.dragFrame = frame;
        Sky95->update();
        return true;
    }
    if (m->button() != Qt::LeftButton) return true;
    Selection.dragging = false;
    Selection.dragFrame.reset();
    // The drag is converted to picture pixels. When no selection results, last keeps the previous
    // one.
    Selection.current =
        SelectionFromDrag(Selection.anchorX, Selection.anchorY, x, y, CurrentViewScale());
    if (Selection.current) Selection.last = Selection.current;
    RefreshCommandState();
    Sky95->update();
    return true;
}

void TWebForm::mnuMaskClick() {
    if (doc.surface.Empty()) return;
    HandTool();
    const int w = doc.surface.Width(), h = doc.surface.Height();
    const MaskProposal m = ProposeMask(Selection.last, w, h);
    ResizeFormRequest request;
    request.title = QStringLiteral("Adjust Selection");
    request.mode = 0;
    request.x = m.left;
    request.y = m.top;
    request.width = m.width;
    request.height = m.height;
    request.maximumWidth = w;
    request.maximumHeight = h;
    const ResizeFormResult r = ShowResizeForm(request, this);
    // A negative width or height from the form means it was cancelled.
    if (r.width < 0 || r.height < 0) return;
    if (const std::optional<TRect> sel = MaskSelection(r.x, r.y, r.width, r.height, w, h))
        SelectRectangle(*sel);
}

void TWebForm::mnuGridClick(int then) {
    if (doc.surface.Empty()) return;
    TQuadDlg dialog(doc.surface.Width(), doc.surface.Height(), Selection.gridColumns,
                    Selection.gridRows, this);
    // The chosen grid is kept for the next time the dialog opens, even when no cell is picked.
    if (Dialogs().ExecForm(dialog) != QDialog::Accepted) return;
    Selection.gridColumns = dialog.Columns();
    Selection.gridRows = dialog.Rows();
    const std::optional<TRect> cell = dialog.Cell();
    if (!cell) return;
    HandTool();
    SelectRectangle(*cell);
    // 1 pastes into the chosen cell and 2 copies it. Any other value only selects the cell.
    if (then == 1) mnuPasteSelectionClick();
    if (then == 2) mnuCopySelectionClick();
}

void TWebForm::mnuCopyImageClick() {
    if (doc.surface.Empty()) return;
    WaitCursor wait;
    if (!PutOnClipboard(doc.surface)) ShowError(QString::fromUtf8(kTooLargeForClipboard));
}

void TWebForm::mnuCopySelectionClick() {
    if (!Selection.current) return;
    WaitCursor wait;
    // Both a failed clipboard image and any exception are reported as too large.
    try {
        if (PutOnClipboard(CopySelectionPixels(doc.surface, *Selection.current))) return;
    } catch (const std::exception&) {
    }
    ShowError(QString::fromUtf8(kTooLargeForClipboard));
}

void TWebForm::mnuPasteImageClick() {
    // Refreshes the clipboard flag first, since it may not yet reflect the latest clipboard.
    ClipboardChanged();
    if (!clipboardHasBitmap_) return;
    if (!ConfirmDiscard()) return;
    std::optional<Bitmap> picture = ClipboardPicture();
    if (!picture) return;
    // The picture pasted over can come back with Undo.
    if (!BackUpForUndo()) return;
    HandTool();
    WaitCursor wait;
    doc.CloseLibraryImage();
    ShowImportedPicture(std::move(*picture));
    RefreshCommandState();
}

void TWebForm::mnuPasteSelectionClick() {
    if (!Selection.current) return;
    std::optional<Bitmap> picture = ClipboardPicture();
    if (!picture) return;
    // The target rectangle is copied before the operation begins and is captured by the lambda.
    const TRect into = *Selection.current;
    if (!BeginImageOperation()) return;
    RunOnSurface(QStringLiteral("Pasting..."),
                 [&](Bitmap& surface) { PasteIntoSelection(surface, *picture, into); });
    // The depth is read back from the surface even when the paste failed, since Ensure24 may
    // already have changed it.
    doc.state.ImageBitsPerPixel = int16_t(doc.surface.Depth());
    Sky95->update();
    RefreshCommandState();
}

void TWebForm::mnuEmptyClick() {
    QApplication::clipboard()->clear();
    ClipboardChanged();
}

void TWebForm::mnuCropClick() {
    if (!Selection.current) return;
    const TRect rect = *Selection.current;
    // Backed up first, so Undo restores the uncropped picture.
    if (!BackUpForUndo()) return;
    {
        WaitCursor wait;
        try {
            CropToRectangle(doc.surface, rect);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
    }
    doc.state.ImageWidth = doc.surface.Width();
    doc.state.ImageHeight = doc.surface.Height();
    HandTool();
    ImageChanged();
    RefreshCaption();
    // Recorded as a batch step only outside a running batch.
    if (!doc.state.BatchRunning) RecordBatchStep(CropLine(rect));
    // Fit to window is applied again, since the crop changed the picture size.
    if (doc.state.FitToWindow) mnuFitToWindowClick();
    RefreshCommandState();
}

} // namespace lumara
