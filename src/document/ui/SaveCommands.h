#pragma once
// Saving from the window: File > Save As (and the Save tool button), the
// settings form for JPEG and PNG, Tools > JPEG > Compress with the
// compression wizard, and the batch SAVE line's Save As. The work is
// SaveDocumentAs's; this group asks the questions around it.

#include "codecs/jpeg/TJpegSettings.h"
#include "document/ImageWriter.h"
#include "gui/CommandRegistry.h"

#include <QString>

#include <functional>
#include <string>

namespace lumara {

class CommandHost;

// What saving needs of the window beyond CommandHost.
struct SaveWindowHooks {
    std::function<void(const QString&)> busy; // busy text and hourglass
    std::function<void()> ready;              // StatusReady
    // After a save: the browsing list, the caption and the path box.
    std::function<void()> saved;
    // The save dialog's folder ("SaveDir"), kept in the options.
    std::function<std::string&()> saveDir;
    // On a 256-colour screen with the reduction to 236 colours on.
    std::function<bool()> eightBitEstimate;
};

class SaveCommands {
  public:
    SaveCommands(CommandHost& host, SaveWindowHooks hooks);
    std::vector<Command> Rows();

    // File > Save As and the Save button.
    void mnuSaveClick();
    // The batch SAVE line: Save As in batch form with the file-name suffix.
    // Without a dialog once a SAVE has chosen BMP; beside the source file;
    // never over the source without asking. False when nothing was written.
    bool BatchSave(const std::string& suffix);
    // Tools > JPEG > Compress: the compression wizard (type 998 while a
    // batch runs, 999 otherwise); the picture is left as it was.
    void mnuCompress1Click();

    // The JPEG settings record, read from the settings store on first use.
    TJpegSettings& JpegSettings();
    bool KeepJpegMetadata();
    // Writes the record (and the keep-metadata option) back when it was
    // loaded in this run; the window's close calls it.
    void WriteJpegSettings();

    // What the save dialog remembers while the program runs.
    int LastType = stJpegColor;
    SaveOptions LastOptions;
    // Set after a batch SAVE, cleared by a cancelled dialog and the end of a run.
    bool BatchSaveMark = false;
    // The deflate warning answered with Ignore.
    bool DeflateWarningDismissed = false;
    // The Compress item's Tag: the wizard's last tested scale (at most 255).
    int CompressTag = 0;

  private:
    bool Save(bool fromBatch, const std::string& suffix);
    bool AskOptions(int type, SaveOptions& options);
    bool WriteAs(const std::string& path, int type, const SaveOptions& options);

    CommandHost& host_;
    SaveWindowHooks hooks_;
    TJpegSettings jpeg_ = TJpegSettings::NotLoaded();
    bool keepMetadata_ = true;
    bool dialogCancelled_ = false; // the last batch save's dialog was cancelled
};

} // namespace lumara
