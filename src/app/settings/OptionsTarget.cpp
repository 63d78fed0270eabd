/*
 * Carries the Options dialog's values into the stored options and tells the running program what
 * to redo. ApplyOptions copies each value from the dialog and calls OptionsTarget only when the
 * change needs an effect: bars shown, fast paint, a file reopened, the background colour, the
 * media controls or the volume. BarFlag lets one loop handle the five bar options through member
 * pointers. The last two functions choose the tab the dialog opens on and the help context of a
 * tab.
 */
#include "OptionsTarget.h"

#include "document/FileTypes.h"

#include <algorithm>

namespace lumara {

bool TOptions::*BarFlag(OptionsBar bar) {
    switch (bar) {
    case OptionsBar::StatusBar:
        return &TOptions::StatusBar;
    case OptionsBar::Menus:
        return &TOptions::MenuBar;
    case OptionsBar::ToolBar:
        return &TOptions::ToolBar;
    case OptionsBar::ButtonText:
        return &TOptions::ButtonText;
    case OptionsBar::PathBox:
        return &TOptions::PathBox;
    }
    // A value outside the enum falls back to the status bar option.
    return &TOptions::StatusBar;
}

void ApplyOptions(const TOptions& boxes, TOptions& o, OptionsTarget& target) {
    const int bpp = target.DisplayBitsPerPixel();

    target.CloseLibraryImage();

    bool layoutChanged = false;
    for (OptionsBar bar : {OptionsBar::StatusBar, OptionsBar::Menus, OptionsBar::ToolBar,
                           OptionsBar::ButtonText, OptionsBar::PathBox}) {
        bool TOptions::*flag = BarFlag(bar);
        // Only bars whose option changed are toggled; the window is laid out again once, at the
        // end, if any was.
        if (boxes.*flag == o.*flag) continue;
        o.*flag = boxes.*flag;
        target.ShowBar(bar, o.*flag);
        layoutChanged = true;
    }

    o.MultipleViewers = boxes.MultipleViewers;
    o.FastRefresh = boxes.FastRefresh;
    o.AutoReduce = boxes.AutoReduce;
    // Both need a display deeper than 8 bits: at 8 bpp fast paint stays off, and UseScreen is
    // stored as false whatever the box says.
    target.SetFastPaint(o.FastRefresh && bpp >= 9);
    o.UseScreen = boxes.UseScreen && bpp >= 9;
    o.AutoSize = boxes.AutoSize;
    o.AutoCenter = boxes.AutoCenter;
    o.MaxFullScreen = boxes.MaxFullScreen;

    // A file is reopened only when the value changed and it shapes the current file: the JPEG
    // palette only for a JPEG on an 8-bit display, fax quality only for files with more than one
    // page.
    if (boxes.JpegPalette != o.JpegPalette) {
        o.JpegPalette = boxes.JpegPalette;
        if (bpp == 8 && ReadsAs(target.CurrentExt(), FileReader::Jpeg))
            target.ReopenCurrentFile(ReopenReason::JpegPalette);
    }
    if (boxes.FaxQuality != o.FaxQuality) {
        o.FaxQuality = boxes.FaxQuality;
        if (target.PageCount() > 1) target.ReopenCurrentFile(ReopenReason::FaxQuality);
    }
    if (boxes.PhotoCdStep != o.PhotoCdStep) {
        o.PhotoCdStep = boxes.PhotoCdStep;
        if (ReadsAs(target.CurrentExt(), FileReader::PhotoCd))
            target.ReopenCurrentFile(ReopenReason::PhotoCdStep);
    }

    o.EffectsSpeed = boxes.EffectsSpeed;
    o.SvgaPalette = boxes.SvgaPalette;
    o.TextPosition = boxes.TextPosition;
    if (boxes.BackColor != o.BackColor) {
        o.BackColor = boxes.BackColor;
        target.SetBackColor(BackColorToQColor(o.BackColor));
    }

    o.AutoSizeVideo = boxes.AutoSizeVideo;
    o.AlwaysFullScreen = boxes.AlwaysFullScreen;
    o.VurJukebox = boxes.VurJukebox;
    o.SlideshowDelay = boxes.SlideshowDelay;

    if (boxes.MediaStatusLine != o.MediaStatusLine ||
        boxes.MediaPlayerControls != o.MediaPlayerControls ||
        boxes.MediaTrackBar != o.MediaTrackBar) {
        o.MediaStatusLine = boxes.MediaStatusLine;
        o.MediaPlayerControls = boxes.MediaPlayerControls;
        o.MediaTrackBar = boxes.MediaTrackBar;
        if (target.MediaMode())
            target.SetMediaControlsVisible(o.MediaStatusLine, o.MediaPlayerControls,
                                           o.MediaTrackBar);
    }

    o.MediaAutoPlayLoop = boxes.MediaAutoPlayLoop;

    if (boxes.Volume != o.Volume) {
        // The stored volume is never below kMinVolume; the player is told only if one exists.
        o.Volume = std::max(boxes.Volume, kMinVolume);
        if (target.MediaPlayerExists()) target.SetPlayerVolume(MediaPlayerVolume(o.Volume));
    }

    o.MediaMaxFullScreen = boxes.MediaMaxFullScreen;

    if (layoutChanged) target.RelayoutWindow();
}

// Media mode takes precedence: when both flags are true the dialog opens on the multimedia page.
int OptionsStartPage(bool mediaMode, bool fullScreen) {
    if (mediaMode) return kMultimediaPage;
    if (fullScreen) return kGraphicsPage;
    return kViewerPage;
}

int OptionsHelpContext(int page) {
    switch (page) {
    case kSlideshowPage:
        return 300;
    case kMultimediaPage:
        return 500;
    // The viewer and graphics tabs share this context.
    default:
        return 103;
    }
}

} // namespace lumara
