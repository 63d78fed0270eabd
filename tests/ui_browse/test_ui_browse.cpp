// The browsing list in the window, used as a user would: open a picture in a
// folder, walk it with PgDn, PgUp, Home and End, unmark, clear and sort,
// save and load the bookmarks, type in the path box, open an album.
#include "ScriptedDialogs.h"
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "document/ImageWriter.h"
#include "document/ListFiles.h"
#include "document/ui/TListDlg.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <sys/stat.h>

using namespace lumara;

namespace {

// The pictures of the folder: a name and a width each, so the picture shown
// tells which file is open.
struct Picture {
    // Path of the picture relative to the temporary folder, always under "photos/".
    const char* name;
    // Every width differs, from 11 to 14, so doc.state.ImageWidth alone tells which file the
    // window loaded; each picture is 7 pixels tall.
    int width;
};
// Listed in the order the folder fill is expected to give: "B.png" between "a.png" and "c.bmp"
// checks that the sort ignores case, and "c.bmp" checks that a second picture type is taken in.
constexpr Picture kPictures[] = {{"a.png", 11}, {"B.png", 12}, {"c.bmp", 13}, {"d.png", 14}};

} // namespace

// Opens file URLs instead of the desktop, so the folder case is checked.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Every URL passed to open, in arrival order; pathBoxEnter expects exactly one, for the
    // folder.
    QList<QUrl> opened;
  public slots:
    // Must stay a slot with this name and signature: QDesktopServices::setUrlHandler is given the
    // slot name "open" and calls it by that name.
    void open(const QUrl& url) { opened << url; }
};

// Each test slot builds its own Document, TWebForm and ScriptedDialogs, so the only state shared
// between them is the temporary folder and the files written into it.
class BrowseTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before every other slot and writes the pictures that all later tests open.
    void initTestCase();
    void keysAreTheListCommands();
    void openingAPictureFillsTheListWithItsFolder();
    void theOpenDialogListsOnlyWhatWasChosen();
    void walkWithNextPreviousFirstAndLast();
    void declinedDiscardChangesNothing();
    void unmarkFirstShowsTheBlankImage();
    void unmarkAndClearAskBeforeDroppingEdits();
    void unmarkWithNothingSelectedDoesNothing();
    void sortOpensTheNewFirst();
    void bookmarksSaveAndLoad();
    void unreadableListAsksBeforeClearing();
    void pipeInTheListIsNotOpened();
    void pathBoxEnter();
    void homeInThePathBoxMovesTheCaret();
    void oldAlbumIsRefused();
    void batchSavesLeaveTheListAlone();
    void listDialogForABatchConversion();
    void listDialogWithNothingEligible();
    // Checks the Clear button and the single-choice form of TListDlg, neither of which takes a
    // file list.
    void listDialogForEffects();

  private:
    // Absolute path inside the temporary folder, joined with '/', as the window shows it in the
    // path box.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // The same path as std::string, the form in which History.Items() and doc.state.CurrentFile
    // hold it.
    std::string path(const QString& name) const { return file(name).toStdString(); }
    std::string path(const char* name) const { return path(QString::fromUtf8(name)); }
    // A window showing "B.png" with its folder in the list.
    void OpenInFolder(TWebForm& form, ScriptedDialogs& dialogs);
    // Removed with all its contents when the test object is destroyed, which also removes the
    // named pipe made in pipeInTheListIsNotOpened.
    QTemporaryDir dir_;
};

// Builds photos/ holding the four pictures, one text file and one folder whose name ends in .png,
// so the folder fill must drop both non-pictures.
void BrowseTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Qt's runtime location is taken from this variable, so it points into the temporary folder.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    QDir(dir_.path()).mkdir(QStringLiteral("photos"));
    for (const Picture& p : kPictures) {
        Bitmap b(p.width, 7, 24);
        b.Fill(0x204060);
        const std::string name = std::string("photos/") + p.name;
        // The writer is given the type that matches the extension, so c.bmp is a real BMP file and
        // not a PNG under another name.
        WriteImageFile(b, path(name.c_str()),
                       std::string(p.name).ends_with(".bmp") ? stBmp : stPng);
    }
    // Not a picture; the expected folder list has four entries, so it must be left out.
    std::ofstream(path("photos/notes.txt")) << "not a picture";
    // A folder, not a file: its name alone would pass an extension check, yet it never appears in
    // the four-entry list.
    QDir(dir_.path()).mkdir(QStringLiteral("photos/sub.png"));
}

