/*
 * Tests how the viewer's stored settings move through a whole program run. At entry the fixed-size
 * binary record is read. At window creation it becomes options, with range repairs and the screen
 * depth applied. At close the window bounds are made absolute, and the record is written back with
 * a few string and binary values kept beside it. runOnce opens a separate SettingsStore on the
 * same path for each phase. The other tests cover absent, wrong-length, string-typed and corrupt
 * records, an unwritable path, the close-time bounds rules and which value names the close leaves
 * in the store.
 */
#include "app/settings/SettingsLifecycle.h"

#include "OptionFields.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace lumara;
using namespace lumara::test;

namespace {

// The bounds given to window creation. A first-run record takes all three window rectangles from
// it, as FirstRunWritesTheDefaults checks.
const TRect kStart{40, 30, 840, 630};

// One complete run: entry, window creation, optional changes, close.
struct ProgramRun {
    // What the entry read found. Present false means the record was missing or unusable, and the
    // defaults were used.
    StoredViewSettings stored;
    TOptions options;
    // Result of WriteSettingsAtClose: false when the store could not be written.
    bool written = false;
};

// Runs the phases in program order: the entry read, OptionsAtWindowCreation at the given screen
// depth, the optional change standing for what the user does, then the close. change may be empty,
// and then the options go back exactly as window creation made them.
ProgramRun runOnce(const std::string& path, int bitsPerPixel,
                   const std::function<void(TOptions&)>& change = {}) {
    ProgramRun run;
    SettingsStore entryStore(path);
    run.stored = ReadViewSettings(entryStore);
    SettingsStore store(path);
    run.options = OptionsAtWindowCreation(run.stored, store, bitsPerPixel, kStart);
    if (change) change(run.options);
    // The main bounds go in as they are. The two null pointers mean the comment and batch-editor
    // windows are closed. Present then decides whether their stored bounds are kept or the main
    // window's are taken, as BoundsAtClose spells out.
    StoreBoundsAtClose(run.options, run.options.MainBounds, nullptr, nullptr, run.stored.Present);
    SettingsStore closeStore(path);
    // The close writes over the record read at entry, so bytes that no option covers keep whatever
    // the store held.
    run.written = WriteSettingsAtClose(closeStore, run.stored.Record, run.options);
    return run;
}

// Empty when the value is missing, so the size checks that follow fail rather than reading
// nothing.
std::vector<uint8_t> storedRecord(const std::string& path) {
    return SettingsStore(path).ReadBinary(kViewSettingsValue).value_or(std::vector<uint8_t>());
}

void storeRecord(const std::string& path, const ViewSettingsBytes& bytes) {
    SettingsStore s(path);
    s.WriteBinary(kViewSettingsValue, bytes.data(), bytes.size());
    ASSERT_TRUE(s.Flush());
}

} // namespace

// With no file at all the record is still a full, all-zero ViewSettings. Entry checks that read
// MultipleViewers therefore see it off, unlike the first-run default written at close.
TEST(SettingsLifecycle, AbsentRecordReadsAsZerosForTheEntryChecks) {
    TempFolder dir;
    const StoredViewSettings stored = ReadViewSettings(SettingsStore(dir / "LUMARA.conf"));
    EXPECT_FALSE(stored.Present);
    EXPECT_EQ(stored.Record.ToBytes(), ViewSettingsBytes{});
    EXPECT_FALSE(stored.Record.MultipleViewers);
}

