// The browsing list in the window: Next, Previous, First and Last, Unmark,
// the Bookmarks menu (Clear, Sort, Load, Save), the path box (its drop-down,
// Enter and Esc) and the folder fill after a picture is opened by itself.
// Every command that would replace the picture asks about unsaved changes
// before it changes the list, the current file or the document.
#include "TWebForm.h"

#include "app/shell/ShellServices.h"
#include "document/AlbumFile.h"
#include "document/FolderPictures.h"
#include "document/ListFiles.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace lumara {

namespace fs = std::filesystem;

namespace {

const QString kListFilter = QStringLiteral("Lumara Picture List (*.lmr)");

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// The chosen name with ".lmr" when it was given without an extension.
QString WithListExtension(const QString& name) {
    return fs::path(name.toStdString()).has_extension() ? name : name + QStringLiteral(".lmr");
}

} // namespace

// The background scan of a folder. The worker only reads the folder and
// fills result; the window takes the result on its own thread.
struct TWebForm::FolderFill {
    std::atomic<bool> cancel{false};
    std::thread worker;
    unsigned generation = 0;
    std::mutex lock;
    bool done = false;
    bool taken = false;
    std::vector<std::string> result;

    ~FolderFill() {
        cancel = true;
        if (worker.joinable()) worker.join();
    }
};

// ---------------------------------------------------------------------------
// Commands.

