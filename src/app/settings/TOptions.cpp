/*
 * Converts between the stored view record and the working TOptions, and turns the stored
 * background colour into the colour to paint. The two copy functions mirror each other field by
 * field, swapping the colour's byte order each way so a round trip returns the stored value;
 * CommonControlsLevel goes only into the record. The colour conversion reads system colours from a
 * palette through an index table. Two helpers derive the media player's level from a volume and
 * the delay label text for the Options dialog.
 */
#include "TOptions.h"

#include <QGuiApplication>

#include <array>
#include <cmath>
#include <cstdio>

namespace lumara {

namespace {
// Top bit set marks a system colour whose lowest byte indexes kSchemeColors.
constexpr uint32_t kSystemColorFlag = 0x80000000u;

// The record keeps a plain colour with red in its lowest byte; the program
// everywhere else with blue there. Any top byte is carried along, and a
// system colour is left as it is: its lowest byte is an index, not red.
uint32_t swapRedBlue(uint32_t c) {
    // System colours pass through unchanged in both directions.
    if (c & kSystemColorFlag) return c;
    // Bytes 0 and 2 trade places and bytes 1 and 3 stay: 0x00112233 becomes 0x00332211, and
    // applying it twice restores the value.
    return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
}

// One palette lookup: which colour group and which role.
struct SchemeColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The desktop scheme's colours by their stored index, as the palette has them.
// Index 25 has never had a colour.
constexpr std::array<SchemeColor, 31> kSchemeColors = {{
    {QPalette::Active, QPalette::Button},            // 0 scroll bar
    {QPalette::Active, QPalette::Dark},              // 1 desktop
    {QPalette::Active, QPalette::Highlight},         // 2 active caption
    {QPalette::Inactive, QPalette::Highlight},       // 3 inactive caption
    {QPalette::Active, QPalette::Window},            // 4 menu
    {QPalette::Active, QPalette::Base},              // 5 window
    {QPalette::Active, QPalette::Shadow},            // 6 window frame
    {QPalette::Active, QPalette::WindowText},        // 7 menu text
    {QPalette::Active, QPalette::Text},              // 8 window text
    {QPalette::Active, QPalette::HighlightedText},   // 9 caption text
    {QPalette::Active, QPalette::Window},            // 10 active border
    {QPalette::Inactive, QPalette::Window},          // 11 inactive border
    {QPalette::Active, QPalette::Dark},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},         // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},   // 14 highlighted text
    {QPalette::Active, QPalette::Button},            // 15 button face
    {QPalette::Active, QPalette::Dark},              // 16 button shadow
    {QPalette::Disabled, QPalette::Text},            // 17 grey text
    {QPalette::Active, QPalette::ButtonText},        // 18 button text
    {QPalette::Inactive, QPalette::HighlightedText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light},             // 20 button highlight
    {QPalette::Active, QPalette::Shadow},            // 21 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 22 3-D light
    {QPalette::Active, QPalette::ToolTipText},       // 23 tool tip text
    {QPalette::Active, QPalette::ToolTipBase},       // 24 tool tip background
    {QPalette::Active, QPalette::NoRole},            // 25 none
    {QPalette::Active, QPalette::Link},              // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},         // 27 active caption gradient
    {QPalette::Inactive, QPalette::Highlight},       // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},         // 29 menu highlight
    {QPalette::Active, QPalette::Window},            // 30 menu bar
}};
} // namespace

// CommonControlsLevel, the folders and the two flags kept beside the record are left as they were
// in o.
void OptionsFromViewSettings(const ViewSettings& r, TOptions& o) {
    o.MainBounds = r.MainBounds;
    o.CommentBounds = r.CommentBounds;
    o.BatchEditorBounds = r.BatchEditorBounds;
    o.MenuBar = r.MenuBar;
    o.ToolBar = r.ToolBar;
    o.StatusBar = r.StatusBar;
    o.ButtonText = r.ButtonText;
    o.PathBox = r.PathBox;
    o.FitToWindow = r.FitToWindow;
    o.AutoSize = r.AutoSize;
    o.AutoCenter = r.AutoCenter;
    o.MaxFullScreen = r.MaxFullScreen;
    o.BackColor = swapRedBlue(r.BackColor);
    o.MultipleViewers = r.MultipleViewers;
    o.FaxQuality = r.FaxQuality;
    o.PhotoCdStep = r.PhotoCdStep;
    o.JpegPalette = r.JpegPalette;
    o.AutoReduce = r.AutoReduce;
    o.UseScreen = r.UseScreen;
    o.FastRefresh = r.FastRefresh;
    o.EffectsSpeed = r.EffectsSpeed;
    o.SlideshowDelay = r.SlideshowDelay;
    o.SvgaPalette = r.SvgaPalette;
    o.AutoSizeVideo = r.AutoSizeVideo;
    o.AlwaysFullScreen = r.AlwaysFullScreen;
    o.VurJukebox = r.VurJukebox;
    o.TextPosition = r.TextPosition;
    o.MediaStatusLine = r.MediaStatusLine;
    o.MediaTrackBar = r.MediaTrackBar;
    o.MediaPlayerControls = r.MediaPlayerControls;
    o.MediaMaxFullScreen = r.MediaMaxFullScreen;
    o.MediaAutoPlayLoop = r.MediaAutoPlayLoop;
    o.Volume = r.Volume;
    o.MediaFrameExtra1 = r.MediaFrameExtra1;
    o.MediaFrameExtra2 = r.MediaFrameExtra2;
    o.MediaFrameExtra3 = r.MediaFrameExtra3;
    o.MediaReferenceResolution = r.MediaReferenceResolution;
}