// FormActivate comes before OpenHandedFiles, and the wait for the folder fill comes after it, so
// every caller sees the list already holding all four pictures with B.png open at index 1.
void BrowseTest::OpenInFolder(TWebForm& form, ScriptedDialogs&) {
    // As the file manager hands a file to the running window.
    form.FormActivate();
    form.OpenHandedFiles({file(QStringLiteral("photos/B.png"))});
    form.WaitForFolderFill();
}

void BrowseTest::keysAreTheListCommands() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    // Each row pairs an action's object name with its expected primary shortcut; an empty
    // QKeySequence means the action has no key.
    const struct {
        const char* id;
        QKeySequence key;
    } cases[] = {
        {"mnuNext", QKeySequence(Qt::Key_PageDown)},
        {"mnuPrevious", QKeySequence(Qt::Key_PageUp)},
        {"mnuFirst", QKeySequence(Qt::Key_Home)},
        {"mnuLast", QKeySequence(Qt::Key_End)},
        {"mnuUnmark", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        // Alt+End stays with Page › Last; Clear has no key.
        {"mnuLastPage", QKeySequence(Qt::ALT | Qt::Key_End)},
        {"mnuClearBookmarks", QKeySequence()},
    };
    for (const auto& c : cases)
        QCOMPARE(form.Action(QString::fromUtf8(c.id))->shortcut(), c.key);
    QCOMPARE(form.Action(QStringLiteral("btnNextImage"))->toolTip(),
             QStringLiteral("Next bookmark"));
    QCOMPARE(form.Action(QStringLiteral("btnBackImage"))->toolTip(),
             QStringLiteral("Previous bookmark"));
}

// A picture handed in from outside loads its whole folder: four entries, B.png selected at index
// 1, width 12, and the path box combo mirroring the list.
void BrowseTest::openingAPictureFillsTheListWithItsFolder() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    // Pictures only, by whole extension, in case-insensitive order.
    QCOMPARE(form.History.Items(),
             (std::vector<std::string>{path("photos/a.png"), path("photos/B.png"),
                                       path("photos/c.bmp"), path("photos/d.png")}));
    QCOMPARE(form.History.Selected(), 1);
    QCOMPARE(doc.state.ImageWidth, 12);
    QCOMPARE(form.HistoryBox->count(), 4);
    QCOMPARE(form.HistoryBox->currentText(), file(QStringLiteral("photos/B.png")));
    QVERIFY(form.Action(QStringLiteral("mnuNext"))->isEnabled());
    QVERIFY(form.Action(QStringLiteral("btnNextImage"))->isEnabled());
}

// A file chosen through the Open dialog lists only that file, so with one entry Next is disabled
// and NavigateNext returns false.
void BrowseTest::theOpenDialogListsOnlyWhatWasChosen() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    dialogs.fileAnswers.push_back({file(QStringLiteral("photos/B.png"))});
    form.Action(QStringLiteral("mnuOpen"))->trigger();
    form.WaitForFolderFill();
    QCOMPARE(form.History.Items(), std::vector<std::string>{path("photos/B.png")});
    QVERIFY(!form.Action(QStringLiteral("mnuNext"))->isEnabled());
    QVERIFY(!form.NavigateNext());
}

// Starts at B.png (index 1); each row gives the command and the index and width expected after it,
// for example the third mnuNext goes from 3 past the end to 0 (a.png, width 11).
void BrowseTest::walkWithNextPreviousFirstAndLast() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    const struct {
        const char* command;
        int selected, width;
    } steps[] = {
        {"mnuNext", 2, 13},      {"mnuNext", 3, 14}, {"mnuNext", 0, 11}, // wraps
        {"mnuPrevious", 3, 14},                                          // wraps back
        {"mnuFirst", 0, 11},     {"mnuLast", 3, 14}, {"btnBackImage", 2, 13},
        {"btnNextImage", 3, 14},
    };
    // Four views must agree after every step: the list selection, the loaded width, the current
    // file and the path box text.
    for (const auto& s : steps) {
        form.Action(QString::fromUtf8(s.command))->trigger();
        QCOMPARE(form.History.Selected(), s.selected);
        QCOMPARE(doc.state.ImageWidth, s.width);
        QCOMPARE(doc.state.CurrentFile, form.History.Item(s.selected));
        QCOMPARE(form.HistoryBox->currentText(), QString::fromStdString(doc.state.CurrentFile));
    }
    QVERIFY(dialogs.asked.empty());
    QCOMPARE(form.History.Count(), 4); // walking adds nothing
}