std::vector<Command> TWebForm::BrowseCommandRows() {
    using namespace rules;
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    std::vector<Command> rows = {
        InPopup(Submenu("mnuMedia", "&Media", "mnuView", ListMoves), 10, PopupListView),
        MenuCommand("mnuNext", "&Next", "mnuView/mnuMedia", [this] { NavigateNext(); }, ListMoves,
                    {QKeySequence(Qt::Key_PageDown)}),
        MenuCommand("mnuPrevious", "&Previous", "mnuView/mnuMedia", [this] { NavigatePrevious(); },
                    ListMoves, {QKeySequence(Qt::Key_PageUp)}),
        MenuCommand("mnuFirst", "&First", "mnuView/mnuMedia", [this] { NavigateFirst(); },
                    ListMoves, {QKeySequence(Qt::Key_Home)}),
        MenuCommand("mnuLast", "&Last", "mnuView/mnuMedia", [this] { NavigateLast(); }, ListMoves,
                    {QKeySequence(Qt::Key_End)}),
        OnToolBar(MenuCommand(
                      "btnBackImage", "Back", "", [this] { NavigatePrevious(); }, ListMany),
                  "Toolbar1", 2, "Back", "\u2190", "Previous bookmark"),
        OnToolBar(MenuCommand(
                      "btnNextImage", "Next", "", [this] { NavigateNext(); }, ListMany),
                  "Toolbar1", 4, "Next", "\u2192", "Next bookmark"),
        InPopup(
            OnToolBar(MenuCommand("mnuUnmark", "Un&mark", "mnuFile", [this] { mnuUnmarkClick(); },
                                  ListEntries, {key(Qt::CTRL | Qt::Key_Delete)}),
                      "ToolBar2", 60, "Unmark", "\u2702", "Unmark"),
            90, PopupUnmark),
        Submenu("mnuBookmarks", "&Bookmarks", "mnuFile"),
        // Alt+End stays with Page › Last: one key cannot do both.
        InPopup(MenuCommand("mnuClearBookmarks", "&Clear", "mnuFile/mnuBookmarks",
                            [this] { mnuClearBookmarksClick(); }),
                95, PopupPathBox),
        InPopup(MenuCommand(
                    "mnuSortBookmarks", "&Sort", "mnuFile/mnuBookmarks",
                    [this] { mnuSortBookmarksClick(); }, ListMany),
                96, PopupPathBox),
        MenuCommand("mnuLoadBookmarks", "&Load...", "mnuFile/mnuBookmarks",
                    [this] { mnuLoadBookmarksClick(); }),
        MenuCommand(
            "mnuSaveBookmarks", "&Save...", "mnuFile/mnuBookmarks",
            [this] { mnuSaveBookmarksClick(); }, ListEntries),
    };
    for (Command& c : rows) {
        c.helpContext = 100;
        // The batch editor and the comment window take these keys for typing.
        c.switchableShortcuts =
            c.id == QLatin1String("mnuNext") || c.id == QLatin1String("mnuPrevious") ||
            c.id == QLatin1String("mnuFirst") || c.id == QLatin1String("mnuLast");
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Moving along the list.

bool TWebForm::OpenSelectedEntry() {
    DocumentState& s = doc.state;
    const std::string* entry = History.SelectedItem();
    if (!entry) return false;
    s.PreviousFile = s.CurrentFile;
    s.CurrentFile = *entry;
    s.CurrentExt = UpperExtension(s.CurrentFile);
    // A pipe or a device would hang the probe; a missing file fails here
    // with its reason, and the entry stays.
    if (!IsRegularFile(s.CurrentFile)) {
        std::error_code ec;
        const bool exists = fs::exists(s.CurrentFile, ec);
        ShowError(QString::fromStdString(s.CurrentFile) +
                  (exists ? QStringLiteral(": not a regular file.")
                          : QStringLiteral(": the file does not exist.")));
        BlankImage(true);
        RefreshCommandState();
        return false;
    }
    if (s.CurrentExt == ".VUR") {
        OpenAlbum(s.CurrentFile);
        return false;
    }
    const bool opened = OpenWithoutDialog();
    UpdatePathBox();
    RefreshCommandState();
    return opened;
}

bool TWebForm::OpenListEntry(int index) {
    if (index < 0 || index >= History.Count()) return false;
    // Asked before anything moves, so No leaves the list, the current file
    // and the picture's size exactly as they were.
    if (!ConfirmDiscard()) {
        UpdatePathBox();
        return false;
    }
    doc.state.ImageModified = false;
    History.Select(index);
    return OpenSelectedEntry();
}

bool TWebForm::NavigateNext() {
    return OpenListEntry(History.NextIndex());
}

bool TWebForm::NavigatePrevious() {
    return OpenListEntry(History.PreviousIndex());
}

namespace {

// Home and End while typing in the path box move the caret.
bool SendKeyToPathBox(QComboBox* box, Qt::Key key) {
    if (!box || !box->lineEdit() || !box->lineEdit()->hasFocus()) return false;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box->lineEdit(), &press);
    return true;
}

} // namespace

bool TWebForm::NavigateFirst() {
    if (SendKeyToPathBox(HistoryBox, Qt::Key_Home)) return false;
    return OpenListEntry(History.FirstIndex());
}

bool TWebForm::NavigateLast() {
    if (SendKeyToPathBox(HistoryBox, Qt::Key_End)) return false;
    return OpenListEntry(History.LastIndex());
}

// ---------------------------------------------------------------------------
// Unmark, Clear, Sort.

void TWebForm::mnuUnmarkClick() {
    if (!History.SelectedItem()) return;
    const QString question = QStringLiteral("Remove bookmark for ") +
                             QString::fromStdString(FileNameOf(doc.state.CurrentFile)) +
                             QStringLiteral(" ?");
    if (Dialogs().Message(question, BoxKind::Confirmation, BoxButtons::OKCancel) != BoxResult::OK)
        return;
    // Removing shows another picture or the blank one.
    if (!ConfirmDiscard()) return;
    doc.state.ImageModified = false;
    const TBrowsingList::Removal removal = History.RemoveSelected();
    if (removal.next < 0) {
        BlankImage(true);
        UpdatePathBox();
        RefreshCommandState();
        return;
    }
    OpenSelectedEntry();
}

void TWebForm::mnuClearBookmarksClick() {
    if (!ConfirmDiscard()) return;
    BlankImage(true);
    History.Clear();
    UpdatePathBox();
    RefreshCommandState();
}

void TWebForm::mnuSortBookmarksClick() {
    if (History.Count() < 2) return;
    TBrowsingList sorted = History;
    sorted.Sort();
    // Opening the new first entry replaces the picture: asked before sorting.
    const bool opens = sorted.Item(0) != doc.state.CurrentFile;
    if (opens && !ConfirmDiscard()) return;
    doc.state.ImageModified = doc.state.ImageModified && !opens;
    History = std::move(sorted);
    if (opens)
        OpenSelectedEntry();
    else
        UpdatePathBox();
    RefreshCommandState();
}

// ---------------------------------------------------------------------------
// Picture lists.

void TWebForm::mnuLoadBookmarksClick() {
    FileDialogRequest request;
    request.caption = QStringLiteral("Select Bookmark file");
    request.directory = QString::fromStdString(options.OpenDir);
    request.filter = kListFilter;
    request.selectedFilter = kListFilter;
    const QStringList chosen = Dialogs().OpenFiles(request);
    if (chosen.isEmpty()) return;
    // A name typed without its extension means the list file.
    std::string path = chosen.front().toStdString();
    std::error_code ec;
    if (!fs::exists(path, ec)) path = WithListExtension(chosen.front()).toStdString();
    std::vector<std::string> items;
    try {
        items = ReadPictureList(path);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // The list is emptied as Clear does, after the same question.
        mnuClearBookmarksClick();
        return;
    }
    const bool opens = !items.empty() && items.front() != doc.state.CurrentFile;
    if (opens && !ConfirmDiscard()) return;
    if (opens) doc.state.ImageModified = false;
    History.Replace(std::move(items));
    if (opens)
        OpenSelectedEntry();
    else
        UpdatePathBox();
    RefreshCommandState();
}

void TWebForm::mnuSaveBookmarksClick() {
    FileDialogRequest request;
    request.caption = QStringLiteral("Save Bookmarks As");
    request.directory = QString::fromStdString(options.SaveDir);
    request.filter = kListFilter;
    request.selectedFilter = kListFilter;
    const QString chosen = Dialogs().SaveFile(request);
    if (chosen.isEmpty()) return;
    try {
        WritePictureList(WithListExtension(chosen).toStdString(), History.Items());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Albums.

void TWebForm::OpenAlbum(const std::string& path) {
    TAlbum album;
    int version = 0;
    try {
        version = album.Load(path);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        BlankImage(true);
        return;
    }
    if (version < kMinAlbumVersion) {
        ShowWarning(QStringLiteral("Only Framewell v3.6 and Veltro VUR files are supported."));
    } else {
        ShowError(QString::fromStdString(path) +
                  QStringLiteral(": album slideshows cannot be played yet"));
    }
    BlankImage(true);
}

// ---------------------------------------------------------------------------
// The path box.

void TWebForm::UpdatePathBox() {
    if (!HistoryBox) return;
    // Rebuilding the drop-down is costly for a folder of thousands of
    // pictures: only when the entries changed.
    if (pathBoxGeneration_ != History.Generation() || HistoryBox->count() != History.Count()) {
        const QSignalBlocker quiet(HistoryBox);
        QStringList items;
        items.reserve(History.Count());
        for (const std::string& item : History.Items())
            items << QString::fromStdString(item);
        HistoryBox->clear();
        HistoryBox->addItems(items);
        HistoryBox->setMaxVisibleItems(24);
        pathBoxGeneration_ = History.Generation();
    }
    {
        const QSignalBlocker quiet(HistoryBox);
        HistoryBox->setCurrentIndex(History.Selected());
    }
    HistoryBox->setEditText(QString::fromStdString(doc.state.CurrentFile));
}

void TWebForm::PathBoxEnter() {
    DocumentState& s = doc.state;
    const std::string text = HistoryBox->currentText().toStdString();
    std::error_code ec;
    const fs::file_status st = fs::status(text, ec);
    if (!text.empty() && fs::is_regular_file(st)) {
        // Paths keep their case: the same file is the same canonical path.
        const fs::path a = fs::weakly_canonical(text, ec);
        const fs::path b = fs::weakly_canonical(s.CurrentFile, ec);
        if (a == b) return;
        if (!ConfirmDiscard()) return;
        s.ImageModified = false;
        s.PreviousFile = s.CurrentFile;
        s.CurrentFile = text;
        s.CurrentExt = UpperExtension(text);
        if (s.CurrentExt == ".VUR")
            OpenAlbum(text);
        else
            OpenWithoutDialog();
        UpdatePathBox();
        RefreshCommandState();
        return;
    }
    if (!text.empty() && fs::is_directory(st)) {
        const std::string folder = AddTrailingSeparator(text);
        HistoryBox->setEditText(QString::fromStdString(folder));
        ExecuteFile(folder, "", "", 1);
        return;
    }
    if (!text.empty() && fs::exists(st)) {
        // A pipe or device would hang the probe.
        ShowWarning(QString::fromStdString(text) + QStringLiteral(": not a regular file."));
    } else {
        ShowWarning(QStringLiteral("File not found."));
    }
    HistoryBox->setEditText(QString::fromStdString(s.CurrentFile));
}

// ---------------------------------------------------------------------------
// Filling the list with the opened picture's folder.

void TWebForm::StartFolderFill() {
    const std::string* current = History.SelectedItem();
    if (!current || History.Count() != 1) return;
    folderFill_.reset(); // cancels and joins an earlier scan
    auto fill = std::make_shared<FolderFill>();
    fill->generation = History.Generation();
    const std::string folder = fs::path(*current).parent_path().string();
    FolderFill* raw = fill.get();
    TWebForm* window = this;
    raw->worker = std::thread([raw, folder, window] {
        std::vector<std::string> found = FolderPictures(folder, &raw->cancel);
        {
            const std::lock_guard<std::mutex> hold(raw->lock);
            raw->result = std::move(found);
            raw->done = true;
        }
        // The window cancels and joins this thread before it goes, so it is
        // alive here; a call still queued when it goes is dropped with it.
        if (!raw->cancel)
            QMetaObject::invokeMethod(
                window, [window] { window->WaitForFolderFill(); }, Qt::QueuedConnection);
    });
    folderFill_ = std::move(fill);
}

void TWebForm::WaitForFolderFill() {
    if (!folderFill_) return;
    FolderFill& fill = *folderFill_;
    if (fill.worker.joinable()) fill.worker.join();
    if (fill.taken || !fill.done) return;
    fill.taken = true;
    ApplyFolderFill(fill.generation, std::move(fill.result));
}

void TWebForm::ApplyFolderFill(unsigned generation, std::vector<std::string> pictures) {
    // The list changed meanwhile (another open, a loaded list): the user's
    // list wins.
    if (History.Generation() != generation || !History.SelectedItem()) return;
    const auto at = std::find(pictures.begin(), pictures.end(), *History.SelectedItem());
    if (at == pictures.end() || pictures.size() < 2) return;
    const int index = int(at - pictures.begin());
    History.Replace(std::move(pictures));
    History.Select(index);
    UpdatePathBox();
    RefreshCommandState();
}

} // namespace lumara
