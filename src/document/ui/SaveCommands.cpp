/*
 * Declares the Save As, Save button and JPEG Compress commands and carries out saving. Save picks
 * the type and path, by dialog or silently for a batch SAVE with a suffix. It then asks the
 * confirmations and options, hands a SaveRequest to SaveDocumentAs and reports the result.
 * LastType, LastOptions, BatchSaveMark and the save folder held by the hooks carry choices from
 * one save to the next. The JPEG wizard settings and the keep-metadata flag are read from the
 * settings store on first use and written back only by WriteJpegSettings.
 */
#include "SaveCommands.h"

#include "TJpegWizardForm.h"
#include "TSaveOptionsForm.h"
#include "app/settings/SettingsStore.h"
#include "document/Document.h"
#include "document/FileTypes.h"
#include "document/SaveAs.h"
#include "gui/CommandHost.h"
#include "gui/Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <map>

namespace lumara {

namespace fs = std::filesystem;

namespace {

// The keep-camera-data option, beside the fixed 16-byte record.
constexpr const char* kKeepMetadataValue = "JPGkeepMeta";

// Shown before a deflate-Adobe TIFF save until the user answers it with Ignore.
const QString kDeflateWarning = QStringLiteral("This TIFF deflate format should be used to export\n"
                                               "images to Adobe PhotoShop and ImageReady.\n\n"
                                               "Many apps will NOT read this TIFF variant.\n\n"
                                               "Click [Ignore] to avoid this message.");

// For example, label PNG with extension png gives "PNG (*.png)". The same text is matched back
// after the dialog to find the chosen type.
QString FilterEntry(const SaveAsEntry& e) {
    return QString::fromStdString(e.label) + QStringLiteral(" (*.") +
           QString::fromStdString(e.extension) + QStringLiteral(")");
}

QString Name(const std::string& path) {
    return QString::fromStdString(fs::path(path).filename().string());
}

} // namespace

SaveCommands::SaveCommands(CommandHost& host, SaveWindowHooks hooks)
    : host_(host), hooks_(std::move(hooks)) {}

std::vector<Command> SaveCommands::Rows() {
    using namespace rules;
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    // Ctrl+S and Ctrl+Shift+S both start the same Save As flow as the tool button.
    Command save =
        MenuCommand("mnuSaveV", "&Save &As", "mnuFile", [this] { mnuSaveClick(); }, ImageMenus,
                    {key(Qt::CTRL | Qt::Key_S), key(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    save.helpContext = 115;
    Command button = OnToolBar(MenuCommand(
                                   "btn2_Save", "Save", "", [this] { mnuSaveClick(); }, ImageMenus),
                               "ToolBar2", 20, "Save");
    button.helpContext = 115;
    Command compress =
        MenuCommand("mnuCompress1", "&Compress", "mnuTools/mnuSaveJpeg",
                    [this] { mnuCompress1Click(); }, ImageMenus, {key(Qt::CTRL | Qt::Key_J)});
    compress.helpContext = 115;
    return {
        save,
        button,
        Submenu("mnuTools", "&Tools", ""),
        Submenu("mnuSaveJpeg", "&JPEG", "mnuTools"),
        compress,
    };
}

// Reads the store only while jpeg_ is not Loaded. A missing or unparsable record leaves default
// settings. A stored keep-metadata value other than "0" turns keeping on, while a missing one
// leaves keepMetadata_ as it was.
TJpegSettings& SaveCommands::JpegSettings() {
    if (!jpeg_.Loaded()) {
        const SettingsStore store;
        jpeg_ = TJpegSettings();
        if (auto bytes = store.ReadBinary(kJpegWizardValue))
            if (auto parsed = TJpegSettings::Parse(bytes->data(), bytes->size())) jpeg_ = *parsed;
        if (auto keep = store.ReadString(kKeepMetadataValue)) keepMetadata_ = *keep != "0";
    }
    return jpeg_;
}

// Calls JpegSettings first so that keepMetadata_ reflects the stored value.
bool SaveCommands::KeepJpegMetadata() {
    JpegSettings();
    return keepMetadata_;
}

void SaveCommands::WriteJpegSettings() {
    // Nothing is written while the settings were never loaded, so defaults never overwrite the
    // stored record.
    if (!jpeg_.Loaded()) return;
    SettingsStore store;
    const auto record = jpeg_.Serialize();
    store.WriteBinary(kJpegWizardValue, record.data(), record.size());
    store.WriteString(kKeepMetadataValue, keepMetadata_ ? "1" : "0");
    store.Flush();
}

void SaveCommands::mnuSaveClick() {
    Save(false, {});
}

bool SaveCommands::BatchSave(const std::string& suffix) {
    // The picture keeps naming its source, so that later SAVE lines are named
    // after it and NEXT moves on from it.
    DocumentState& s = host_.Doc().state;
    const std::string file = s.CurrentFile, previous = s.PreviousFile, ext = s.CurrentExt;
    // Reset so that only a cancel during this call keeps the mark from being set.
    dialogCancelled_ = false;
    const bool saved = Save(true, suffix);
    // The saved state is put back whatever Save returned.
    s.CurrentFile = file;
    s.PreviousFile = previous;
    s.CurrentExt = ext;
    // A cancelled dialog leaves the mark unset: the next SAVE asks again
    // instead of writing silently to whatever folder is current.
    if (!dialogCancelled_) BatchSaveMark = true;
    return saved;
}

bool SaveCommands::AskOptions(int type, SaveOptions& options) {
    // AVIF, JPEG XL and WebP ask for quality only. Lossy JPEG types and PNG get the form with
    // progressive and metadata options. Every other type saves without an options dialog.
    if (type == stAvif || type == stJxl || type == stWebp) {
        static const std::map<int, QString> kNames = {{stAvif, QStringLiteral("AVIF")},
                                                      {stJxl, QStringLiteral("JPEG XL")},
                                                      {stWebp, QStringLiteral("WebP")}};
        TSaveOptionsForm form(kNames.at(type), options.CompressQuality, host_.Window());
        if (Dialogs().ExecForm(form) != QDialog::Accepted) return false;
        options.CompressQuality = form.CompressQuality();
        return true;
    }
    const bool jpeg = IsLossySaveType(type);
    if (!jpeg && type != stPng) return true;
    TSaveOptionsForm form(jpeg, options.CompressQuality, options.Progressive, KeepJpegMetadata(),
                          host_.Window());
    if (Dialogs().ExecForm(form) != QDialog::Accepted) return false;
    // PNG takes only the progressive setting; quality and the metadata flag change only for JPEG.
    if (jpeg) options.CompressQuality = form.CompressQuality();
    options.Progressive = form.Progressive();
    if (jpeg) keepMetadata_ = form.KeepMetadata();
    return true;
}

bool SaveCommands::Save(bool fromBatch, const std::string& suffix) {
    Document& doc = host_.Doc();
    DocumentState& s = doc.state;
    // The depth decides which types are offered: the surface's depth when there is a surface,
    // otherwise the depth recorded for the image.
    const int depth = doc.surface.Empty() ? s.ImageBitsPerPixel : doc.surface.Depth();
    const std::vector<const SaveAsEntry*> entries = SaveAsEntriesFor(depth);
    const auto offered = [&](int type) {
        return std::any_of(entries.begin(), entries.end(),
                           [type](const SaveAsEntry* e) { return e->index == type; });
    };
    // A remembered type that this depth does not offer falls back to BMP.
    if (!offered(LastType)) LastType = stBmp;

    const std::string source = s.CurrentFile;
    // kUntitled counts as no source, so it is never compared with the target or used for the
    // folder and name.
    const bool hasSource = !source.empty() && source != kUntitled;
    std::string& saveDir = hooks_.saveDir();
    std::string path;
    int type = LastType;
    SaveOptions options = LastOptions;

    if (fromBatch) {
        if (const std::string problem = SaveSuffixProblem(suffix); !problem.empty()) {
            ShowError(QStringLiteral("SAVE: ") + QString::fromStdString(problem));
            return false;
        }
    }
    // The silent path needs an earlier batch save that was not cancelled, a non-empty suffix and
    // BMP as the last type. With no source it writes into the save folder under the untitled name.
    if (fromBatch && BatchSaveMark && !suffix.empty() && LastType == stBmp) {
        // No dialog: beside the file the picture came from.
        const std::string folder = hasSource ? fs::path(source).parent_path().string() : saveDir;
        path = BatchSavePath(folder, hasSource ? source : std::string(kUntitled), suffix, "bmp");
        type = stBmp;
    } else {
        QString filter;
        QString selected;
        for (const SaveAsEntry* e : entries) {
            if (!filter.isEmpty()) filter += QStringLiteral(";;");
            filter += FilterEntry(*e);
            if (e->index == LastType) selected = FilterEntry(*e);
        }
        // The proposed name is the source's stem plus the suffix. It goes in the save folder, else
        // the source's folder, else no folder.
        std::string proposed =
            (hasSource ? fs::path(source).stem().string() : std::string(kUntitled)) + suffix;
        std::string folder = saveDir;
        if (folder.empty() && hasSource) folder = fs::path(source).parent_path().string();
        FileDialogRequest request;
        request.caption = QStringLiteral("Save Image As");
        request.directory = QString::fromStdString(
            folder.empty() ? proposed : (fs::path(folder) / proposed).string());
        request.filter = filter;
        request.selectedFilter = selected;
        const QString chosen = Dialogs().SaveFile(request);
        // An empty answer is a cancel: the mark is cleared so the next batch SAVE opens the dialog
        // again.
        if (chosen.isEmpty()) {
            BatchSaveMark = false;
            dialogCancelled_ = true;
            return false;
        }
        // The type follows the filter held in request.selectedFilter after the dialog; when no
        // entry matches, it stays LastType.
        for (const SaveAsEntry* e : entries)
            if (FilterEntry(*e) == request.selectedFilter) type = e->index;
        path = chosen.toStdString();
        // A name without the type's extension gets it.
        const std::string ext = FindSaveAsEntry(type)->extension;
        const FileType* named = FileTypeOfPath(path);
        // The extension is added when the name's type differs from the chosen one, e.g. photo.jpg
        // saved as PNG becomes photo.jpg.png.
        if (!named || named != FileTypeOfSaveAs(type)) path += "." + ext;
        if (type == stTiffDeflateAdobe && !DeflateWarningDismissed &&
            Dialogs().Message(kDeflateWarning, BoxKind::Warning, BoxButtons::OK) ==
                BoxResult::Ignore)
            DeflateWarningDismissed = true;
        // Replacing some other existing file needs Yes here; replacing the source is asked
        // separately below.
        if (fs::exists(path) && !(hasSource && SameFile(path, source)) &&
            Dialogs().Message(Name(path) + QStringLiteral(" already exists.\nDo you want to "
                                                          "replace it?"),
                              BoxKind::Confirmation, BoxButtons::YesNo) != BoxResult::Yes)
            return false;
        // LastType and LastOptions change only once the options dialog is accepted, so a cancel at
        // any earlier point keeps the previous choice.
        if (!AskOptions(type, options)) return false;
        LastType = type;
        LastOptions = options;
    }

    // A script never writes over the file its picture came from.
    if (fromBatch && hasSource && SameFile(path, source)) {
        ShowError(QStringLiteral("SAVE: ") + Name(path) +
                  QStringLiteral(" is the file this picture came from; it is not replaced."));
        return false;
    }
    // Questions before anything changes: the file the picture came from is
    // replaced only when the user says so.
    if (hasSource && SameFile(path, source)) {
        const QString lossy = IsLossySaveType(type)
                                  ? QStringLiteral("A JPEG loses some detail every time it is "
                                                   "saved.\n")
                                  : QString();
        if (Dialogs().Message(Name(path) +
                                  QStringLiteral(" is the file this picture came from.\n") + lossy +
                                  QStringLiteral("Replace it?"),
                              BoxKind::Confirmation, BoxButtons::YesNo) != BoxResult::Yes)
            return false;
    }
    // A picture decoded at a reduction and then edited is saved at its reduced size only with the
    // user's consent.
    if (EditedReducedDecode(s) &&
        Dialogs().Message(QStringLiteral("This picture was edited at 1:%1 of its size.\nSave "
                                         "it at %2 x %3?")
                              .arg(s.ReductionFactor)
                              .arg(doc.surface.Width())
                              .arg(doc.surface.Height()),
                          BoxKind::Confirmation, BoxButtons::YesNo) != BoxResult::Yes)
        return false;

    hooks_.busy(QStringLiteral("Saving ") + Name(path) + QStringLiteral(" ..."));
    // Lets the busy status repaint before the write, which may take long.
    QCoreApplication::processEvents();
    SaveRequest request;
    request.path = path;
    request.type = type;
    request.options = options;
    request.keepJpegMetadata = KeepJpegMetadata();
    request.estimateAsEightBit = hooks_.eightBitEstimate && hooks_.eightBitEstimate();
    const SaveResult result = SaveDocumentAs(doc, request);
    hooks_.ready();
    if (result.status == SaveStatus::NoSpace) {
        // Running out of space also sets CancelRequest, so long loops stop between steps.
        s.CancelRequest = true;
        ShowWarning(QString::fromStdString(result.message));
        return false;
    }
    if (!result.ok()) {
        ShowError(QString::fromStdString(result.message) + QStringLiteral("\n\n") +
                  QString::fromStdString(result.reason));
        return false;
    }
    // The folder is remembered only after a successful write, for the next dialog and for the
    // untitled batch path.
    saveDir = fs::path(path).parent_path().string();
    // A batch save leaves the browsing list as it is: the run walks that list.
    if (!fromBatch) hooks_.saved();
    return true;
}

void SaveCommands::mnuCompress1Click() {
    if (!host_.BeginImageOperation()) return;
    Document& doc = host_.Doc();
    TJpegSettings& settings = JpegSettings();
    // One type value goes to the wizard while a batch runs and another one otherwise.
    const int type = doc.state.BatchRunning ? 998 : 999;
    const bool modified = doc.state.ImageModified;
    TJpegWizardForm form(doc.surface, settings, type, host_.Window());
    Dialogs().ExecForm(form);
    // The settings are replaced by the form's settings however the dialog closed.
    const TJpegSettings chosen = form.Settings();
    settings = chosen;
    // Only a positive tested scale updates CompressTag.
    if (form.TestedScale() > 0) CompressTag = form.TestedScale();
    // The wizard never changes the picture: the backup goes back whatever happened.
    host_.UndoLastChange();
    // ImageModified is set back to the value read before the wizard ran.
    doc.state.ImageModified = modified;
}

} // namespace lumara
