// Saving from the window: File > Save As with its type list, questions and
// settings form, the batch SAVE line's Save As, and the JPEG Compression
// Wizard, answered through the scripted dialogs.
#include "ScriptedDialogs.h"
#include "app/settings/SettingsStore.h"
#include "app/ui/TWebForm.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Stream.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "document/ui/SaveCommands.h"
#include "document/ui/TJpegWizardForm.h"
#include "document/ui/TSaveOptionsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace lumara;

namespace {

// Builds a 24-bit picture whose channels all vary, with red rising across the row, green rising
// down the column and blue cycling through 100..149. For example, at w=120 and x=60, red is
// 60*255/120 = 127 after integer division. Any other depth comes from SetDepth after filling, so
// the writes below always see three bytes per pixel.
Bitmap Sample(int w, int h, int depth = 24) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(100 + (x + y) % 50);
        }
    // The conversion runs only after the pattern is written; the bilevel test relies on this to
    // get a 1-bit picture with Sample(64, 40, 1).
    if (depth != 24) b.SetDepth(depth);
    return b;
}

// What a fresh document reads from path: empty when it cannot be read.
Bitmap ReadBack(const QString& path) {
    // A separate Document and loader read the file, so nothing from the Session under test can
    // colour the result.
    Document doc;
    TLoader loader(doc);
    doc.state.CurrentFile = path.toStdString();
    LoadSettings settings;
    // Both settings are turned off here; the fit-mode test expects the full 3200 by 2400 size back
    // from this reader, not a reduced one.
    settings.AutoReduce = false;
    settings.FastRefresh = false;
    // Only a prImage type answer followed by a successful Decode yields the surface. Callers
    // compare Width() on the result, so a missing or unreadable file fails those checks.
    if (loader.OpenByType(settings) != prImage || !loader.Decode(settings)) return {};
    return doc.surface;
}

// One window driven only through scripted dialogs. Answers must be queued before the action that
// opens the dialog is triggered. Members are built in declaration order, so doc exists before form
// takes it.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    // The window is activated before any file is opened, as in a real start.
    Session() { form.FormActivate(); }
    explicit Session(const QString& path) : Session() { Open(path); }
    void Open(const QString& path) {
        // The file answer is queued first; mnuOpen then takes it from the scripted file dialog.
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
    }
    // The settings form of JPEG and PNG saves: OK, or Cancel.
    void AnswerOptions(bool ok, int quality = 0, bool progressive = false) {
        // A quality of 0 leaves the scroll bar where the form put it. The progressive box is
        // always set, so the default unchecks it.
        dialogs.Drive<TSaveOptionsForm>("TSaveOptionsForm",
                                        [ok, quality, progressive](TSaveOptionsForm& f) {
                                            if (quality) f.JPEGscroll->setValue(quality);
                                            f.CheckPJpeg->setChecked(progressive);
                                            if (ok)
                                                f.BtnOK->click();
                                            else
                                                f.BtnCancel->click();
                                        });
    }
    // The type label goes in as given; some rows pass only the start of a label, such as "TIF
    // (Uncompressed".
    void SaveAs(const QString& typeLabel, const QString& path) {
        dialogs.filterAnswers.push_back(typeLabel);
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuSaveV"))->trigger();
    }
    // Checks every message recorded so far, not just the last, and matches only the start of the
    // text.
    bool Asked(const QString& start) const {
        for (const auto& a : dialogs.asked)
            if (a.text.startsWith(start)) return true;
        return false;
    }
};

// Returns an empty array when the file cannot be opened, so comparing before and after bytes
// catches any rewrite or removal.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QTest runs the private slots in declaration order after initTestCase. All slots share dir_ and
// the two files written there at start.
class SavingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void commandsAndKeys();
    void saveAsWritesTheChosenType_data();
    void saveAsWritesTheChosenType();
    void bilevelPictureOffersFaxTypes();
    void replacingAFileAsksFirst();
    void replacingTheSourceAsks_data();
    void replacingTheSourceAsks();
    void failedSaveKeepsTheDocumentAndSaysWhy();
    void cancelledSettingsWriteNothing();
    void modernTypesAskForTheirQuality();
    void fitModeSavesTheFullSizePicture();
    void batchSaveWritesBesideTheSourceWithoutADialog();
    void wizardTestsSavesAndLeavesThePicture();

  private:
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // Removed with its contents when the test object is destroyed, so files written by one run do
    // not reach the next.
    QTemporaryDir dir_;
};

void SavingTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Both XDG variables point into the temporary folder, so anything that follows them during the
    // run stays there.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toUtf8());
    // sample.png is 120 by 90 and photo.jpg is 320 by 240. Later slots check these widths, and the
    // wizard works out its ratio from 320*240*3.
    WriteImageFile(Sample(120, 90), file("sample.png").toStdString(), stPng);
    WriteImageFile(Sample(320, 240), file("photo.jpg").toStdString(), stJpegColor);
}

void SavingTest::commandsAndKeys() {
    Session s;
    QAction* save = s.form.Action(QStringLiteral("mnuSaveV"));
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("&Save &As"));
    // Save As carries both Ctrl+S and Ctrl+Shift+S.
    QVERIFY(save->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_S)));
    QVERIFY(save->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    QVERIFY(s.form.Action(QStringLiteral("btn2_Save")));
    QAction* compress = s.form.Action(QStringLiteral("mnuCompress1"));
    QVERIFY(compress);
    QVERIFY(compress->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_J)));
    // The wizard command sits under the Tools menu's JPEG entry, as the commands table records it.
    QCOMPARE(s.form.commands.Find(QStringLiteral("mnuCompress1"))->menu,
             QStringLiteral("mnuTools/mnuSaveJpeg"));
}

// Each row gives the type label picked, the name typed, the name that must appear and the depth
// read back. "b" gains ".pcx", and "h.png" saved as TIF becomes "h.png.tif".
void SavingTest::saveAsWritesTheChosenType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("depth");
    QTest::newRow("bmp") << "BMP"
                         << "a.bmp"
                         << "a.bmp" << 24;
    QTest::newRow("extension added") << "PCX"
                                     << "b"
                                     << "b.pcx" << 24;
    QTest::newRow("png") << "PNG"
                         << "c.png"
                         << "c.png" << 24;
    QTest::newRow("gray jpeg") << "JPG (JPEG 8-bit gray)"
                               << "d.jpg"
                               << "d.jpg" << 8;
    QTest::newRow("colour jpeg") << "JPG (JPEG 24-bit color)"
                                 << "e.jpeg"
                                 << "e.jpeg" << 24;
    QTest::newRow("tga") << "TGA"
                         << "f.tga"
                         << "f.tga" << 24;
    QTest::newRow("deflate tiff") << "TIF (Deflated TIFF)"
                                  << "g.tif"
                                  << "g.tif" << 24;
    QTest::newRow("wrong extension") << "TIF (Uncompressed"
                                     << "h.png"
                                     << "h.png.tif" << 24;
}

void SavingTest::saveAsWritesTheChosenType() {
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(int, depth);
    Session s(file("sample.png"));
    s.doc.state.ImageModified = true;
    const Bitmap before = s.doc.surface;
    // A JPEG or PNG row shows the settings form; this answers it with OK at the form's own
    // quality.
    s.AnswerOptions(true);
    s.SaveAs(type, file(name));
    const FileDialogRequest& asked = s.dialogs.fileRequests.back();
    QCOMPARE(asked.caption, QStringLiteral("Save Image As"));
    // A 24-bit picture is offered 12 types. The bilevel test expects 15, three more.
    QCOMPARE(asked.filter.split(QStringLiteral(";;")).size(), 12);
    // The proposed folder ends in the source name without its extension.
    QVERIFY(asked.directory.endsWith(QStringLiteral("/sample")));
    const Bitmap back = ReadBack(file(written));
    QCOMPARE(back.Width(), 120);
    QCOMPARE(back.Depth(), depth);
    QCOMPARE(QString::fromStdString(s.doc.state.CurrentFile), file(written));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(s.form.windowTitle().endsWith(written));
    // The gray JPEG row writes depth 8, but the open picture keeps its own pixels.
    QVERIFY(s.doc.surface.SamePixels(before));
    // The next Save As proposes the type chosen now.
    s.SaveAs(QStringLiteral("no such type"), QString());
    QVERIFY(s.dialogs.fileRequests.back().selectedFilter.startsWith(type));
}

void SavingTest::bilevelPictureOffersFaxTypes() {
    WriteImageFile(Sample(64, 40, 1), file("scan.bmp").toStdString(), stBmp);
    Session s(file("scan.bmp"));
    QCOMPARE(s.doc.surface.Depth(), 1);
    s.SaveAs(QStringLiteral("TIF (Fax-Group4"), file("scan-g4.tif"));
    QCOMPARE(s.dialogs.fileRequests.back().filter.split(QStringLiteral(";;")).size(), 15);
    const Bitmap back = ReadBack(file("scan-g4.tif"));
    QCOMPARE(back.Depth(), 1);
    QVERIFY(back.Width() == 64 && back.Height() == 40);
    // Compares all 64*40 = 2560 pixels, so the Group 4 file must give back exactly what was saved.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            QCOMPARE(back.PixelColor(x, y), s.doc.surface.PixelColor(x, y));
}