TEST(SettingsLifecycle, FirstRunWritesTheDefaults) {
    TempFolder dir;
    const std::string path = dir / "Korvane/LUMARA.conf";
    const ProgramRun run = runOnce(path, 24);
    EXPECT_FALSE(run.stored.Present);
    ASSERT_TRUE(run.written);

    const std::vector<uint8_t> bytes = storedRecord(path);
    // Exactly kViewSettingsSize bytes. A value of any other length reads as absent, as
    // WrongLengthRecordIsAbsentAndRewrittenWhole shows.
    ASSERT_EQ(bytes.size(), kViewSettingsSize);
    const ViewSettings s = *ViewSettings::FromBytes(bytes.data(), bytes.size());
    ViewSettings expected = DefaultViewSettings(24, kStart);
    EXPECT_EQ(s, expected);
    // Spelled out, for the fields whose first-run value matters to the user.
    EXPECT_TRUE(s.MenuBar && s.ToolBar && s.StatusBar && s.ButtonText && s.PathBox);
    EXPECT_TRUE(s.AutoReduce && s.AutoSize && s.AutoCenter);
    EXPECT_EQ(s.BackColor, 0u);
    EXPECT_EQ(s.JpegPalette, 3);
    EXPECT_EQ(s.SlideshowDelay, 1000);
    EXPECT_EQ(s.Volume, 500);
    EXPECT_EQ(s.PhotoCdStep, 3);
    EXPECT_EQ(s.EffectsSpeed, 1);
    EXPECT_TRUE(s.MultipleViewers);
    EXPECT_TRUE(s.FastRefresh);
    EXPECT_EQ(s.BatchEditorBounds, kStart);
    EXPECT_EQ(s.CommentBounds, kStart);
    EXPECT_EQ(s.MainBounds, kStart);
    // Padding and reserved bytes of a new record are zero.
    for (size_t at : {55, 74, 75, 93, 94, 95, 114, 115, 132, 137, 143, 145, 146, 147})
        EXPECT_EQ(bytes[at], 0) << "byte " << at;

    // The close writes both folder values as empty strings but leaves the JPEG wizard value out
    // entirely, so Has is false for it.
    SettingsStore store(path);
    EXPECT_EQ(store.ReadString(kOpenDirValue).value_or("<absent>"), "");
    EXPECT_EQ(store.ReadString(kSaveDirValue).value_or("<absent>"), "");
    EXPECT_FALSE(store.Has(kJpegWizardValue));

    // The second run finds them.
    const ProgramRun second = runOnce(path, 24);
    EXPECT_TRUE(second.stored.Present);
    // A second run that changes nothing writes back the very same bytes.
    EXPECT_EQ(storedRecord(path), bytes);
}

TEST(SettingsLifecycle, FirstRunOnAnEightBitScreenStoresFastRefreshOff) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    runOnce(path, 8);
    // Byte 144 is the FastRefresh flag, which the next test also checks. With 8 bits per pixel the
    // first-run default is off.
    EXPECT_EQ(storedRecord(path).at(144), 0);
}

// Each out-of-range field is brought back into range at window creation. The delay of 70000 and
// palette 7 become the defaults 1000 and 3, FaxQuality -1 becomes 0, and Volume 0 becomes 1.
TEST(SettingsLifecycle, OutOfRangeValuesAreRepairedAndWrittenBackRepaired) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    ViewSettings s = DefaultViewSettings(24, kStart);
    s.SlideshowDelay = 70000;
    s.JpegPalette = 7;
    s.FaxQuality = -1;
    s.Volume = 0;
    storeRecord(path, s.ToBytes());

    const ProgramRun run = runOnce(path, 24);
    EXPECT_TRUE(run.stored.Present);
    EXPECT_EQ(run.options.SlideshowDelay, 1000);
    EXPECT_EQ(run.options.JpegPalette, 3);
    EXPECT_EQ(run.options.FaxQuality, 0);
    EXPECT_EQ(run.options.Volume, 1);
    // The close writes the repaired values, not the stored out-of-range ones.
    const auto bytes = storedRecord(path);
    const ViewSettings back = *ViewSettings::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(back.SlideshowDelay, 1000);
    EXPECT_EQ(back.JpegPalette, 3);
}

// The stored record says on, but 8 bits per pixel forces it off, both in the options and in byte
// 144 written back.
TEST(SettingsLifecycle, FastRefreshIsForcedOffOnEightBitScreens) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    ViewSettings s = DefaultViewSettings(24, kStart);
    s.FastRefresh = true;
    storeRecord(path, s.ToBytes());
    const ProgramRun run = runOnce(path, 8);
    EXPECT_FALSE(run.options.FastRefresh);
    EXPECT_EQ(storedRecord(path).at(144), 0);
}