// Each move is tried with unsaved changes and answered No, and must return false and leave file,
// size, depth, selection and the modified flag as they were.
void BrowseTest::declinedDiscardChangesNothing() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    using Move = bool (TWebForm::*)();
    for (Move move : {&TWebForm::NavigateNext, &TWebForm::NavigatePrevious,
                      &TWebForm::NavigateFirst, &TWebForm::NavigateLast}) {
        doc.state.ImageModified = true;
        // One answer is queued per move, because each move asks once.
        dialogs.messageAnswers.push_back(BoxResult::No);
        QVERIFY(!(form.*move)());
        QCOMPARE(dialogs.asked.back().text,
                 QStringLiteral("You have unsaved changes.\nDiscard modified image?"));
        QCOMPARE(form.History.Selected(), 1);
        QCOMPARE(doc.state.CurrentFile, path("photos/B.png"));
        QCOMPARE(doc.state.ImageWidth, 12);
        QCOMPARE(doc.state.ImageBitsPerPixel, 24);
        QVERIFY(doc.state.ImageModified);
    }
    // Yes moves on.
    dialogs.messageAnswers.push_back(BoxResult::Yes);
    // From B.png a Yes moves to c.bmp (width 13) and clears the modified flag, as the newly loaded
    // picture has no edits.
    QVERIFY(form.NavigateNext());
    QCOMPARE(doc.state.ImageWidth, 13);
    QVERIFY(!doc.state.ImageModified);
}

// Removing the selected first entry leaves nothing selected and shows the blank "Untitled" image
// rather than a neighbour.
void BrowseTest::unmarkFirstShowsTheBlankImage() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    form.NavigateFirst();
    dialogs.messageAnswers.push_back(BoxResult::OK);
    form.Action(QStringLiteral("mnuUnmark"))->trigger();
    QCOMPARE(dialogs.asked.back().text, QStringLiteral("Remove bookmark for a.png ?"));
    QCOMPARE(dialogs.asked.back().buttons, BoxButtons::OKCancel);
    QCOMPARE(form.History.Count(), 3);
    QCOMPARE(form.History.Selected(), -1);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    // The last of three: the one before it is shown.
    form.NavigateLast();
    dialogs.messageAnswers.push_back(BoxResult::OK);
    form.mnuUnmarkClick();
    QCOMPARE(form.History.Count(), 2);
    QCOMPARE(doc.state.CurrentFile, path("photos/c.bmp"));
    // Cancel keeps it.
    dialogs.messageAnswers.push_back(BoxResult::Cancel);
    form.mnuUnmarkClick();
    QCOMPARE(form.History.Count(), 2);
}

// Removal asks to confirm and then asks to discard edits; answering OK then No must keep both the
// entry and the edited image.
void BrowseTest::unmarkAndClearAskBeforeDroppingEdits() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    doc.state.ImageModified = true;
    // Answers are taken in order: OK for "Remove bookmark", No for the discard question.
    dialogs.messageAnswers = {BoxResult::OK, BoxResult::No};
    form.mnuUnmarkClick();
    QCOMPARE(form.History.Count(), 4);
    QCOMPARE(doc.state.CurrentFile, path("photos/B.png"));
    QVERIFY(doc.state.ImageModified);

    // Clear has no confirmation of its own, so its one answer goes to the discard question.
    dialogs.messageAnswers = {BoxResult::No};
    form.Action(QStringLiteral("mnuClearBookmarks"))->trigger();
    QCOMPARE(dialogs.asked.back().text,
             QStringLiteral("You have unsaved changes.\nDiscard modified image?"));
    QCOMPARE(form.History.Count(), 4);
    QCOMPARE(doc.state.ImageWidth, 12);

    dialogs.messageAnswers = {BoxResult::Yes};
    // After Yes the list and combo are empty, the blank image is shown, and both Next and Save
    // Bookmarks turn off since there is nothing to walk or write.
    form.Action(QStringLiteral("mnuClearBookmarks"))->trigger();
    QCOMPARE(form.History.Count(), 0);
    QCOMPARE(form.HistoryBox->count(), 0);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QVERIFY(!form.Action(QStringLiteral("mnuNext"))->isEnabled());
    QVERIFY(!form.Action(QStringLiteral("mnuSaveBookmarks"))->isEnabled());
}