void SavingTest::replacingAFileAsksFirst() {
    WriteImageFile(Sample(10, 10), file("taken.bmp").toStdString(), stBmp);
    const QByteArray before = Bytes(file("taken.bmp"));
    Session s(file("sample.png"));
    // Queued before Save As; the replace question takes this No, so the file and the current name
    // stay unchanged.
    s.dialogs.messageAnswers.push_back(BoxResult::No);
    s.SaveAs(QStringLiteral("BMP"), file("taken.bmp"));
    // The question names the file alone, not its folder.
    QVERIFY(s.Asked(QStringLiteral("taken.bmp already exists.\nDo you want to replace it?")));
    QCOMPARE(Bytes(file("taken.bmp")), before);
    QCOMPARE(QString::fromStdString(s.doc.state.CurrentFile), file("sample.png"));
    s.dialogs.messageAnswers.push_back(BoxResult::Yes);
    s.SaveAs(QStringLiteral("BMP"), file("taken.bmp"));
    QCOMPARE(ReadBack(file("taken.bmp")).Width(), 120);
}

void SavingTest::replacingTheSourceAsks_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("lossy");
    QTest::newRow("jpeg over its jpeg") << "JPG (JPEG 24-bit color)"
                                        << "photo.jpg"
                                        << "mine.jpg" << true;
    QTest::newRow("png over its png") << "PNG"
                                      << "sample.png"
                                      << "mine.png" << false;
}

// The source is copied to mine.* first, so that sample.png and photo.jpg stay intact for the other
// slots. QFile::copy does not overwrite, which is why the old copy is removed at the line above.
void SavingTest::replacingTheSourceAsks() {
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(bool, lossy);
    QFile::remove(file(name));
    QVERIFY(QFile::copy(file(from), file(name)));
    const QByteArray before = Bytes(file(name));
    Session s(file(name));
    // Painted green so that any write would change the bytes on disk.
    s.doc.surface.Fill(0x00FF00);
    s.AnswerOptions(true, 95);
    s.SaveAs(type, file(name)); // answered No by default
    // Exactly one question appears: the source warning, not a second "already exists" box.
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    const QString question = s.dialogs.asked.back().text;
    QVERIFY(question.startsWith(name + QStringLiteral(" is the file this picture came from.")));
    // Only the JPEG row mentions lost detail; the PNG question must not.
    QCOMPARE(question.contains(QStringLiteral("loses some detail")), lossy);
    QCOMPARE(Bytes(file(name)), before);
    s.dialogs.messageAnswers.push_back(BoxResult::Yes);
    s.SaveAs(type, file(name));
    QVERIFY(Bytes(file(name)) != before);
}

void SavingTest::failedSaveKeepsTheDocumentAndSaysWhy() {
    Session s(file("sample.png"));
    s.doc.state.ImageModified = true;
    // The folder does not exist, so the write fails at the system level.
    const QString target = file("no-such-folder/x.bmp");
    s.SaveAs(QStringLiteral("BMP"), target);
    QVERIFY(!s.dialogs.asked.empty());
    const auto& box = s.dialogs.asked.back();
    QCOMPARE(box.kind, BoxKind::Error);
    // The error box starts with a fixed heading and then holds the target path and the system's
    // reason.
    QVERIFY(box.text.startsWith(QStringLiteral("Save failed.\n\n")));
    QVERIFY(box.text.contains(target));
    QVERIFY(box.text.contains(QStringLiteral("No such file or directory")));
    QCOMPARE(QString::fromStdString(s.doc.state.CurrentFile), file("sample.png"));
    // A failed save leaves both the file name and the modified flag as they were.
    QVERIFY(s.doc.state.ImageModified);
}

void SavingTest::cancelledSettingsWriteNothing() {
    Session s(file("sample.png"));
    s.AnswerOptions(false);
    s.SaveAs(QStringLiteral("JPG (JPEG 24-bit color)"), file("cancelled.jpg"));
    QVERIFY(!QFile::exists(file("cancelled.jpg")));
    // The options form was the last one shown, so the Cancel came from it and not from the file
    // dialog.
    QVERIFY(s.dialogs.formsShown.back() == QStringLiteral("TSaveOptionsForm"));
    // The quality and progressive choice reach the file.
    s.AnswerOptions(true, 90, true);
    s.SaveAs(QStringLiteral("JPG (JPEG 24-bit color)"), file("progressive.jpg"));
    TJPEGImage jpeg;
    // The file's own header is read back, so the progressive tick must reach the encoder.
    jpeg.LoadFromFile(file("progressive.jpg").toStdString());
    QVERIFY(jpeg.IsProgressive());
}

