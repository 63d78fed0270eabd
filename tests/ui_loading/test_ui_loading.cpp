// Opening files in the main window: the Open command, several files, drops,
// the failure path, pages of multi-page files, Reload and the Options command.
#include "../support/MultiPageFiles.h"
#include "ScriptedDialogs.h"
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "document/FileTypes.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <tiffio.h>

using namespace lumara;

namespace {

// Builds a 24-bit bitmap of one colour. Each generated file has a known width and height, and for
// lossless formats a known pixel colour, so the tests can tell which file or page is on screen.
Bitmap picture(int w, int h, uint32_t color) {
    Bitmap b(w, h, 24);
    b.Fill(color);
    return b;
}

} // namespace

// Each slot builds a fresh Document and TWebForm. A local ScriptedDialogs gets its answers queued
// in fileAnswers or messageAnswers and records what was asked in fileRequests and asked. The input
// files come from initTestCase and sit in dir_.
class LoadingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void openDialogShowsThePicture();
    void openDialogOffersTheTypesInOrder();
    void severalFilesGoToTheBrowsingList();
    void dropOfFiveFiles();
    void corruptFileGivesTheBlankImageAndSaysWhy();
    void unsavedChangesQuestionCanStopTheOpen();
    void pagesOfADcxWrapAround();
    void pagesOfATiffWrapAround();
    void jpegShowsLoadedTime();
    void reloadReadsTheFileAgain();
    void optionsCommandOpensTheDialog();
    void textFileBecomesAnUntitledPicture_data();
    void textFileBecomesAnUntitledPicture();

  private:
    // file() joins a name onto the temporary directory for Qt calls. path() gives the same path as
    // std::string for WriteImageFile, std::ofstream and libtiff.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    std::string path(const QString& name) const { return file(name).toStdString(); }
    // The directory lives as long as the test object, so the files made in initTestCase last
    // through every slot and are deleted with it.
    QTemporaryDir dir_;
};

// Qt Test runs this once before any other slot. Every file the slots open is written here, apart
// from changing.png and the text files.
void LoadingTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Points the runtime directory at the temporary directory for the rest of the process.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    WriteImageFile(picture(40, 30, 0x336699), path("blue.png"), stPng);
    WriteImageFile(picture(20, 10, 0xFF0000), path("red.bmp"), stBmp);
    // Widths run 8 to 12 and red runs 0, 50, …, 200. Each dropped or listed file therefore has its
    // own width, and d0 is the only one 8 pixels wide.
    for (int i = 0; i < 5; ++i)
        WriteImageFile(picture(8 + i, 8, MakeColor(i * 50, 0, 0)),
                       path(QStringLiteral("d%1.tga").arg(i)), stTga);
    // Starts with the BMP signature "BM" but has no valid header after it, so loading fails past
    // the type check.
    std::ofstream(path("corrupt.bmp"), std::ios::binary) << "BM this is not a bitmap at all";
    // JPEG is lossy, so jpegShowsLoadedTime compares this colour with a tolerance instead of
    // exactly.
    WriteImageFile(picture(64, 48, 0x80C040), path("photo.jpg"), stJpegColor);

    // A DCX of three PCX pages 4, 5 and 6 pixels wide.
    const std::string dcx = testing_support::MakeDcx(
        {picture(4, 3, 0x000000), picture(5, 3, 0x003C00), picture(6, 3, 0x007800)});
    // Written in binary mode so no byte of the DCX data is translated.
    std::ofstream(path("three.dcx"), std::ios::binary) << dcx;

    // A TIFF of three 8-bit gray pages 5, 6 and 7 pixels wide, LZW-compressed.
    TIFF* tif = TIFFOpen(path("three.tif").c_str(), "w");
    // TIFFOpen returns null when the file cannot be created. QVERIFY then ends initTestCase before
    // any field is set on a null handle.
    QVERIFY(tif);
    for (int i = 0; i < 3; ++i) {
        // Pages are 5, 6 and 7 pixels wide and 2 rows high, so the surface width alone tells which
        // page is shown.
        const int w = 5 + i, h = 2;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // FILETYPE_PAGE together with PAGENUMBER (i of 3) marks each directory as one page of a
        // three-page document.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, i, 3);
        // Every pixel of page i is 40*(i+1): 40, 80 and 120. The last page is therefore gray 120,
        // which pagesOfATiffWrapAround checks.
        std::vector<uint8_t> row(size_t(w), uint8_t(40 * (i + 1)));
        for (int y = 0; y < h; ++y)
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        // Ends the current page's directory so the next loop pass starts a new page.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the last directory; without it the file could be incomplete when the slots
    // read it.
    TIFFClose(tif);
}

