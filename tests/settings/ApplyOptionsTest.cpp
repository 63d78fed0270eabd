/*
 * Tests ApplyOptions, which copies the dialog's boxes into the options and drives a recording
 * target, by comparing the ordered names of the calls the target logs with the expected sequences.
 * Several tests apply twice on one target, and each run's calls are checked alone. The last test
 * covers OptionsStartPage and OptionsHelpContext, which map the two start flags and the page to
 * values.
 */
#include "app/settings/OptionsTarget.h"

#include "RecordingTarget.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace lumara;

namespace {
using Calls = std::vector<std::string>;

// The log is cleared first so the result holds only this run's calls; without it, a second apply
// on the same target would also return the calls of the first.
Calls apply(const TOptions& boxes, TOptions& options, RecordingTarget& target) {
    target.calls.clear();
    ApplyOptions(boxes, options, target);
    return target.calls;
}
} // namespace

TEST(ApplyOptions, NothingChangedStillClosesTheLibraryImageAndSetsFastPaint) {
    TOptions options;
    RecordingTarget target;
    // Boxes and options are the same object here, so nothing differs, yet these two calls still
    // happen and the options stay at their defaults.
    EXPECT_EQ(apply(options, options, target), (Calls{"close library image", "fast paint on"}));
    EXPECT_EQ(options, TOptions());
}

TEST(ApplyOptions, ChangedBarsRunTheirViewCommandsAndRelayout) {
    TOptions options;
    TOptions boxes = options;
    boxes.ToolBar = false;
    boxes.PathBox = false;
    boxes.StatusBar = false;
    RecordingTarget target;
    // The order is part of the expectation: status bar, tool bar, then path box, with relayout
    // coming last, after the fast paint call.
    EXPECT_EQ(apply(boxes, options, target),
              (Calls{"close library image", "hide status bar", "hide tool bar", "hide path box",
                     "fast paint on", "relayout"}));
    EXPECT_FALSE(options.ToolBar);
    EXPECT_FALSE(options.PathBox);
    EXPECT_FALSE(options.StatusBar);
    EXPECT_TRUE(options.MenuBar);
    // Applying the same boxes again changes no bar.
    EXPECT_EQ(apply(boxes, options, target), (Calls{"close library image", "fast paint on"}));
}

TEST(ApplyOptions, FastPaintAndUseScreenAreOffBelowNineBits) {
    TOptions options;
    TOptions boxes = options;
    boxes.FastRefresh = true;
    boxes.UseScreen = true;
    RecordingTarget target;
    target.bitsPerPixel = 8;
    // No bar changes, so the fast paint call is the last one logged; at 8 bits it is "off" even
    // though the box asks for fast refresh.
    EXPECT_TRUE(apply(boxes, options, target).back() == "fast paint off");
    EXPECT_TRUE(options.FastRefresh); // the option keeps what the box says
    // Unlike FastRefresh, UseScreen is stored cleared at 8 bits, and at 16 bits the same boxes
    // leave it true.
    EXPECT_FALSE(options.UseScreen);
    target.bitsPerPixel = 16;
    apply(boxes, options, target);
    EXPECT_TRUE(target.called("fast paint on"));
    EXPECT_TRUE(options.UseScreen);
}

