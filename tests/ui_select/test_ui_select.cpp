// The Select tool, Mask, Grid, Crop and the clipboard commands in the main
// window: the same picture pixels at every zoom and in fit mode, Undo, the
// recorded CROP line, the questions asked and the refusals.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "codecs/imglib/ImgLib.h"
#include "document/Selection.h"
#include "document/ui/TPix.h"
#include "document/ui/TQuadDlg.h"
#include "processing/geometry/ui/TResizeForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace lumara;

namespace {

// Every pixel different, so a shifted or scaled copy cannot pass.
QImage Pattern(int w, int h) {
    // Red is x mod 256, green is y mod 256 and blue is (x / 256) * 16 + y / 256, each kept to its
    // low byte by qRgb; pixel (300, 10), for example, gets red 44, green 10 and blue 16.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return img;
}

// Rebuilds the document's bitmap as an RGB32 image one pixel at a time. PixelColor gives the
// colour in its low 24 bits, so 0xFF000000 is ORed in to match the opaque pixels QImage stores,
// and the result can be compared with Pattern output.
QImage SurfaceImage(const Bitmap& b) {
    QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            img.setPixel(x, y, 0xFF000000u | b.PixelColor(x, y));
    return img;
}

// Clipboard images can come back in another pixel format; converting to RGB32 puts both sides of a
// QCOMPARE in the format Pattern and SurfaceImage use.
QImage Rgb(const QImage& img) {
    return img.convertToFormat(QImage::Format_RGB32);
}

// Delivers one mouse event through sendEvent, so the widget's handler has run before this returns.
// button is the button that changed and buttons the set held after the event, which is why moves
// pass NoButton with LeftButton held, and the release holds nothing.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A left-button drag as the widget sees it: press at from, one move to the midpoint and one to to
// with the button held, then release at to.
void Drag(TPix* pix, QPoint from, QPoint to) {
    SendMouse(pix, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pix, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(pix, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(pix, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The picture pixels view pixels a..b (inclusive) show when w view pixels
// show W picture pixels.
std::pair<int, int> Shown(int a, int b, int w, int W) {
    // The left end is rounded down. The right end is one past the last picture pixel, rounded up
    // and capped at W, and uses 64-bit math so (hi + 1) * W cannot overflow int. Example: a = 17,
    // b = 201, w = 300, W = 1200 gives 17 * 1200 / 300 = 68 and (202 * 1200 + 299) / 300 = 808, so
    // {68, 808}. Swapping a and b gives the same pair.
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return {int(lo * W / w), int(std::min<int64_t>(W, ((hi + 1) * W + w - 1) / w))};
}

// One main window over its own document for a single test. Members are built in declaration order,
// so dialogs and doc exist before form is constructed with doc; opened pictures are written into
// dir, which is removed when the session ends.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};
    QTemporaryDir dir;

    // Sized, shown and activated here, so the view is on screen and activated before any picture
    // is opened.
    Session() {
        form.resize(700, 560);
        form.show();
        form.FormActivate();
    }
    void Open(const QImage& picture) {
        // Each call writes a fresh numbered PNG (p1.png, p2.png, ...) and queues its path as the
        // answer to the file question the Open command asks.
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(++files_));
        QVERIFY(picture.save(path));
        dialogs.fileAnswers.push_back({path});
        Run("mnuOpen");
        QVERIFY(doc.state.ImageLoaded);
    }
    // Finds the command by its action name, fails the test with that name when it is absent, and
    // triggers it; trigger runs the handler before returning.
    void Run(const char* id) {
        QAction* a = form.Action(QString::fromUtf8(id));
        QVERIFY2(a, id);
        a->trigger();
    }
    bool Enabled(const char* id) {
        // The refresh comes first, so the enabled flag reflects the current selection and
        // clipboard rather than an earlier refresh.
        form.RefreshCommandState();
        return form.Action(QString::fromUtf8(id))->isEnabled();
    }

  private:
    int files_ = 0;
};

QImage ClipboardImage() {
    return Rgb(QApplication::clipboard()->image());
}

} // namespace

class SelectTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test function and every data row; an image left on the clipboard by an
    // earlier test would enable the paste commands and change what is checked.
    void init() { QApplication::clipboard()->clear(); }

    // The rows cover a reduced, an exact and an enlarged zoom, plus fit mode at about ten picture
    // pixels per view pixel. The 100% row drags from bottom-right to top-left, so the ordering in
    // Shown is exercised as well.
    void selectCopyPasteCropAtEveryZoom_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("zoom"); // 0: fit to window
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("25%") << 1200 << 900 << 25 << QPoint(17, 11) << QPoint(201, 150);
        QTest::newRow("100%") << 300 << 200 << 100 << QPoint(181, 150) << QPoint(17, 11);
        QTest::newRow("300%") << 120 << 90 << 300 << QPoint(31, 29) << QPoint(250, 202);
        QTest::newRow("fit 1:10") << 6000 << 4500 << 0 << QPoint(266, 13) << QPoint(321, 288);
    }