// A single file answered to the Open command must load fully, leave the image unmodified, enable
// Reload and add one History entry. The Open command must also ask for multiple selection.
void LoadingTest::openDialogShowsThePicture() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file(QStringLiteral("blue.png"))});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    // Every slot activates the form before sending commands; dropOfFiveFiles shows that drops
    // before the first activation are ignored.
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), file(QStringLiteral("blue.png")));
    QCOMPARE(doc.state.ImageWidth, 40);
    // (39, 29) is the last pixel of the 40x30 image, so the whole picture was read, not just its
    // first rows.
    QCOMPARE(doc.surface.PixelColor(39, 29), 0x336699u);
    QVERIFY(doc.state.ImageLoaded);
    QVERIFY(!doc.state.ImageModified);
    QVERIFY(form.Action(QStringLiteral("mnuReload"))->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Lumara 5.7 - blue.png"));
    // True colour on a true-colour screen with Fast Refresh and Auto Reduce: display-ready.
    QCOMPARE(form.StatusPanel[2]->text(), QStringLiteral("40x30(24) ddb"));
    QCOMPARE(form.History.Count(), 1);
    // An empty asked list means no message box came up during a successful open.
    QVERIFY(dialogs.asked.empty());
    QCOMPARE(dialogs.fileRequests.size(), size_t(1));
    QVERIFY(dialogs.fileRequests[0].multiple);
}

void LoadingTest::openDialogOffersTheTypesInOrder() {
    // The entries themselves are the file-type table's (its own test checks
    // them); the Open command must hand that filter to the dialog.
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(int(dialogs.fileRequests.size()), 1);
    QCOMPARE(dialogs.fileRequests[0].filter, QString::fromStdString(OpenDialogFilterText()));
    QVERIFY(dialogs.fileRequests[0].filter.startsWith(QStringLiteral("All validated formats (")));
    QVERIFY(dialogs.fileRequests[0].multiple);
}

// With three files chosen, the first is opened and all three enter History newest first: d2, d1,
// d0. The selected index 2 is d0, the file on screen.
void LoadingTest::severalFilesGoToTheBrowsingList() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file("d0.tga"), file("d1.tga"), file("d2.tga")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), file("d0.tga"));
    const auto& items = form.History.Items();
    QCOMPARE(items.size(), size_t(3));
    QCOMPARE(QString::fromStdString(items[0]), file("d2.tga"));
    QCOMPARE(QString::fromStdString(items[1]), file("d1.tga"));
    QCOMPARE(QString::fromStdString(items[2]), file("d0.tga"));
    QCOMPARE(form.History.Selected(), 2);
}

void LoadingTest::dropOfFiveFiles() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    QStringList five;
    for (int i = 0; i < 5; ++i)
        five << file(QStringLiteral("d%1.tga").arg(i));
    form.DropFiles(five); // before the first activation: ignored
    QCOMPARE(form.History.Count(), 0);
    form.FormActivate();
    form.DropFiles(five);
    // The first dropped file is shown; width 8 confirms d0 was really loaded.
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), five[0]);
    QCOMPARE(doc.state.ImageWidth, 8);
    const auto& items = form.History.Items();
    QCOMPARE(items.size(), size_t(5));
    QCOMPARE(QString::fromStdString(items[0]), five[4]); // the fifth first
    QCOMPARE(QString::fromStdString(items[3]), five[1]);
    QCOMPARE(QString::fromStdString(items[4]), five[0]);
}

