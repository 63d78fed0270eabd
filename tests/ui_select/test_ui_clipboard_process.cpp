// The desktop's clipboard between processes: a picture copied in the viewer
// is read by another client (xclip) as image/png, and a PNG another client
// puts there pastes into the viewer. Runs itself again under a virtual X
// display; skipped where xvfb-run or xclip is missing.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumara;

namespace {

constexpr const char* kInner = "LUMARA_CLIPBOARD_INNER";

QImage Pattern(int w, int h, int salt) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 3 + salt) % 256, (y * 5) % 256, (x ^ y) % 256));
    return img;
}

QImage SurfaceImage(const Bitmap& b) {
    QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            img.setPixel(x, y, 0xFF000000u | b.PixelColor(x, y));
    return img;
}

// Runs a client while this process keeps serving the clipboard.
QByteArray RunClient(const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(QStringLiteral("xclip"), args);
    p.waitForStarted();
    const QDeadlineTimer deadline(60000);
    while (!p.waitForFinished(20) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    *exitCode = p.state() == QProcess::NotRunning ? p.exitCode() : -1;
    if (p.state() != QProcess::NotRunning) p.kill();
    return p.readAllStandardOutput();
}

} // namespace

class ClipboardProcessTest : public QObject {
    Q_OBJECT
  private slots:
    void copyAndPasteWithAnotherClient() {
        if (qEnvironmentVariableIsSet(kInner)) {
            Inner();
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        if (xvfb.isEmpty() || xclip.isEmpty()) QSKIP("xvfb-run or xclip is not installed");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromUtf8(kInner), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("copyAndPasteWithAnotherClient")});
        QVERIFY(p.waitForFinished(180000));
        const QByteArray out = p.readAll();
        QVERIFY2(p.exitCode() == 0, out.constData());
        // The inner run really ran the test (not skipped, not empty).
        QVERIFY2(out.contains("PASS   : ClipboardProcessTest::copyAndPasteWithAnotherClient()"),
                 out.constData());
    }

  private:
    void Inner() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ScriptedDialogs dialogs;
        Document doc;
        TWebForm form{doc, StartupInfo{}};
        form.show();
        form.FormActivate();
        QTemporaryDir dir;
        const QImage mine = Pattern(97, 61, 0);
        const QString path = dir.filePath(QStringLiteral("mine.png"));
        QVERIFY(mine.save(path));
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);

        // Copy in the viewer; another client reads it as PNG.
        form.Action(QStringLiteral("mnuCopyImage"))->trigger();
        int code = 0;
        const QByteArray targets =
            RunClient({QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), QStringLiteral("TARGETS"), QStringLiteral("-o")},
                      &code);
        QCOMPARE(code, 0);
        QVERIFY2(targets.contains("image/png"), targets.constData());
        const QByteArray png =
            RunClient({QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")},
                      &code);
        QCOMPARE(code, 0);
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32), mine);

        // Another client puts a PNG there; Paste follows and takes it.
        const QImage theirs = Pattern(33, 45, 77);
        const QString theirPath = dir.filePath(QStringLiteral("theirs.png"));
        QVERIFY(theirs.save(theirPath));
        QAction* paste = form.Action(QStringLiteral("mnuPasteImage"));
        // Emptied first, so that only the other client's picture can enable Paste.
        form.Action(QStringLiteral("mnuEmpty"))->trigger();
        QVERIFY(!paste->isEnabled());
        RunClient({QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                   QStringLiteral("image/png"), QStringLiteral("-i"), theirPath},
                  &code);
        QCOMPARE(code, 0);
        const QDeadlineTimer deadline(60000);
        while (!paste->isEnabled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(paste->isEnabled());
        paste->trigger();
        QCOMPARE(SurfaceImage(doc.surface), theirs);
    }
};

QTEST_MAIN(ClipboardProcessTest)
#include "test_ui_clipboard_process.moc"