TEST(ApplyOptions, ReopensTheDocumentWhenItsDecodingChanged) {
    struct Case {
        const char* name;
        int bpp;
        const char* ext;
        int pages;
        void (*change)(TOptions&);
        bool reopen;
        const char* call;
    };
    // Each case changes one decoding option. A reopen is expected only for the JPEG palette at 8
    // bits with a .JPG or .JPEG extension, for the fax quality with more than one page, and for
    // the photo CD step with a .PCD extension.
    const Case cases[] = {
        {"jpeg palette, 8 bits, jpeg", 8, ".JPG", 1, [](TOptions& b) { b.JpegPalette = 0; }, true,
         "reopen for jpeg palette"},
        {"jpeg palette, 8 bits, jpe", 8, ".JPEG", 1, [](TOptions& b) { b.JpegPalette = 1; }, true,
         "reopen for jpeg palette"},
        {"jpeg palette, 24 bits", 24, ".JPG", 1, [](TOptions& b) { b.JpegPalette = 0; }, false, ""},
        {"jpeg palette, 8 bits, png", 8, ".PNG", 1, [](TOptions& b) { b.JpegPalette = 0; }, false,
         ""},
        {"fax quality, 3 pages", 24, ".TIF", 3, [](TOptions& b) { b.FaxQuality = 2; }, true,
         "reopen for fax quality"},
        {"fax quality, 1 page", 24, ".TIF", 1, [](TOptions& b) { b.FaxQuality = 2; }, false, ""},
        {"photo cd step, pcd", 24, ".PCD", 1, [](TOptions& b) { b.PhotoCdStep = 5; }, true,
         "reopen for photo cd step"},
        {"photo cd step, jpg", 24, ".JPG", 1, [](TOptions& b) { b.PhotoCdStep = 5; }, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOptions options;
        TOptions boxes = options;
        c.change(boxes);
        RecordingTarget target;
        target.bitsPerPixel = c.bpp;
        target.currentExt = c.ext;
        target.pageCount = c.pages;
        apply(boxes, options, target);
        // The options take the box values whether or not the document is reopened.
        EXPECT_EQ(options.JpegPalette, boxes.JpegPalette);
        EXPECT_EQ(options.FaxQuality, boxes.FaxQuality);
        EXPECT_EQ(options.PhotoCdStep, boxes.PhotoCdStep);
        // Calls are counted by their "reopen" prefix, so a case fails if more than one reopen
        // runs, not only if the wrong one runs.
        int reopens = 0;
        for (const auto& call : target.calls)
            if (call.rfind("reopen", 0) == 0) ++reopens;
        EXPECT_EQ(reopens, c.reopen ? 1 : 0);
        if (c.reopen) {
            EXPECT_TRUE(target.called(c.call));
        }
    }
}

TEST(ApplyOptions, BackColourGoesToTheWindow) {
    TOptions options;
    TOptions boxes = options;
    // In the options this value reads 0x00RRGGBB, so the window receives the colour named
    // "#ff8040".
    boxes.BackColor = 0x00FF8040;
    RecordingTarget target;
    apply(boxes, options, target);
    EXPECT_EQ(options.BackColor, 0x00FF8040u);
    EXPECT_TRUE(target.called("back color #ff8040"));
}

TEST(ApplyOptions, SystemBackColourGoesToTheWindowInTheSchemesColour) {
    // The button face of the desktop scheme, kept as stored; the window is
    // given the scheme's colour, as at start-up, not black.
    TOptions options;
    TOptions boxes = options;
    boxes.BackColor = 0x8000000F;
    RecordingTarget target;
    apply(boxes, options, target);
    EXPECT_EQ(options.BackColor, 0x8000000Fu);
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    ASSERT_NE(face, QColor(0, 0, 0)); // else the case could not tell them apart
    EXPECT_TRUE(target.called("back color " + face.name().toStdString()));
}

TEST(ApplyOptions, VolumeIsAtLeastOneAndReachesAnExistingPlayer) {
    TOptions options;
    TOptions boxes = options;
    boxes.Volume = 0;
    RecordingTarget target;
    apply(boxes, options, target);
    // A volume of 0 is stored as 1. No player exists yet, so no volume call is logged, not even
    // the one for -6908, the level MediaPlayerVolume gives for 1.
    EXPECT_EQ(options.Volume, 1);
    EXPECT_FALSE(target.called("player volume -6908"));

    target.playerExists = true;
    boxes.Volume = 1000;
    apply(boxes, options, target);
    EXPECT_EQ(options.Volume, 1000);
    // The full volume of 1000 reaches the now existing player as level 0.
    EXPECT_TRUE(target.called("player volume 0"));
}

TEST(ApplyOptions, MediaControlsReachThePlayerInMediaModeOnly) {
    TOptions options;
    TOptions boxes = options;
    boxes.MediaTrackBar = false;
    RecordingTarget target;
    apply(boxes, options, target);
    EXPECT_FALSE(options.MediaTrackBar);
    // Outside media mode, the changed track bar sends no media controls call to the player.
    EXPECT_FALSE(target.called("media controls 110"));

    boxes.MediaStatusLine = false;
    target.mediaMode = true;
    apply(boxes, options, target);
    EXPECT_FALSE(options.MediaStatusLine);
    // In media mode, the string logged reflects both bars turned off so far.
    EXPECT_TRUE(target.called("media controls 010"));
}

TEST(ApplyOptions, PlainSettingsAreStored) {
    TOptions options;
    TOptions boxes = options;
    boxes.MultipleViewers = false;
    boxes.AutoReduce = false;
    boxes.AutoSize = false;
    boxes.AutoCenter = false;
    boxes.MaxFullScreen = false;
    boxes.EffectsSpeed = 3;
    boxes.SvgaPalette = 2;
    boxes.TextPosition = 1;
    boxes.AutoSizeVideo = false;
    boxes.AlwaysFullScreen = false;
    boxes.VurJukebox = true;
    boxes.SlideshowDelay = kMaximumDelay;
    boxes.MediaAutoPlayLoop = false;
    boxes.MediaMaxFullScreen = false;
    // Fields the dialog has no control for are not taken from the boxes.
    boxes.OpenDir = "/elsewhere";
    boxes.MainBounds = {1, 2, 3, 4};
    boxes.MediaFrameExtra2 = 77;
    RecordingTarget target;
    apply(boxes, options, target);
    // The fields without a control keep the values the options had before, which here are the
    // defaults.
    TOptions expected = boxes;
    expected.OpenDir = "";
    expected.MainBounds = {};
    expected.MediaFrameExtra2 = 0;
    EXPECT_EQ(options, expected);
}

TEST(ApplyOptions, StartPageAndHelpContexts) {
    // The first flag alone decides the multimedia page; the second flag only matters when the
    // first is false.
    EXPECT_EQ(OptionsStartPage(false, false), kViewerPage);
    EXPECT_EQ(OptionsStartPage(false, true), kGraphicsPage);
    EXPECT_EQ(OptionsStartPage(true, false), kMultimediaPage);
    EXPECT_EQ(OptionsStartPage(true, true), kMultimediaPage);
    // The viewer and graphics pages share one help context.
    EXPECT_EQ(OptionsHelpContext(kViewerPage), 103);
    EXPECT_EQ(OptionsHelpContext(kGraphicsPage), 103);
    EXPECT_EQ(OptionsHelpContext(kSlideshowPage), 300);
    EXPECT_EQ(OptionsHelpContext(kMultimediaPage), 500);
}