// A file that fails to load leaves an "Untitled" blank image 16 pixels wide. It also brings
// exactly one error box whose text starts with the full path and ": ".
void LoadingTest::corruptFileGivesTheBlankImageAndSaysWhy() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file("corrupt.bmp")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QCOMPARE(doc.surface.Width(), 16);
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Error);
    // QVERIFY2 prints the box text on failure, so the reason the loader gave can be read from the
    // log.
    QVERIFY2(dialogs.asked[0].text.startsWith(file("corrupt.bmp") + ": "),
             qPrintable(dialogs.asked[0].text));
}

// Setting ImageModified by hand makes Open ask about unsaved changes. The queued No must stop
// before the file dialog and keep the modified flag.
void LoadingTest::unsavedChangesQuestionCanStopTheOpen() {
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(BoxResult::No);
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    doc.state.ImageModified = true;
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].text,
             QStringLiteral("You have unsaved changes.\nDiscard modified image?"));
    QVERIFY(dialogs.fileRequests.empty()); // no dialog after No
    QVERIFY(doc.state.ImageModified);
}

// Page widths 4, 5 and 6 identify the page. Last shows width 6, Next from the last page wraps to
// width 4, and Previous from the first wraps back to 6.
void LoadingTest::pagesOfADcxWrapAround() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file("three.dcx")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(doc.state.PageCount, 3);
    QCOMPARE(doc.surface.Width(), 4);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Page 1 of 3"));
    QVERIFY(form.Action(QStringLiteral("mnuNextPage"))->isEnabled());
    QCOMPARE(form.Action(QStringLiteral("mnuNextPage"))->shortcut(),
             QKeySequence(Qt::ALT | Qt::Key_PageDown));
    // PageCommand is called directly, not through the menu action, so only the paging logic is
    // exercised here.
    form.PageCommand(TWebForm::PageMove::Last);
    QCOMPARE(doc.surface.Width(), 6);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Page 3 of 3"));
    form.PageCommand(TWebForm::PageMove::Next); // wraps to the first
    QCOMPARE(doc.surface.Width(), 4);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Page 1 of 3"));
    form.PageCommand(TWebForm::PageMove::Previous); // wraps to the last
    QCOMPARE(doc.surface.Width(), 6);
    form.PageCommand(TWebForm::PageMove::First);
    QCOMPARE(doc.surface.Width(), 4);
    QVERIFY(dialogs.asked.empty());
}

// Same wrap-around for TIFF. Previous from page 1 lands on page 3, which is 7 wide and gray 120 as
// written in initTestCase.
void LoadingTest::pagesOfATiffWrapAround() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file("three.tif")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    // The failure message shows the first box text when one was unexpectedly shown.
    QVERIFY2(dialogs.asked.empty(), dialogs.asked.empty() ? "" : qPrintable(dialogs.asked[0].text));
    QCOMPARE(doc.state.PageCount, 3);
    QCOMPARE(doc.surface.Width(), 5);
    form.PageCommand(TWebForm::PageMove::Previous);
    QCOMPARE(doc.surface.Width(), 7);
    QCOMPARE(doc.surface.PixelColor(0, 0), MakeColor(120, 120, 120));
    form.PageCommand(TWebForm::PageMove::Next);
    QCOMPARE(doc.surface.Width(), 5);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Page 1 of 3"));
}

