// The main window's side of loading: the Open command, opening without a
// dialog, dropped files, Reload and the page commands.
#include "TWebForm.h"

#include "app/shell/ShellServices.h"
#include "codecs/imglib/ImgLib.h"
#include "document/FileTypes.h"
#include "document/Metafile.h"
#include "document/Undo.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TPix.h"
#include "document/ui/TextImporter.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <utility>

namespace lumara {

namespace {

const QString kDiscardQuestion =
    QStringLiteral("You have unsaved changes.\nDiscard modified image?");

} // namespace

// Collects the options, the background colour and the current viewport size that every loader call
// takes. BeforeFirstActivation is true only while StartupStage is still 0.
LoadSettings TWebForm::CurrentLoadSettings() const {
    LoadSettings s;
    s.FaxQuality = options.FaxQuality;
    s.AutoReduce = options.AutoReduce;
    s.FastRefresh = options.FastRefresh;
    s.TurnByOrientation = options.TurnByOrientation;
    s.ConvertColourProfiles = options.ConvertColourProfiles;
    s.JpegPalette = options.JpegPalette;
    s.BackColor = BackColorRgb();
    s.VisibleWidth = ScrollBox->viewport()->width();
    s.VisibleHeight = ScrollBox->viewport()->height();
    s.BeforeFirstActivation = StartupStage == 0;
    return s;
}

// Asks only when the image has unsaved edits; an unmodified image always counts as discardable. It
// returns true only for Yes.
bool TWebForm::ConfirmDiscard() {
    if (!doc.state.ImageModified) return true;
    return Dialogs().Message(kDiscardQuestion, BoxKind::Confirmation, BoxButtons::YesNo) ==
           BoxResult::Yes;
}

void TWebForm::mnuOpenClick() {
    OpenCommand(OpenMode::Interactive);
}

void TWebForm::OpenCommand(OpenMode mode) {
    DocumentState& s = doc.state;
    // std::exchange reads the flag and clears it in one step. The folder fill is therefore
    // requested for this one open only, even when the open stops early at the discard question or
    // the dialog.
    const bool fillFolder = std::exchange(FillFolderOnOpen, false);
    // 2. Unsaved changes.
    if (!ConfirmDiscard()) return;
    // 3.
    s.JpegPreloaded = false;
    // prImage is only a default. The probe result is read only when probed is set, so WithoutProbe
    // goes straight to Decode.
    int probe = prImage;
    bool probed = false;

    // 4. The dialog.
    if (mode == OpenMode::Interactive) {
        FileDialogRequest request;
        request.caption = QStringLiteral("Open");
        request.directory = QString::fromStdString(options.OpenDir);
        request.filter = QString::fromStdString(OpenDialogFilterText());
        request.selectedFilter = openFilter_;
        request.multiple = true;
        const QStringList files = Dialogs().OpenFiles(request);
        // Cancelling the dialog leaves CurrentFile and the list untouched.
        if (files.isEmpty()) return;
        openFilter_ = request.selectedFilter;
        std::vector<std::string> paths;
        for (const QString& f : files)
            paths.push_back(f.toStdString());
        // With several files chosen, all of them go into the browsing list and the first one is
        // opened.
        if (paths.size() > 1) History.AppendOthers(paths);
        // PreviousFile is saved before CurrentFile changes, so the import, media and unsupported
        // paths can put the old name back when they fail.
        s.PreviousFile = s.CurrentFile;
        s.CurrentFile = paths.front();
        s.CurrentExt = UpperExtension(s.CurrentFile);
        // Extensions route to the text or metafile importers only for a single file. In a multiple
        // selection, the first file goes through the probe instead.
        if (paths.size() == 1) {
            if (ReadsAs(s.CurrentExt, FileReader::TextImport)) {
                ImportText();
                return;
            }
            if (ReadsAs(s.CurrentExt, FileReader::MetafileImport)) {
                ImportMetafile();
                return;
            }
        }
    }

    // 5. The probe.
    if (mode != OpenMode::WithoutProbe) {
        // A negative result is a failure whose text is in LastError; the final else branch depends
        // on this.
        probe = loader->OpenByType(CurrentLoadSettings());
        probed = true;
    }
    if (probed && (probe == prText || probe == prMetafile)) {
        // Told by the contents of a name without an extension.
        if (probe == prText)
            ImportText();
        else
            ImportMetafile();
        return;
    }
    // Media is recognised but not shown, so the file name reverts and the message is shown through
    // the failure path below.
    if (probed && probe == prMedia) {
        s.ImageLoaded = false;
        loaderMessage_ = QString::fromStdString(s.CurrentFile) +
                         QStringLiteral(": playing media files is not available yet");
        s.CurrentFile = s.PreviousFile;
    } else if (!probed || probe >= 0) {
        // 6, 7.
        s.ImageLoaded = false;
        // Decode stores any failure text in loaderMessage_ and leaves ImageLoaded false, so the
        // check below handles both loader failures alike.
        Decode();
    } else {
        s.ImageLoaded = false;
        loaderMessage_ = QString::fromStdString(loader->LastError());
    }

    // 8, 9.
    unsetCursor();
    // The message is cleared after it is shown, so a later open that fails without a message does
    // not repeat it.
    if (!s.ImageLoaded) {
        if (!loaderMessage_.isEmpty()) ShowError(loaderMessage_);
        loaderMessage_.clear();
        BlankImage(true);
        return;
    }
    // 10. A picture opened from outside into an empty list brings its
    // folder's pictures.
    const bool firstEntry = History.Empty();
    History.AppendCurrent(s.CurrentFile);
    if (firstEntry && fillFolder) StartFolderFill();
    RefreshCommandState();
    // CurrentPage is zero-based. For example, CurrentPage 0 with PageCount 3 shows "Page 1 of 3".
    if (s.PageCount >= 2) {
        s.StatusText =
            "Page " + std::to_string(s.CurrentPage + 1) + " of " + std::to_string(s.PageCount);
        StatusPanel[0]->setText(QString::fromStdString(s.StatusText));
    }
}

void TWebForm::Decode() {
    DocumentState& s = doc.state;
    // processEvents lets the "Loading..." text paint before the blocking decode starts.
    StatusPanel[0]->setText(QStringLiteral("Loading..."));
    QCoreApplication::processEvents();
    Sky95->SuspendPainting(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    loader->OnProgress = busy->ProgressCallback();
    // The abort check pumps events itself, so a Cancel click during the decode can set
    // CancelRequest while the loader polls.
    loader->AbortRequested = [this] {
        QCoreApplication::processEvents();
        return doc.state.CancelRequest;
    };
    // Reset before decoding, so a cancel left over from an earlier load does not stop this one.
    doc.state.CancelRequest = false;
    ViewBeforeDecode();
    const bool ok = loader->Decode(CurrentLoadSettings());
    busy->EndProgress();
    // Both callbacks are dropped after the decode, so the loader no longer holds the lambda that
    // captures this window.
    loader->OnProgress = nullptr;
    loader->AbortRequested = nullptr;
    QGuiApplication::restoreOverrideCursor();
    // A new document has nothing to undo.
    DiscardBackUp(doc);
    RefreshCommandState();
    // On failure only the error text is kept. OpenCommand shows it and blanks the view.
    if (!ok) {
        IgnoreNextResize = false;
        loaderMessage_ = QString::fromStdString(loader->LastError());
        Sky95->SuspendPainting(false);
        return;
    }
    s.ImageModified = false;
    ShowNewImage();
    RefreshCaption();
    StatusPanel[0]->setText(QString::fromStdString(s.StatusText));
    StatusPanel[2]->setText(QString::fromStdString(doc.ImageDescription()));
    // The next Open dialog starts in the folder of the picture just decoded.
    options.OpenDir = QFileInfo(QString::fromStdString(s.CurrentFile)).absolutePath().toStdString();
    EnableCommands();
}

void TWebForm::ImportText() {
    DocumentState& s = doc.state;
    QString text;
    // If the text cannot be read, the error is shown and CurrentFile returns to the previous name.
    try {
        text = ReadTextDocument(s.CurrentFile);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(s.CurrentFile) + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
        s.CurrentFile = s.PreviousFile;
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The page is the visible part of the scroll box, as the text viewer shows it.
    const QSize area = ScrollBox->viewport()->size();
    Bitmap page = RenderTextPage(text, area.width(), area.height(), font());
    QGuiApplication::restoreOverrideCursor();
    ShowImportedPicture(std::move(page));
}

void TWebForm::ImportMetafile() {
    DocumentState& s = doc.state;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Bitmap picture;
    try {
        picture = RenderMetafile(s.CurrentFile, BackColorRgb());
    } catch (const std::exception& e) {
        // The wait cursor is restored before the error box, so the box is not shown under a busy
        // cursor.
        QGuiApplication::restoreOverrideCursor();
        ShowError(QString::fromStdString(s.CurrentFile) + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
        s.CurrentFile = s.PreviousFile;
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    ShowImportedPicture(std::move(picture));
}

void TWebForm::ShowImportedPicture(Bitmap&& picture) {
    DocumentState& s = doc.state;
    // An imported or pasted picture becomes the surface under kUntitled. Reload then ignores it,
    // and OpenWithoutDialog reports false for it.
    doc.surface = std::move(picture);
    s.CurrentFile = kUntitled;
    s.ImageWidth = doc.surface.Width();
    s.ImageHeight = doc.surface.Height();
    // The depth is always given as 24, whatever the source.
    s.ImageBitsPerPixel = 24;
    s.ReducedDecode = false;
    s.ImageLoaded = true;
    ImageChanged();
    RefreshCaption();
    // The flag is cleared after ImageChanged and RefreshCaption, so the new picture counts as
    // unmodified when ConfirmDiscard is next asked.
    s.ImageModified = false;
    EnableCommands();
}

void TWebForm::ReportUnsupported(const QString& what) {
    ShowError(QString::fromStdString(doc.state.CurrentFile) + QStringLiteral(": ") + what);
    doc.state.CurrentFile = doc.state.PreviousFile;
}

// The caller must already have set CurrentFile and CurrentExt. The result is true only when a
// picture is loaded from a real file.
bool TWebForm::OpenWithoutDialog() {
    DocumentState& s = doc.state;
    const int probe = loader->OpenByType(CurrentLoadSettings());
    if (probe == prText) {
        ImportText();
        return doc.state.ImageLoaded;
    }
    if (probe == prMetafile) {
        ImportMetafile();
        return false;
    }
    // Probed already when it is an image: decode without probing again.
    OpenCommand(probe < 1 ? OpenMode::WithProbe : OpenMode::WithoutProbe);
    return s.ImageLoaded && s.CurrentFile != kUntitled;
}

void TWebForm::DropFiles(const QStringList& files) {
    // Drops are ignored during a slideshow, when drops are turned off, or when no local file came
    // with the drop.
    if (doc.state.SlideshowRunning || !AcceptDrops || files.isEmpty()) return;
    activateWindow();
    std::vector<std::string> paths;
    for (const QString& f : files)
        paths.push_back(f.toStdString());
    // Asked first: No leaves the list as it was.
    if (!ConfirmDiscard()) return;
    if (paths.size() > 1) History.AppendOthers(paths);
    DocumentState& s = doc.state;
    s.PreviousFile = s.CurrentFile;
    s.CurrentFile = paths.front();
    s.CurrentExt = UpperExtension(s.CurrentFile);
    Sky95->SuspendPainting(true);
    // Cleared because the discard was already confirmed, so the open below does not ask a second
    // time.
    s.ImageModified = false;
    raise();
    OpenWithoutDialog();
}

void TWebForm::dragEnterEvent(QDragEnterEvent* e) {
    if (AcceptDrops && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TWebForm::dropEvent(QDropEvent* e) {
    QStringList files;
    // Only local files are kept. A drop with none of them reaches DropFiles with an empty list and
    // does nothing.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    e->acceptProposedAction();
    DropFiles(files);
}

void TWebForm::mnuReloadClick() {
    // Untitled or empty names have no file on disk to read again.
    if (doc.state.CurrentFile == kUntitled || doc.state.CurrentFile.empty()) return;
    if (!ConfirmDiscard()) return;
    doc.state.ImageModified = false;
    OpenWithoutDialog();
}

void TWebForm::PageCommand(PageMove move) {
    DocumentState& s = doc.state;
    if (!Allowed(rules::Pages)) return;
    if (!ConfirmDiscard()) return;
    // Count and page start at 1 and 0 before the ImgLib calls fill them in.
    int count = 1, page = 0;
    ImgPageCount(s.ImgHandle, &count);
    ImgGetPage(s.ImgHandle, &page);
    switch (move) {
    case PageMove::Previous:
        // Previous and Next wrap around. With 4 pages, Previous from page 0 goes to 3, and Next
        // from 3 goes back to 0.
        page = page == 0 ? count - 1 : page - 1;
        break;
    case PageMove::First:
        page = 0;
        break;
    case PageMove::Next:
        page = page + 1 >= count ? 0 : page + 1;
        break;
    case PageMove::Last:
        page = count - 1;
        break;
    }
    Sky95->Stretch = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Sky95->SuspendPainting(true);
    const bool ok = loader->MultiPageLoad(page, CurrentLoadSettings());
    Sky95->SuspendPainting(false);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        ShowError(QString::fromStdString(loader->LastError()));
        return;
    }
    // Page state and the modified flag change only after a successful load; a failed load leaves
    // them as they were.
    s.PageCount = count;
    s.CurrentPage = page;
    s.ImageModified = false;
    FitOrRedisplay();
    s.StatusText = "Page " + std::to_string(page + 1) + " of " + std::to_string(count);
    StatusPanel[0]->setText(QString::fromStdString(s.StatusText));
    StatusPanel[2]->setText(QString::fromStdString(doc.ImageDescription()));
}

} // namespace lumara