// Every field, padding and reserved bytes included, gets a non-default value. A byte that the run
// rebuilt instead of keeping would then differ from the original.
TEST(SettingsLifecycle, RecordRoundTripsByteForByteThroughARun) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    ViewSettings s = DefaultViewSettings(24, {12, 34, 1012, 734});
    s.BatchEditorBounds = {100, 110, 500, 400};
    s.CommentBounds = {200, 210, 600, 500};
    s.Pad55 = 0x55;
    s.Pad74 = {0x74, 0x75};
    s.Pad93 = {0x93, 0x94, 0x95};
    s.Pad114 = {0x14, 0x15};
    s.Reserved132 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.Pad145 = {0x45, 0x46, 0x47};
    s.CommonControlsLevel = 4;
    s.MediaFrameExtra1 = -17;
    s.MediaFrameExtra2 = 123456;
    s.MediaFrameExtra3 = 7;
    s.MediaReferenceResolution = 120;
    s.BackColor = 0x00123456;
    s.FitToWindow = true;
    s.UseScreen = true;
    s.VurJukebox = true;
    s.MultipleViewers = false;
    s.SlideshowDelay = 1;
    s.Volume = 999;
    s.TextPosition = 2;
    s.SvgaPalette = 1;
    s.EffectsSpeed = 3;
    s.PhotoCdStep = 6;
    s.FaxQuality = 3;
    s.JpegPalette = 0;
    const ViewSettingsBytes original = s.ToBytes();
    storeRecord(path, original);
    {
        SettingsStore st(path);
        // These values sit beside the record in the same store and must survive the run unchanged.
        st.WriteString(kOpenDirValue, "/home/u/Bilder");
        st.WriteString(kSaveDirValue, "/home/u/Out put");
        st.WriteBinary(kJpegWizardValue, std::vector<uint8_t>(16, 9));
        ASSERT_TRUE(st.Flush());
    }

    const ProgramRun run = runOnce(path, 32, [](TOptions& o) {
        // The window works the level out afresh; here it finds the same one.
        o.CommonControlsLevel = 4;
    });
    EXPECT_EQ(run.options.OpenDir, "/home/u/Bilder");
    EXPECT_EQ(run.options.SaveDir, "/home/u/Out put");
    const auto bytes = storedRecord(path);
    ASSERT_EQ(bytes.size(), original.size());
    // The whole record is compared byte for byte, not field by field, so the padding written back
    // is checked too.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), original.begin()));
    SettingsStore after(path);
    EXPECT_EQ(after.ReadString(kOpenDirValue).value_or(""), "/home/u/Bilder");
    EXPECT_EQ(after.ReadBinary(kJpegWizardValue).value_or(std::vector<uint8_t>()),
              std::vector<uint8_t>(16, 9));
}

TEST(SettingsLifecycle, EveryOptionChangedInARunReachesTheStoreAndTheNextRun) {
    // The run above writes back what it read, so an option that the close
    // forgets passes there; here every option leaves the run changed.
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    // The loop below asserts that every option field differs between first and second. Each field
    // therefore really has to change for the test to pass.
    const ViewSettingsBytes first = distinctRecord(0x9C, 0x40, true);
    // In range, so that the repairs at the start of the next run keep them.
    ViewSettings wanted = ViewSettings::FromBytes(distinctRecord(0x21, 0x80));
    wanted.FaxQuality = 2;
    wanted.JpegPalette = 1;
    wanted.EffectsSpeed = 3;
    wanted.SvgaPalette = 2;
    wanted.SlideshowDelay = 4300;
    wanted.Volume = 777;
    wanted.TextPosition = 1;
    wanted.PhotoCdStep = 5;
    const ViewSettingsBytes second = wanted.ToBytes();
    TOptions changed;
    // changed is the option set that the run's change will put in place wholesale.
    OptionsFromViewSettings(wanted, changed);
    storeRecord(path, first);

    // All options are replaced, then the common-controls level is set. The record stores that
    // level at kCommonControlsOffset, but the window works it out afresh.
    runOnce(path, 24, [&](TOptions& o) {
        o = changed;
        o.CommonControlsLevel = 3;
    });
    const std::vector<uint8_t> stored = storedRecord(path);
    ASSERT_EQ(stored.size(), kViewSettingsSize);
    ViewSettingsBytes bytes{};
    std::copy(stored.begin(), stored.end(), bytes.begin());
    // Each option field must hold second's value in the written bytes.
    for (const OptionField& f : kOptionFields) {
        SCOPED_TRACE(f.name);
        ASSERT_NE(valueIn(first, f), valueIn(second, f));
        EXPECT_EQ(valueIn(bytes, f), valueIn(second, f));
    }
    EXPECT_EQ(int32At(bytes, kCommonControlsOffset), 3);
    // Bytes outside every field must keep the first record's values, because the close writes over
    // the record read at entry.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!isFieldByte(i)) {
            EXPECT_EQ(bytes[i], first[i]) << "padding byte " << i;
        }

    // The next run reads what was written back. Every option must arrive as in second, which holds
    // only because the values were chosen in range.
    const ProgramRun next = runOnce(path, 24);
    for (const OptionField& f : kOptionFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.get(next.options), valueIn(second, f));
    }
}