// Load time varies between runs, so only the "Loaded " prefix and the trailing "s" of status panel
// 0 are checked. The colour is allowed a difference below 6 per channel because of JPEG loss.
void LoadingTest::jpegShowsLoadedTime() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file("photo.jpg")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(doc.state.ImageWidth, 64);
    QVERIFY2(form.StatusPanel[0]->text().startsWith(QStringLiteral("Loaded ")),
             qPrintable(form.StatusPanel[0]->text()));
    QVERIFY(form.StatusPanel[0]->text().endsWith(QLatin1Char('s')));
    const uint32_t c = doc.surface.PixelColor(10, 10);
    QVERIFY(std::abs(RedOf(c) - 0x80) < 6 && std::abs(GreenOf(c) - 0xC0) < 6 &&
            std::abs(BlueOf(c) - 0x40) < 6);
}

// The file is rewritten between Open and Reload with a new width (12) and colour (blue). Seeing
// both proves Reload read the disk again, and History still holds only one entry for the path.
void LoadingTest::reloadReadsTheFileAgain() {
    ScriptedDialogs dialogs;
    WriteImageFile(picture(10, 10, 0x00FF00), path("changing.png"), stPng);
    dialogs.fileAnswers.push_back({file("changing.png")});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QCOMPARE(doc.surface.PixelColor(0, 0), 0x00FF00u);
    WriteImageFile(picture(12, 10, 0x0000FF), path("changing.png"), stPng);
    form.Action(QStringLiteral("mnuReload"))->trigger();
    QCOMPARE(doc.surface.Width(), 12);
    QCOMPARE(doc.surface.PixelColor(0, 0), 0x0000FFu);
    QCOMPARE(form.History.Count(), 1); // the same file is not listed twice
}

// The Options dialog is modal, so trigger() does not return until it closes. The zero-delay timer
// runs inside the dialog's event loop, reads its title and rejects it. If no modal dialog shows,
// title stays empty and the compare fails.
void LoadingTest::optionsCommandOpensTheDialog() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    QCOMPARE(form.Action(QStringLiteral("mnuOptions"))->shortcut(),
             QKeySequence(Qt::ALT | Qt::Key_O));
    QString title;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    form.Action(QStringLiteral("mnuOptions"))->trigger();
    QCOMPARE(title, QStringLiteral("Options"));
}

// Two rows feed the same test: plain text and a minimal RTF document.
void LoadingTest::textFileBecomesAnUntitledPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("txt") << "notes.txt" << QByteArray("Hello Lumara\nSecond line\n");
    QTest::newRow("rtf") << "letter.rtf"
                         << QByteArray(
                                "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}");
}

// The text is written out, then opened through the menu. The form is shown and exposed first,
// unlike the other slots.
void LoadingTest::textFileBecomesAnUntitledPicture() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.push_back({file(name)});
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.resize(500, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.FormActivate();
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    QVERIFY(dialogs.asked.empty());
    // The result is a 24-bit untitled picture with no file behind it, so Reload is disabled and
    // the image counts as unmodified.
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QCOMPARE(doc.state.ImageBitsPerPixel, 24);
    QCOMPARE(doc.surface.Depth(), 24);
    QVERIFY(doc.surface.Width() > 100);
    QVERIFY(!form.Action(QStringLiteral("mnuReload"))->isEnabled());
    QVERIFY(!doc.state.ImageModified);
    // White paper with dark text on it.
    QCOMPARE(doc.surface.PixelColor(doc.surface.Width() - 2, doc.surface.Height() - 2), 0xFFFFFFu);
    // Counts pixels whose red is below 100 in the top-left area of up to 30 rows by 120 columns.
    // More than 20 such pixels is taken as drawn text.
    int dark = 0;
    for (int y = 0; y < 30 && y < doc.surface.Height(); ++y)
        for (int x = 0; x < 120; ++x)
            if (RedOf(doc.surface.PixelColor(x, y)) < 100) ++dark;
    QVERIFY(dark > 20);
}

// The LumaraApplication must exist before any widget is created. qExec then runs initTestCase and
// the slots in declaration order.
int main(int argc, char** argv) {
    LumaraApplication app(argc, argv);
    LoadingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_loading.moc"