// AVIF, JPEG XL and WebP ask for the compression value alone; it reaches the
// file (a lower value writes a smaller one), and Cancel writes nothing.
void SavingTest::modernTypesAskForTheirQuality() {
    // Each entry pairs a type label with the title its settings form must show and the extension
    // to write.
    const struct {
        const char* label;
        const char* title;
        const char* extension;
    } types[] = {{"AVIF (AV1 Image)", "AVIF settings", "avif"},
                 {"JXL (JPEG XL)", "JPEG XL settings", "jxl"},
                 {"WebP (Web Picture)", "WebP settings", "webp"}};
    Session s(file("sample.png"));
    for (const auto& t : types) {
        const QString ext = QString::fromLatin1(t.extension);
        QString title;
        // Starts true, and title starts empty, so a form that never appears fails the checks
        // below.
        bool progressiveShown = true;
        const auto answer = [&](bool ok, int quality) {
            s.dialogs.Drive<TSaveOptionsForm>("TSaveOptionsForm",
                                              [&, ok, quality](TSaveOptionsForm& f) {
                                                  title = f.windowTitle();
                                                  progressiveShown = !f.CheckPJpeg->isHidden();
                                                  f.JPEGscroll->setValue(quality);
                                                  (ok ? f.BtnOK : f.BtnCancel)->click();
                                              });
        };
        answer(false, 50);
        s.SaveAs(QString::fromLatin1(t.label), file("cancelled." + ext));
        QVERIFY(!QFile::exists(file("cancelled." + ext)));
        QCOMPARE(title, QString::fromLatin1(t.title));
        QVERIFY(!progressiveShown);
        answer(true, 10);
        s.SaveAs(QString::fromLatin1(t.label), file("low." + ext));
        answer(true, 95);
        s.SaveAs(QString::fromLatin1(t.label), file("high." + ext));
        // Quality 10 must give a smaller file than 95; the message names the type that failed.
        QVERIFY2(QFileInfo(file("low." + ext)).size() < QFileInfo(file("high." + ext)).size(),
                 t.extension);
        QCOMPARE(ReadBack(file("high." + ext)).Width(), s.doc.surface.Width());
    }
}

void SavingTest::fitModeSavesTheFullSizePicture() {
    WriteImageFile(Sample(3200, 2400), file("large.jpg").toStdString(), stJpegColor);
    Session s;
    s.form.resize(400, 300);
    // Triggered only when the state says fit mode is off, so an already-on mode is not run again.
    if (!s.doc.state.FitToWindow) s.form.Action(QStringLiteral("mnuFitToWindow"))->trigger();
    s.Open(file("large.jpg"));
    // Without a reduced decode the surface is already full size and the test would prove nothing.
    if (!s.doc.state.ReducedDecode) QSKIP("the window did not decode the JPEG at a reduced size");
    QVERIFY(s.doc.surface.Width() < 3200);
    s.AnswerOptions(true);
    s.SaveAs(QStringLiteral("PNG"), file("large-full.png"));
    const Bitmap back = ReadBack(file("large-full.png"));
    // The saved file has the image's full size even though the window held a smaller surface.
    QCOMPARE(back.Width(), 3200);
    QCOMPARE(back.Height(), 2400);
}