// Each length other than kViewSettingsSize, zero included, makes the whole record absent. The
// close then writes a complete default record of the right size.
TEST(SettingsLifecycle, WrongLengthRecordIsAbsentAndRewrittenWhole) {
    for (const size_t size : {size_t(0), size_t(100), size_t(147), size_t(149), size_t(296)}) {
        SCOPED_TRACE(size);
        TempFolder dir;
        const std::string path = dir / "LUMARA.conf";
        {
            SettingsStore st(path);
            st.WriteBinary(kViewSettingsValue, std::vector<uint8_t>(size, 0xEE));
            st.WriteString(kOpenDirValue, "/not/used/without/a/record");
            ASSERT_TRUE(st.Flush());
        }
        const ProgramRun run = runOnce(path, 24);
        EXPECT_FALSE(run.stored.Present);
        // Without a usable record the separately stored open folder is not taken.
        EXPECT_EQ(run.options.OpenDir, "");
        EXPECT_EQ(run.options.JpegPalette, 3);
        const auto bytes = storedRecord(path);
        ASSERT_EQ(bytes.size(), kViewSettingsSize);
        EXPECT_EQ(*ViewSettings::FromBytes(bytes.data(), bytes.size()),
                  DefaultViewSettings(24, kStart));
    }
}

// The record must be a binary value. A string of 148 characters still reads as absent.
TEST(SettingsLifecycle, RecordStoredAsAStringIsAbsent) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    SettingsStore st(path);
    st.WriteString(kViewSettingsValue, std::string(148, 'x'));
    ASSERT_TRUE(st.Flush());
    EXPECT_FALSE(ReadViewSettings(SettingsStore(path)).Present);
}

// Unparsable file content gives exactly the default options. The close still writes, and
// afterwards the file loads in the Read state.
TEST(SettingsLifecycle, CorruptStoreGivesDefaults) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    writeFile(path, "\x00\x01garbage\nVControls5700=b:00\n");
    const ProgramRun run = runOnce(path, 24);
    EXPECT_FALSE(run.stored.Present);
    TOptions defaults;
    OptionsFromViewSettings(DefaultViewSettings(24, kStart), defaults);
    TOptions got = run.options;
    EXPECT_EQ(got, defaults);
    EXPECT_TRUE(run.written);
    EXPECT_EQ(SettingsStore(path).State(), SettingsStore::LoadState::Read);
}

// A regular file stands where a folder is needed, so the store path cannot be created. The run
// goes on with defaults, and the close just reports false.
TEST(SettingsLifecycle, UnwritableStoreIsQuiet) {
    TempFolder dir;
    writeFile(dir / "file", "x");
    const ProgramRun run = runOnce(dir / "file/Korvane/LUMARA.conf", 24);
    EXPECT_FALSE(run.written);
    EXPECT_EQ(run.options.Volume, 500);
}