void BrowseTest::unmarkWithNothingSelectedDoesNothing() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    // With no selection, Unmark must return before asking anything.
    form.History.Select(-1);
    form.mnuUnmarkClick();
    QVERIFY(dialogs.asked.empty());
    QCOMPARE(form.History.Count(), 4);
}

void BrowseTest::sortOpensTheNewFirst() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    // An unsorted list of three with B.png selected; after sorting, the selection is not kept on
    // B.png but moves to index 0, and a.png (width 11) is opened.
    form.History.Replace({path("photos/d.png"), path("photos/B.png"), path("photos/a.png")});
    form.History.Select(1);
    form.Action(QStringLiteral("mnuSortBookmarks"))->trigger();
    QCOMPARE(form.History.Items(),
             (std::vector<std::string>{path("photos/a.png"), path("photos/B.png"),
                                       path("photos/d.png")}));
    QCOMPARE(form.History.Selected(), 0);
    QCOMPARE(doc.state.ImageWidth, 11);
}

void BrowseTest::bookmarksSaveAndLoad() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    form.NavigateLast();
    const std::vector<std::string> saved = form.History.Items();
    // The answer has no extension; the check below reads marks.lmr, so the save adds .lmr.
    dialogs.fileAnswers.push_back({file(QStringLiteral("marks"))});
    form.Action(QStringLiteral("mnuSaveBookmarks"))->trigger();
    QCOMPARE(dialogs.fileRequests.back().caption, QStringLiteral("Save Bookmarks As"));
    QVERIFY(dialogs.fileRequests.back().filter.contains(QStringLiteral("*.lmr")));
    QCOMPARE(ReadPictureList(path("marks.lmr")), saved);

    // Loading after a clear selects index 0 and opens its file without asking anything, since the
    // image was not modified.
    form.mnuClearBookmarksClick();
    dialogs.fileAnswers.push_back({file(QStringLiteral("marks.lmr"))});
    form.Action(QStringLiteral("mnuLoadBookmarks"))->trigger();
    QCOMPARE(dialogs.fileRequests.back().caption, QStringLiteral("Select Bookmark file"));
    QCOMPARE(form.History.Items(), saved);
    QCOMPARE(form.History.Selected(), 0);
    QCOMPARE(doc.state.CurrentFile, saved.front());
    QCOMPARE(doc.state.ImageWidth, 11);
    QVERIFY(dialogs.asked.empty());

    // A list written on Windows beside the pictures.
    std::ofstream(path("photos/win.lmr"), std::ios::binary)
        << "C:\\Pictures\\D.PNG\r\nC:\\Pictures\\c.bmp\r\n";
    dialogs.fileAnswers.push_back({file(QStringLiteral("photos/win.lmr"))});
    form.mnuLoadBookmarksClick();
    QCOMPARE(form.History.Items(),
             (std::vector<std::string>{path("photos/d.png"), path("photos/c.bmp")}));
    QCOMPARE(doc.state.ImageWidth, 14);
}

void BrowseTest::unreadableListAsksBeforeClearing() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    doc.state.ImageModified = true;
    dialogs.fileAnswers.push_back({file(QStringLiteral("missing.lmr"))});
    // OK dismisses the "does not exist" notice, then No declines discarding the edited image, so
    // the list keeps its four entries.
    dialogs.messageAnswers = {BoxResult::OK, BoxResult::No};
    form.mnuLoadBookmarksClick();
    QCOMPARE(dialogs.asked.size(), size_t(2));
    QVERIFY(dialogs.asked[0].text.contains(file(QStringLiteral("missing.lmr"))));
    QVERIFY(dialogs.asked[0].text.contains(QStringLiteral("does not exist")));
    QCOMPARE(form.History.Count(), 4);
    QVERIFY(doc.state.ImageModified);
    // Yes: the list is emptied and the blank image shown.
    dialogs.fileAnswers.push_back({file(QStringLiteral("missing.lmr"))});
    // Same missing file again; this time Yes lets the failed load empty the list and show the
    // blank image.
    dialogs.messageAnswers = {BoxResult::OK, BoxResult::Yes};
    form.mnuLoadBookmarksClick();
    QCOMPARE(form.History.Count(), 0);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
}

