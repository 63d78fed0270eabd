/*
 * Carries the settings through a window's life: reading the binary view record from the store,
 * turning it (or defaults) into working options when the window is created, folding window bounds
 * into those options at close, and writing options and side values back. ReadViewSettings comes
 * first; OptionsAtWindowCreation then repairs or replaces the record in place. The same record
 * object is later handed to WriteSettingsAtClose, so record bytes the options do not cover are
 * written back as they were read. StoreBoundsAtClose runs before the write.
 */
#include "SettingsLifecycle.h"

#include <climits>

namespace lumara {

namespace {

// INT_MIN has no positive int, so it maps to INT_MAX instead of overflowing; -20 gives 20.
int absolute(int v) {
    return v == INT_MIN ? INT_MAX : (v < 0 ? -v : v);
}

// Only the origin is made non-negative; Right and Bottom are kept, so {-8, -8, 1928, 1048} becomes
// {8, 8, 1928, 1048}.
TRect withAbsoluteOrigin(TRect r) {
    r.Left = absolute(r.Left);
    r.Top = absolute(r.Top);
    return r;
}

} // namespace

StoredViewSettings ReadViewSettings(const SettingsStore& store) {
    StoredViewSettings stored;
    // A missing value, or bytes FromBytes rejects, leave Present false and Record
    // default-constructed.
    if (const auto bytes = store.ReadBinary(kViewSettingsValue)) {
        if (auto record = ViewSettings::FromBytes(bytes->data(), bytes->size())) {
            stored.Record = *record;
            stored.Present = true;
        }
    }
    return stored;
}

TOptions OptionsAtWindowCreation(StoredViewSettings& stored, const SettingsStore& store,
                                 int displayBitsPerPixel, const TRect& startBounds) {
    TOptions options;
    if (stored.Present) {
        // Repaired before conversion so the options never see the unrepaired values.
        RepairViewSettings(stored.Record, displayBitsPerPixel);
        OptionsFromViewSettings(stored.Record, options);
        options.OpenDir = store.ReadString(kOpenDirValue).value_or(std::string());
        options.SaveDir = store.ReadString(kSaveDirValue).value_or(std::string());
    } else {
        // Without a record, defaults become the record so the close has a whole record to write;
        // the folders stay empty.
        stored.Record = DefaultViewSettings(displayBitsPerPixel, startBounds);
        OptionsFromViewSettings(stored.Record, options);
    }
    // Beside the record, on unless stored as "0".
    options.TurnByOrientation = store.ReadString(kTurnByOrientationValue).value_or("1") != "0";
    options.ConvertColourProfiles = store.ReadString(kColourProfilesValue).value_or("1") != "0";
    return options;
}

// A null window pointer keeps whatever bounds the options already hold when settings were read;
// with no stored settings, the main window's bounds stand in.
void StoreBoundsAtClose(TOptions& options, const TRect& mainBounds, const TRect* commentBounds,
                        const TRect* batchEditorBounds, bool settingsWerePresent) {
    options.MainBounds = withAbsoluteOrigin(mainBounds);
    if (commentBounds)
        options.CommentBounds = withAbsoluteOrigin(*commentBounds);
    else if (!settingsWerePresent)
        options.CommentBounds = options.MainBounds;
    if (batchEditorBounds)
        options.BatchEditorBounds = withAbsoluteOrigin(*batchEditorBounds);
    else if (!settingsWerePresent)
        options.BatchEditorBounds = options.MainBounds;
}

// Strings and the record are only queued in the store; Flush writes them all together, and its
// result is returned, false meaning the file was left untouched.
bool WriteSettingsAtClose(SettingsStore& store, ViewSettings& record, const TOptions& options) {
    store.WriteString(kOpenDirValue, options.OpenDir);
    store.WriteString(kSaveDirValue, options.SaveDir);
    store.WriteString(kTurnByOrientationValue, options.TurnByOrientation ? "1" : "0");
    store.WriteString(kColourProfilesValue, options.ConvertColourProfiles ? "1" : "0");
    OptionsToViewSettings(options, record);
    // Normalised again because the options may have changed after StoreBoundsAtClose.
    record.MainBounds = withAbsoluteOrigin(record.MainBounds);
    record.CommentBounds = withAbsoluteOrigin(record.CommentBounds);
    record.BatchEditorBounds = withAbsoluteOrigin(record.BatchEditorBounds);
    const ViewSettingsBytes bytes = record.ToBytes();
    store.WriteBinary(kViewSettingsValue, bytes.data(), bytes.size());
    return store.Flush();
}

} // namespace lumara