// Fields of r without a counterpart in TOptions keep their current bytes, which is why the close
// passes in the record that was read.
void OptionsToViewSettings(const TOptions& o, ViewSettings& r) {
    r.MainBounds = o.MainBounds;
    r.CommentBounds = o.CommentBounds;
    r.BatchEditorBounds = o.BatchEditorBounds;
    r.MenuBar = o.MenuBar;
    r.ToolBar = o.ToolBar;
    r.StatusBar = o.StatusBar;
    r.ButtonText = o.ButtonText;
    r.PathBox = o.PathBox;
    r.FitToWindow = o.FitToWindow;
    r.AutoSize = o.AutoSize;
    r.AutoCenter = o.AutoCenter;
    r.MaxFullScreen = o.MaxFullScreen;
    r.BackColor = swapRedBlue(o.BackColor);
    r.MultipleViewers = o.MultipleViewers;
    r.FaxQuality = o.FaxQuality;
    r.PhotoCdStep = o.PhotoCdStep;
    r.JpegPalette = o.JpegPalette;
    r.AutoReduce = o.AutoReduce;
    r.UseScreen = o.UseScreen;
    r.FastRefresh = o.FastRefresh;
    r.EffectsSpeed = o.EffectsSpeed;
    r.SlideshowDelay = o.SlideshowDelay;
    r.SvgaPalette = o.SvgaPalette;
    r.AutoSizeVideo = o.AutoSizeVideo;
    r.AlwaysFullScreen = o.AlwaysFullScreen;
    r.VurJukebox = o.VurJukebox;
    r.TextPosition = o.TextPosition;
    r.MediaStatusLine = o.MediaStatusLine;
    r.MediaTrackBar = o.MediaTrackBar;
    r.MediaPlayerControls = o.MediaPlayerControls;
    r.MediaMaxFullScreen = o.MediaMaxFullScreen;
    r.MediaAutoPlayLoop = o.MediaAutoPlayLoop;
    r.Volume = o.Volume;
    r.MediaFrameExtra1 = o.MediaFrameExtra1;
    r.MediaFrameExtra2 = o.MediaFrameExtra2;
    r.MediaFrameExtra3 = o.MediaFrameExtra3;
    r.MediaReferenceResolution = o.MediaReferenceResolution;
    r.CommonControlsLevel = o.CommonControlsLevel;
}

// A plain 0x00FF8000 gives (255, 128, 0). A system 0x80000005 looks up entry 5, the active Base
// colour. An index of 31 or more, or entry 25 (NoRole), gives black.
QColor BackColorToQColor(uint32_t c, const QPalette& palette) {
    if (c & kSystemColorFlag) {
        // Only the lowest byte counts, so 0x80000105 also selects entry 5.
        const size_t index = c & 0xFFu;
        if (index >= kSchemeColors.size() || kSchemeColors[index].role == QPalette::NoRole)
            return QColor(0, 0, 0);
        const QColor scheme =
            palette.color(kSchemeColors[index].group, kSchemeColors[index].role).toRgb();
        // Rebuilt from its red, green and blue so the result is an opaque RGB colour, like a plain
        // one.
        return QColor(scheme.red(), scheme.green(), scheme.blue());
    }
    // Only the low three bytes are read; any top byte without the system bit is ignored.
    return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
}

// Same conversion against the application's current palette.
QColor BackColorToQColor(uint32_t c) {
    return BackColorToQColor(c, QGuiApplication::palette());
}

// Always gives a plain colour with the top byte zero and alpha dropped, so a system colour cannot
// come back out of it; Boxes keeps the stored value for that case.
uint32_t QColorToBackColor(const QColor& color) {
    const QColor c = color.toRgb();
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | uint32_t(c.blue());
}

// Clamping keeps log away from zero and negatives. 500 gives ln(0.5) = -0.693, so -693; 1 gives
// ln(0.001) = -6.908, so -6908.
int MediaPlayerVolume(int volume) {
    if (volume < kMinVolume) volume = kMinVolume;
    return static_cast<int>(std::lround(1000.0 * std::log(volume / 1000.0)));
}

// The maximum is tested first, so it is never shown in seconds. Tenths are truncated, not rounded:
// 1234 gives "1.2s" and 1500 gives "1.5s". Negatives show as "0.0s".
std::string DelayLabelText(int position) {
    if (position == kMaximumDelay) return "&Delay = 2 hours";
    if (position < 0) position = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%ds", position / 1000, (position % 1000) / 100);
    return std::string("&Delay = ") + text;
}

} // namespace lumara