void BrowseTest::pipeInTheListIsNotOpened() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    const std::string pipe = path("pipe.png");
    // mkfifo returns 0 on success; the pipe gets a picture extension so only its file kind can
    // stop it from being opened.
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    form.History.Replace({path("photos/a.png"), pipe});
    // Navigation fails and reports the path, but the current image is still dropped to "Untitled"
    // while the pipe entry stays in the list.
    QVERIFY(!form.NavigateNext());
    QCOMPARE(dialogs.asked.back().text, QString::fromStdString(pipe + ": not a regular file."));
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QCOMPARE(form.History.Count(), 2); // the entry stays
}

void BrowseTest::pathBoxEnter() {
    ScriptedDialogs dialogs;
    UrlCatcher catcher;
    // File URLs go to the catcher instead of a desktop file manager; the handler is removed at the
    // end so later tests do not reach a destroyed catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    QLineEdit* edit = form.HistoryBox->lineEdit();

    // An existing file opens and joins the list.
    edit->setText(file(QStringLiteral("photos/d.png")));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(doc.state.ImageWidth, 14);
    // d.png was already listed, yet Enter appends it again, giving five entries.
    QCOMPARE(form.History.Count(), 5);

    // A folder opens in the file manager and gains its trailing separator.
    edit->setText(file(QStringLiteral("photos")));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened[0].toLocalFile(), file(QStringLiteral("photos/")));
    QCOMPARE(edit->text(), file(QStringLiteral("photos/")));

    // Anything else: "File not found." and the current file back, case kept.
    edit->setText(file(QStringLiteral("nothing.png")));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialogs.asked.back().text, QStringLiteral("File not found."));
    // A failed path restores the current file's path exactly as stored, so the case of the text is
    // not changed.
    QCOMPARE(edit->text(), file(QStringLiteral("photos/d.png")));

    // Esc puts the current file back too.
    edit->setText(QStringLiteral("typing"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), file(QStringLiteral("photos/d.png")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The window is shown and made active so the path box can really hold focus; with focus there,
// First and Last move the caret to 0 and to the end instead of walking the list, which stays at
// index 1 with width 12.
void BrowseTest::homeInThePathBoxMovesTheCaret() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    OpenInFolder(form, dialogs);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QLineEdit* edit = form.HistoryBox->lineEdit();
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    edit->setCursorPosition(3);
    form.Action(QStringLiteral("mnuFirst"))->trigger();
    QCOMPARE(edit->cursorPosition(), 0);
    QCOMPARE(form.History.Selected(), 1);
    form.Action(QStringLiteral("mnuLast"))->trigger();
    QCOMPARE(edit->cursorPosition(), edit->text().size());
    QCOMPARE(form.History.Selected(), 1);
    QCOMPARE(doc.state.ImageWidth, 12);
}

void BrowseTest::oldAlbumIsRefused() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    // An album file with an older header; navigating to it fails with a warning box, not a plain
    // message.
    std::ofstream(path("old.vur"), std::ios::binary) << "[Header]\r\nVer=6\r\nN=2\r\n";
    form.History.Replace({path("photos/a.png"), path("old.vur")});
    QVERIFY(!form.NavigateNext());
    QCOMPARE(dialogs.asked.back().text,
             QStringLiteral("Only Framewell v3.6 and Veltro VUR files are supported."));
    QCOMPARE(dialogs.asked.back().kind, BoxKind::Warning);
}

void BrowseTest::batchSavesLeaveTheListAlone() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    OpenInFolder(form, dialogs);
    {
        // While the freeze object lives, AppendCurrent adds nothing; when it leaves scope the list
        // still has four entries and B.png selected.
        BrowsingListFreeze freeze(form.History);
        form.History.AppendCurrent(path("out/converted.png"));
    }
    QCOMPARE(form.History.Count(), 4);
    QCOMPARE(form.History.Selected(), 1);
}