    void selectCopyPasteCropAtEveryZoom() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, zoom);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Session s;
        const QImage picture = Pattern(width, height);
        s.Open(picture);
        // Zoom 0 means fit mode. The window is shrunk and its resize handled before fit is turned
        // on, so the fit is computed for a 640 x 480 window.
        if (zoom == 0) {
            s.form.resize(640, 480);
            QCoreApplication::processEvents();
            if (!s.doc.state.FitToWindow) s.Run("mnuFitToWindow");
            QVERIFY(s.doc.state.FitToWindow);
            // About one view pixel for ten picture pixels.
            QVERIFY(s.form.Sky95->DisplaySize().width() * 8 < width);
        } else {
            // Fit mode is toggled off so the fixed zoom written next applies, and Redisplay
            // redraws at that zoom.
            if (s.doc.state.FitToWindow) s.Run("mnuFitToWindow");
            s.doc.state.ZoomPercent = zoom;
            s.form.Redisplay();
        }
        // Read after the zoom has settled; Shown converts the drag positions using this view size
        // against the picture size.
        const QSize view = s.form.Sky95->DisplaySize();
        // The Select tool is chosen before the drag; with nothing selected yet, Crop must be
        // disabled.
        s.Run("mnuSelectMask");
        QVERIFY(!s.Enabled("mnuCrop"));
        Drag(s.form.Sky95, from, to);
        QVERIFY(s.form.Selection.current);
        const TRect sel = *s.form.Selection.current;
        // The expected rectangle has its left and top rounded down, and its right and bottom one
        // past the last covered picture pixel, as Shown computes them.
        const auto [left, right] = Shown(from.x(), to.x(), view.width(), width);
        const auto [top, bottom] = Shown(from.y(), to.y(), view.height(), height);
        QCOMPARE(sel, (TRect{left, top, right, bottom}));
        // The frame drawn covers exactly the dragged view pixels' picture pixels.
        const TRect drawn = SelectionToView(sel, s.form.CurrentViewScale());
        // Right is exclusive, so it must lie beyond the last dragged view pixel, while Left is at
        // or before the first.
        QVERIFY(drawn.Left <= std::min(from.x(), to.x()) &&
                drawn.Right > std::max(from.x(), to.x()));
        QVERIFY(s.Enabled("mnuCrop") && s.Enabled("mnuCopySelection"));
        // For a look at the frame as drawn: LUMARA_GRAB_DIR=/some/dir.
        if (const QString grabs = qEnvironmentVariable("LUMARA_GRAB_DIR"); !grabs.isEmpty())
            s.form.grab().save(grabs + QStringLiteral("/select-%1.png")
                                           .arg(QString::fromUtf8(QTest::currentDataTag())
                                                    .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                    .remove(QLatin1Char('%'))
                                                    .replace(QLatin1Char(':'), QLatin1Char('_'))));

        // TRect keeps an exclusive right and bottom, so its Width and Height give the QRect size
        // directly.
        const QRect want(sel.Left, sel.Top, sel.Width(), sel.Height());
        const QImage expected = picture.copy(want);
        // Recording is switched on so the Crop below can be checked for its recorded line, and
        // Copy for recording nothing.
        s.doc.state.BatchRecording = true;
        const bool fit = s.doc.state.FitToWindow;
        s.Run("mnuCopySelection");
        QCOMPARE(ClipboardImage(), expected);
        // Copy records nothing and keeps the view and the selection.
        QVERIFY(s.doc.RecordedBatch.empty());
        QCOMPARE(s.doc.state.FitToWindow, fit);
        QVERIFY(s.form.Selection.current);

        // Crop replaces the picture with the selected pixels, records one CROP line built from the
        // selection and leaves fit mode. Afterwards nothing is selected, so Crop is disabled
        // again.
        s.Run("mnuCrop");
        QCOMPARE(SurfaceImage(s.doc.surface), expected);
        QCOMPARE(s.doc.state.ImageWidth, sel.Width());
        QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{CropLine(sel)});
        QVERIFY(!s.doc.state.FitToWindow);
        QVERIFY(!s.Enabled("mnuCrop"));

        // Undo brings back the whole original picture.
        s.Run("mnuUndo");
        QCOMPARE(SurfaceImage(s.doc.surface), picture);
        // Cleared so Paste Image does not ask the discard question that a modified picture would
        // trigger; the clipboard still holds the copied selection.
        s.doc.state.ImageModified = false;
        s.Run("mnuPasteImage");
        QCOMPARE(SurfaceImage(s.doc.surface), expected);
        QCOMPARE(s.doc.state.ImageHeight, sel.Height());
        s.Run("mnuUndo");
        QCOMPARE(SurfaceImage(s.doc.surface), picture);
    }

    // A drag 3 pixels wide selects nothing, while a 40 x 30 drag does. Switching to the Hand tool
    // drops the selection and disables every command that needs one.
    void smallDragsAndTheHandToolLeaveNoSelection() {
        Session s;
        s.Open(Pattern(200, 150));
        s.Run("mnuSelectMask");
        Drag(s.form.Sky95, {10, 10}, {13, 40});
        QVERIFY(!s.form.Selection.current);
        QVERIFY(!s.Enabled("mnuCrop"));
        Drag(s.form.Sky95, {10, 10}, {50, 40});
        QVERIFY(s.form.Selection.current);
        QVERIFY(s.Enabled("mnuCrop") && s.Enabled("mnuCopySelection"));
        s.Run("mnuHandTool");
        QVERIFY(!s.form.Selection.current);
        QVERIFY(!s.Enabled("mnuCrop"));
        QVERIFY(!s.Enabled("mnuCopySelection"));
        QVERIFY(!s.Enabled("mnuPasteSelection"));
        // Without a selection the commands do nothing, even when called.
        s.form.mnuCropClick();
        // Both handlers are called directly, bypassing the disabled actions; the picture keeps its
        // 200-pixel width.
        s.form.mnuPasteSelectionClick();
        QCOMPARE(s.doc.surface.Width(), 200);
    }

    // Mask reuses the resize dialog under the title Adjust Selection, with its four fields
    // carrying left, top, width and height. The typed 150, 100, 10, 10 reach exactly the right
    // edge of the 160 x 120 picture, and the selection is checked to stay inside it.
    void maskProposesAndClampsTheTypedRectangle() {
        Session s;
        s.Open(Pattern(160, 120));
        QString title;
        std::array<QString, 4> proposed;
        // Set up before the command, so this callback fills in and confirms the dialog that
        // mnuMask opens.
        s.dialogs.Drive<TResizeForm>("TResizeForm", [&](TResizeForm& f) {
            title = f.windowTitle();
            proposed = {f.EditXScale->text(), f.EditYScale->text(), f.EditWidth->text(),
                        f.EditHeight->text()};
            f.EditXScale->setText(QStringLiteral("150"));
            f.EditYScale->setText(QStringLiteral("100"));
            f.EditWidth->setText(QStringLiteral("10"));
            f.EditHeight->setText(QStringLiteral("10"));
            f.OkClick();
        });
        s.Run("mnuMask");
        QCOMPARE(title, QStringLiteral("Adjust Selection"));
        // Nothing selected before: the whole picture, as many pixels as it has.
        QCOMPARE(proposed, (std::array<QString, 4>{"0", "0", "160", "120"}));
        QVERIFY(s.form.Selection.current);
        QVERIFY(s.form.Selection.current->Right <= 160);
        QVERIFY(s.form.Selection.current->Bottom <= 120);
        QVERIFY(s.Enabled("mnuCrop"));
        // Proposed again: what was selected, same width and height.
        s.dialogs.Drive<TResizeForm>("TResizeForm", [&](TResizeForm& f) {
            proposed = {f.EditXScale->text(), f.EditYScale->text(), f.EditWidth->text(),
                        f.EditHeight->text()};
            f.OkClick();
        });
        const TRect before = *s.form.Selection.current;
        s.Run("mnuMask");
        QCOMPARE(*s.form.Selection.current, before);
        QCOMPARE(proposed[2].toInt(), before.Width());
        // Crop then gives a picture of exactly the selection's size.
        s.Run("mnuCrop");
        QCOMPARE(s.doc.surface.Width(), before.Width());
        QCOMPARE(s.doc.surface.Height(), before.Height());
    }

    // A 3 x 2 grid on 1000 x 600 makes cells of 1000 / 3 = 333 by 600 / 2 = 300 pixels. Cell (2,
    // 1) starts at 666, 300 and its exclusive corner is 999, 600, which the caption and the copied
    // pixels confirm. The column count is kept for the next grid question.
    void gridSelectsCopiesAndPastesOneCell() {
        Session s;
        const QImage picture = Pattern(1000, 600);
        s.Open(picture);
        QString caption;
        s.dialogs.Drive<TQuadDlg>("TQuadDlg", [&](TQuadDlg& d) {
            d.SetGrid(3, 2);
            d.ChooseCell(2, 1);
            caption = d.windowTitle();
            d.accept();
        });
        s.Run("mnuCopyGrid");
        QCOMPARE(caption, QStringLiteral("Grid Select 333x300  Left=666  Top=300"));
        QCOMPARE(*s.form.Selection.current, (TRect{666, 300, 999, 600}));
        QCOMPARE(ClipboardImage(), picture.copy(666, 300, 333, 300));
        QCOMPARE(s.form.Selection.gridColumns, 3);

        // Paste › Grid into the top-left cell: the same 333 x 300 pixels.
        s.dialogs.Drive<TQuadDlg>("TQuadDlg", [&](TQuadDlg& d) {
            QCOMPARE(d.Columns(), 3); // remembered
            d.ChooseCell(0, 0);
            d.accept();
        });
        // Pasting into cell (0, 0) replaces only the top-left 333 x 300 block; the right two
        // columns' 667 x 600 pixels and the bottom-left cell stay as they were.
        s.Run("mnuPasteGrid");
        const QImage now = SurfaceImage(s.doc.surface);
        QCOMPARE(now.copy(0, 0, 333, 300), picture.copy(666, 300, 333, 300));
        QCOMPARE(now.copy(333, 0, 667, 600), picture.copy(333, 0, 667, 600));
        QCOMPARE(now.copy(0, 300, 333, 300), picture.copy(0, 300, 333, 300));
        s.Run("mnuUndo");
        QCOMPARE(SurfaceImage(s.doc.surface), picture);

        // Cancel changes nothing.
        s.dialogs.Drive<TQuadDlg>("TQuadDlg", [](TQuadDlg& d) {
            d.SetGrid(4, 4);
            d.reject();
        });
        // The rejected dialog leaves the remembered grid at 3 columns, although 4 x 4 was set in
        // it.
        s.Run("mnuGrid");
        QCOMPARE(s.form.Selection.gridColumns, 3);
    }

    // A 10 x 10 selection at the bottom-right corner and a 6 x 4 clipboard picture: only the
    // selection's top-left 6 x 4 pixels, x 90..95 and y 70..73, change. The pixels at (96, 73) and
    // (90, 74), just outside that block, keep the picture's colours.
    void pasteIntoASelectionLargerThanTheClipboardPicture() {
        Session s;
        const QImage picture = Pattern(100, 80);
        s.Open(picture);
        QImage small(6, 4, QImage::Format_RGB32);
        small.fill(qRgb(250, 10, 20));
        QApplication::clipboard()->setImage(small);
        s.form.SelectRectangle({90, 70, 100, 80});
        s.Run("mnuPasteSelection");
        const QImage now = SurfaceImage(s.doc.surface);
        QCOMPARE(now.pixel(90, 70), qRgb(250, 10, 20));
        QCOMPARE(now.pixel(95, 73), qRgb(250, 10, 20));
        QCOMPARE(now.pixel(96, 73), picture.pixel(96, 73));
        QCOMPARE(now.pixel(90, 74), picture.pixel(90, 74));
    }

    // With unsaved changes, Paste Image asks first. No keeps the picture; Yes replaces it with the
    // horizontally mirrored 20 x 10 clipboard image; Undo then brings back both the picture and
    // its modified flag.
    void pasteImageAsksAboutChangesAndCanBeUndone() {
        Session s;
        const QImage picture = Pattern(64, 48);
        s.Open(picture);
        s.doc.state.ImageModified = true;
        QImage other = Pattern(20, 10).mirrored(true, false);
        QApplication::clipboard()->setImage(other);
        s.dialogs.messageAnswers.push_back(BoxResult::No);
        s.Run("mnuPasteImage");
        QCOMPARE(s.dialogs.asked.size(), size_t(1));
        QCOMPARE(s.dialogs.asked[0].text,
                 QStringLiteral("You have unsaved changes.\nDiscard modified image?"));
        QCOMPARE(SurfaceImage(s.doc.surface), picture);
        s.dialogs.messageAnswers.push_back(BoxResult::Yes);
        s.Run("mnuPasteImage");
        QCOMPARE(SurfaceImage(s.doc.surface), Rgb(other));
        QVERIFY(s.Enabled("mnuUndo"));
        s.Run("mnuUndo");
        QCOMPARE(SurfaceImage(s.doc.surface), picture);
        QVERIFY(s.doc.state.ImageModified); // the changes are back, still unsaved
    }

    // The limit is lowered to 400 pixels, so a 30 x 30 = 900 pixel clipboard picture is refused
    // with a message naming its size; the picture stays unchanged and no Undo step is made.
    void pastedPicturesKeepToThePixelLimit() {
        Session s;
        const QImage picture = Pattern(64, 48);
        s.Open(picture);
        const uint64_t limit = ImgMaxImagePixels();
        ImgSetMaxImagePixels(400);
        QApplication::clipboard()->setImage(Pattern(30, 30));
        s.Run("mnuPasteImage");
        // Restored before any check, because a failing QCOMPARE returns from the test and would
        // leave the low limit in place for the tests after it.
        ImgSetMaxImagePixels(limit);
        QCOMPARE(s.dialogs.asked.size(), size_t(1));
        QVERIFY(s.dialogs.asked[0].text.contains(QStringLiteral("too large")));
        QVERIFY(s.dialogs.asked[0].text.contains(QStringLiteral("30x30")));
        QCOMPARE(SurfaceImage(s.doc.surface), picture);
        QVERIFY(!s.Enabled("mnuUndo"));
    }

    // The enabled state of Paste Image follows clipboard changes, and processEvents delivers the
    // clipboard's change notification. After Empty, and with only text on the clipboard, it stays
    // disabled.
    void pasteFollowsTheClipboard() {
        Session s;
        s.Open(Pattern(64, 48));
        QVERIFY(!s.form.Action(QStringLiteral("mnuPasteImage"))->isEnabled());
        QApplication::clipboard()->setImage(Pattern(8, 8));
        QCoreApplication::processEvents();
        // Without any menu opening or refresh of our own.
        QVERIFY(s.form.Action(QStringLiteral("mnuPasteImage"))->isEnabled());
        s.Run("mnuEmpty");
        QVERIFY(!s.form.Action(QStringLiteral("mnuPasteImage"))->isEnabled());
        QApplication::clipboard()->setText(QStringLiteral("words"));
        QCoreApplication::processEvents();
        QVERIFY(!s.form.Action(QStringLiteral("mnuPasteImage"))->isEnabled());
    }

    // Copy Image puts the whole 70 x 50 picture on the clipboard as image data.
    void copyImagePutsTheWholePictureOnTheClipboard() {
        Session s;
        const QImage picture = Pattern(70, 50);
        s.Open(picture);
        s.Run("mnuCopyImage");
        QCOMPARE(ClipboardImage(), picture);
        QVERIFY(QApplication::clipboard()->mimeData()->hasImage());
    }
};

// Expands to main, which builds the application and runs every private slot; the moc include
// supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(SelectTest)
#include "test_ui_select.moc"