// The main window's negative origin becomes its absolute value in every case (-30, -40 to 30, 40).
// An open comment or batch window gives its own bounds, made absolute the same way. A closed one
// keeps the stored bounds when settings were present, and on a first run takes the main window's.
TEST(SettingsLifecycle, BoundsAtClose) {
    const TRect main{-30, -40, 770, 560};
    const TRect comment{-5, 7, 300, 200};
    const TRect batch{15, -25, 415, 325};
    const TRect storedComment{1, 2, 3, 4};
    const TRect storedBatch{5, 6, 7, 8};
    struct Case {
        const char* name;
        bool commentOpen, batchOpen, present;
        TRect wantComment, wantBatch;
    };
    const Case cases[] = {
        {"both open", true, true, true, {5, 7, 300, 200}, {15, 25, 415, 325}},
        {"closed, settings present", false, false, true, storedComment, storedBatch},
        {"closed, first run", false, false, false, {30, 40, 770, 560}, {30, 40, 770, 560}},
        {"comment open, first run", true, false, false, {5, 7, 300, 200}, {30, 40, 770, 560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOptions o;
        o.CommentBounds = storedComment;
        o.BatchEditorBounds = storedBatch;
        StoreBoundsAtClose(o, main, c.commentOpen ? &comment : nullptr,
                           c.batchOpen ? &batch : nullptr, c.present);
        EXPECT_EQ(o.MainBounds, (TRect{30, 40, 770, 560}));
        EXPECT_EQ(o.CommentBounds, c.wantComment);
        EXPECT_EQ(o.BatchEditorBounds, c.wantBatch);
    }
}

// WriteSettingsAtClose makes origins absolute on its own as well. INT32_MIN has no positive
// counterpart in int32, and it is written as INT32_MAX.
TEST(SettingsLifecycle, CloseWritesAbsoluteOrigins) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    SettingsStore st(path);
    ViewSettings record;
    TOptions o;
    o.MainBounds = {-8, -8, 1000, 700};
    o.CommentBounds = {-1, 0, 10, 10};
    o.BatchEditorBounds = {INT32_MIN, 3, 10, 10};
    ASSERT_TRUE(WriteSettingsAtClose(st, record, o));
    const auto bytes = storedRecord(path);
    const ViewSettings s = *ViewSettings::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(s.MainBounds, (TRect{8, 8, 1000, 700}));
    EXPECT_EQ(s.CommentBounds, (TRect{1, 0, 10, 10}));
    EXPECT_EQ(s.BatchEditorBounds.Left, INT32_MAX);
}

// The wizard value written to st before the close goes out together with the record, so nothing is
// pending afterwards. A fresh store then lists exactly these six value names.
TEST(SettingsLifecycle, CloseWritesOtherValuesOfTheSameStoreTogether) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    SettingsStore st(path);
    ViewSettings record;
    TOptions o;
    o.OpenDir = "/in";
    o.SaveDir = "/out";
    const std::vector<uint8_t> wizard = {75, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    st.WriteBinary(kJpegWizardValue, wizard);
    ASSERT_TRUE(WriteSettingsAtClose(st, record, o));
    EXPECT_FALSE(st.Pending());
    SettingsStore after(path);
    EXPECT_EQ(after.ValueNames(), (std::vector<std::string>{
                                      kColourProfilesValue, kJpegWizardValue, kOpenDirValue,
                                      kSaveDirValue, kTurnByOrientationValue, kViewSettingsValue}));
    EXPECT_EQ(after.ReadBinary(kJpegWizardValue).value_or(std::vector<uint8_t>()), wizard);
    EXPECT_EQ(after.ReadString(kSaveDirValue).value_or(""), "/out");
}

// TurnByOrientation and ConvertColourProfiles are kept as separate values beside the fixed record.
// Each combination must survive a close and the next window creation.
TEST(SettingsLifecycle, TheTwoLoadOptionsLiveBesideTheRecord) {
    TempFolder dir;
    const std::string path = dir / "LUMARA.conf";
    const TRect bounds{0, 0, 800, 600};
    {
        // Absent (a first run, or a store from before them): both on.
        SettingsStore st(path);
        StoredViewSettings stored = ReadViewSettings(st);
        const TOptions o = OptionsAtWindowCreation(stored, st, 24, bounds);
        EXPECT_TRUE(o.TurnByOrientation);
        EXPECT_TRUE(o.ConvertColourProfiles);
    }
    struct Case {
        bool turn, profiles;
    };
    // Only combinations with at least one option off, since an absent value already reads as on.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SettingsStore st(path);
        ViewSettings record;
        TOptions o;
        o.TurnByOrientation = c.turn;
        o.ConvertColourProfiles = c.profiles;
        ASSERT_TRUE(WriteSettingsAtClose(st, record, o));
        SettingsStore again(path);
        StoredViewSettings stored = ReadViewSettings(again);
        const TOptions read = OptionsAtWindowCreation(stored, again, 24, bounds);
        EXPECT_EQ(read.TurnByOrientation, c.turn);
        EXPECT_EQ(read.ConvertColourProfiles, c.profiles);
        // The fixed record does not hold them: its size is unchanged.
        EXPECT_EQ(again.ReadBinary(kViewSettingsValue)->size(), ViewSettings().ToBytes().size());
    }
}