void SavingTest::batchSaveWritesBesideTheSourceWithoutADialog() {
    QTemporaryDir elsewhere;
    Session s(file("sample.png"));
    // SaveDir points to another folder; the saves below must still land beside the source.
    s.form.options.SaveDir = elsewhere.path().toStdString();
    // The first SAVE asks; BMP chosen.
    s.dialogs.filterAnswers.push_back(QStringLiteral("BMP"));
    s.dialogs.fileAnswers.push_back({file("first.bmp")});
    QVERIFY(s.form.saveCommands->BatchSave("_ac"));
    // The first save proposes the source name plus the suffix, and BatchSaveMark records that the
    // question was asked.
    QVERIFY(s.dialogs.fileRequests.back().directory.endsWith(QStringLiteral("/sample_ac")));
    QVERIFY(s.form.saveCommands->BatchSaveMark);
    // Later ones with a suffix write beside the source without a dialog.
    s.Open(file("sample.png"));
    const size_t dialogs = s.dialogs.fileRequests.size();
    QVERIFY(s.form.saveCommands->BatchSave("_g"));
    // The number of file requests stays the same: the second save reuses BMP and writes
    // sample_g.bmp directly.
    QCOMPARE(s.dialogs.fileRequests.size(), dialogs);
    QVERIFY(QFile::exists(file("sample_g.bmp")));
    // A suffix that leaves the folder is refused.
    s.Open(file("sample.png"));
    QVERIFY(!s.form.saveCommands->BatchSave("/../escape"));
    QVERIFY(s.Asked(QStringLiteral("SAVE: the suffix may not name a folder")));
    // ".." is refused too, without a folder separator.
    QVERIFY(!s.form.saveCommands->BatchSave(".."));
    // Never over the source: a script does not replace the file it works on.
    WriteImageFile(Sample(30, 20), file("pic.bmp").toStdString(), stBmp);
    const QByteArray before = Bytes(file("pic.bmp"));
    s.Open(file("pic.bmp"));
    s.doc.surface.Fill(0xFF0000);
    // ".bmp" would name pic.bmp itself, so the save is refused and the red fill never reaches the
    // file.
    QVERIFY(!s.form.saveCommands->BatchSave(".bmp"));
    QVERIFY(s.Asked(QStringLiteral("SAVE: pic.bmp is the file this picture came from")));
    QCOMPARE(Bytes(file("pic.bmp")), before);
}

void SavingTest::wizardTestsSavesAndLeavesThePicture() {
    Session s(file("photo.jpg"));
    const Bitmap before = s.doc.surface;
    const bool modified = s.doc.state.ImageModified;
    QByteArray tested;
    QString sizeText, ratioText;
    bool enabledBeforeTest = true;
    // Answered "wizard"; the file written is wizard.jpg.
    s.dialogs.fileAnswers.push_back({file("wizard")});
    s.dialogs.Drive<TJpegWizardForm>("TJpegWizardForm", [&](TJpegWizardForm& w) {
        // OK starts disabled and is only used after a test compression.
        enabledBeforeTest = w.BtnOK->isEnabled();
        w.CheckMoreCompression->setChecked(true);
        w.ScrollBarJPG->setValue(400);
        w.CheckProgressive->setChecked(true);
        w.btnTestClick();
        // The tested bytes are copied inside the handler, while the wizard still exists.
        tested = QByteArray(reinterpret_cast<const char*>(w.TestedData().data()),
                            qsizetype(w.TestedData().size()));
        sizeText = w.StatusSize->text();
        ratioText = w.StatusRatio->text();
        // After OK the test still clicks Cancel and expects wizard.jpg to hold the tested bytes.
        w.BtnOKClick();
        w.BtnCancel->click();
    });
    s.form.Action(QStringLiteral("mnuCompress1"))->trigger();
    QVERIFY(!enabledBeforeTest);
    QVERIFY(!tested.isEmpty());
    QCOMPARE(sizeText, QStringLiteral("File size: %1 bytes").arg(tested.size()));
    // The raw size is 320*240*3 = 230400 bytes. For 30000 tested bytes the text is 230400/30000 =
    // 7 and 20400*10/30000 = 6, giving "7.6 to 1", cut to one decimal, not rounded.
    const qint64 o = 320 * 240 * 3;
    QCOMPARE(ratioText, QStringLiteral("Compression ratio: %1.%2 to 1")
                            .arg(o / tested.size())
                            .arg(o % tested.size() * 10 / tested.size()));
    QCOMPARE(Bytes(file("wizard.jpg")), tested);
    QVERIFY(s.doc.surface.SamePixels(before));
    // The wizard leaves both the picture and its modified flag as they were.
    QCOMPARE(s.doc.state.ImageModified, modified);
    QCOMPARE(s.form.saveCommands->JpegSettings().Scale, 255);
    QVERIFY(s.form.saveCommands->JpegSettings().Progressive);
    QCOMPARE(s.form.saveCommands->CompressTag, 255);
    // The record reaches the settings store at close.
    s.form.saveCommands->WriteJpegSettings();
    const SettingsStore store;
    const auto record = store.ReadBinary(kJpegWizardValue);
    // The record must have exactly the size the parser expects before it is parsed.
    QVERIFY(record && record->size() == TJpegSettings::kRecordSize);
    QCOMPARE(TJpegSettings::Parse(record->data(), record->size())->Scale, 255);
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(SavingTest)
#include "test_ui_saving.moc"