void BrowseTest::listDialogForABatchConversion() {
    ScriptedDialogs dialogs;
    const QStringList lines = {
        file(QStringLiteral("photos/a.png")), file(QStringLiteral("photos/notes.txt")),
        file(QStringLiteral("photos/gone.png")), file(QStringLiteral("photos/c.bmp"))};
    // Of the four lines, only a.png and c.bmp are offered here; the text file and the missing
    // gone.png are not.
    TListDlg dlg(2, QStringLiteral("Convert"), lines);
    QCOMPARE(dlg.Label->text(), QStringLiteral("Click filename to (un)select from Bookmarks."));
    QCOMPARE(dlg.ThirdButton->text(), QStringLiteral("&Settings"));
    QVERIFY(dlg.ThirdButton->isEnabled());
    QCOMPARE(dlg.Choices->count(), 2);
    // Del removes the chosen lines; Ok keeps what is still chosen.
    dlg.Choices->item(1)->setSelected(false);
    dlg.Choices->item(0)->setSelected(true);
    dlg.RemoveItem->trigger();
    QCOMPARE(dlg.Choices->count(), 1);
    dlg.Choices->item(0)->setSelected(true);
    // Drive arranges for the named dialog's OK to be clicked once it runs; Run returns 0 on OK and
    // the chosen lines hold only c.bmp.
    dialogs.Drive<TListDlg>(QStringLiteral("TListDlg"), [](TListDlg& d) { d.OkButton->click(); });
    QCOMPARE(dlg.Run(), 0);
    QCOMPARE(dlg.ChosenLines(), QStringList{file(QStringLiteral("photos/c.bmp"))});

    // With 200 the label mentions renaming, the third button is disabled, three of the four lines
    // are offered, and Cancel makes Run return -1.
    TListDlg rename(200, QStringLiteral("Rename"), lines);
    QCOMPARE(rename.Label->text(),
             QStringLiteral("Click filename to (un)select from Bookmarks to rename."));
    QVERIFY(!rename.ThirdButton->isEnabled());
    QCOMPARE(rename.Choices->count(), 3);
    dialogs.Drive<TListDlg>(QStringLiteral("TListDlg"),
                            [](TListDlg& d) { d.CancelButton->click(); });
    QCOMPARE(rename.Run(), -1);
}

void BrowseTest::listDialogWithNothingEligible() {
    // The only line is the text file, so the label says nothing is eligible and neither OK nor the
    // third button can be pressed.
    TListDlg dlg(3, QStringLiteral("Convert"), {file(QStringLiteral("photos/notes.txt"))});
    QCOMPARE(dlg.Label->text(),
             QStringLiteral("No bookmarked files were eligible for compression."));
    QVERIFY(!dlg.OkButton->isEnabled());
    QVERIFY(!dlg.ThirdButton->isEnabled());
}

void BrowseTest::listDialogForEffects() {
    ScriptedDialogs dialogs;
    // With 0 the third button clears the choice back to the first item alone, whatever was
    // selected before.
    TListDlg dlg(0, QStringLiteral("Effects"), {"one", "two", "three"});
    dlg.SetSelectedStates({false, true, true});
    dlg.ThirdButton->click(); // Clear: only the first
    QCOMPARE(dlg.SelectedStates(), (std::vector<bool>{true, false, false}));
    // With 1 the third button is hidden and Run returns the index of the selected item, here 1.
    TListDlg single(1, QStringLiteral("Effect"), {"one", "two"});
    QVERIFY(single.ThirdButton->isHidden());
    single.Choices->item(1)->setSelected(true);
    dialogs.Drive<TListDlg>(QStringLiteral("TListDlg"), [](TListDlg& d) { d.OkButton->click(); });
    QCOMPARE(single.Run(), 1);
}

// The test object is run under the program's own LumaraApplication instead of QTEST_MAIN's default
// application; qExec then runs the private slots in declaration order.
int main(int argc, char** argv) {
    LumaraApplication app(argc, argv);
    BrowseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_browse.moc"
