#pragma once
// The fields of the settings record that have an option, described by the
// record's own offsets, for the tests that copy options in and out of it.

#include "app/settings/TOptions.h"

#include <cstdint>
#include <vector>

namespace lumara::test {

// Every field of the record that has an option: where it lies, how its bytes
// read, and the option that holds it. The offsets are the record's own, not
// the struct's, so the copies are checked against the bytes themselves.
enum class Kind { Flag, Int, Rect, Colour };
using Values = std::vector<int64_t>;
struct OptionField {
    const char* name;
    size_t offset;
    Kind kind;
    Values (*get)(const TOptions&);
};

inline Values rect(const TRect& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

inline const OptionField kOptionFields[] = {
    {"batch editor bounds", 0, Kind::Rect,
     [](const TOptions& o) { return rect(o.BatchEditorBounds); }},
    {"comment bounds", 16, Kind::Rect, [](const TOptions& o) { return rect(o.CommentBounds); }},
    {"main bounds", 32, Kind::Rect, [](const TOptions& o) { return rect(o.MainBounds); }},
    {"menu bar", 48, Kind::Flag, [](const TOptions& o) { return Values{o.MenuBar}; }},
    {"tool bar", 49, Kind::Flag, [](const TOptions& o) { return Values{o.ToolBar}; }},
    {"status bar", 50, Kind::Flag, [](const TOptions& o) { return Values{o.StatusBar}; }},
    {"button text", 51, Kind::Flag, [](const TOptions& o) { return Values{o.ButtonText}; }},
    {"fit to window", 52, Kind::Flag, [](const TOptions& o) { return Values{o.FitToWindow}; }},
    {"auto reduce", 53, Kind::Flag, [](const TOptions& o) { return Values{o.AutoReduce}; }},
    {"max full screen", 54, Kind::Flag, [](const TOptions& o) { return Values{o.MaxFullScreen}; }},
    {"fax quality", 56, Kind::Int, [](const TOptions& o) { return Values{o.FaxQuality}; }},
    {"jpeg palette", 60, Kind::Int, [](const TOptions& o) { return Values{o.JpegPalette}; }},
    {"back colour", 64, Kind::Colour, [](const TOptions& o) { return Values{o.BackColor}; }},
    {"auto size", 72, Kind::Flag, [](const TOptions& o) { return Values{o.AutoSize}; }},
    {"auto center", 73, Kind::Flag, [](const TOptions& o) { return Values{o.AutoCenter}; }},
    {"effects speed", 76, Kind::Int, [](const TOptions& o) { return Values{o.EffectsSpeed}; }},
    {"svga palette", 80, Kind::Int, [](const TOptions& o) { return Values{o.SvgaPalette}; }},
    {"slideshow delay", 84, Kind::Int, [](const TOptions& o) { return Values{o.SlideshowDelay}; }},
    {"media status line", 88, Kind::Flag,
     [](const TOptions& o) { return Values{o.MediaStatusLine}; }},
    {"media track bar", 89, Kind::Flag, [](const TOptions& o) { return Values{o.MediaTrackBar}; }},
    {"media player controls", 90, Kind::Flag,
     [](const TOptions& o) { return Values{o.MediaPlayerControls}; }},
    {"media max full screen", 91, Kind::Flag,
     [](const TOptions& o) { return Values{o.MediaMaxFullScreen}; }},
    {"media auto play", 92, Kind::Flag,
     [](const TOptions& o) { return Values{o.MediaAutoPlayLoop}; }},
    {"media frame extra 1", 96, Kind::Int,
     [](const TOptions& o) { return Values{o.MediaFrameExtra1}; }},
    {"media frame extra 2", 100, Kind::Int,
     [](const TOptions& o) { return Values{o.MediaFrameExtra2}; }},
    {"media frame extra 3", 104, Kind::Int,
     [](const TOptions& o) { return Values{o.MediaFrameExtra3}; }},
    {"volume", 108, Kind::Int, [](const TOptions& o) { return Values{o.Volume}; }},
    {"auto size video", 112, Kind::Flag, [](const TOptions& o) { return Values{o.AutoSizeVideo}; }},
    {"always full screen", 113, Kind::Flag,
     [](const TOptions& o) { return Values{o.AlwaysFullScreen}; }},
    {"media reference resolution", 116, Kind::Int,
     [](const TOptions& o) { return Values{o.MediaReferenceResolution}; }},
    {"text position", 120, Kind::Int, [](const TOptions& o) { return Values{o.TextPosition}; }},
    {"use screen", 124, Kind::Flag, [](const TOptions& o) { return Values{o.UseScreen}; }},
    {"vur jukebox", 125, Kind::Flag, [](const TOptions& o) { return Values{o.VurJukebox}; }},
    {"path box", 126, Kind::Flag, [](const TOptions& o) { return Values{o.PathBox}; }},
    {"multiple viewers", 127, Kind::Flag,
     [](const TOptions& o) { return Values{o.MultipleViewers}; }},
    {"photo-cd step", 128, Kind::Int, [](const TOptions& o) { return Values{o.PhotoCdStep}; }},
    {"fast refresh", 144, Kind::Flag, [](const TOptions& o) { return Values{o.FastRefresh}; }},
};
inline constexpr size_t kCommonControlsOffset = 68; // written at close, never read

inline size_t fieldSize(Kind kind) {
    switch (kind) {
    case Kind::Flag:
        return 1;
    case Kind::Rect:
        return 16;
    default:
        return 4;
    }
}

inline int32_t int32At(const ViewSettingsBytes& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

// The option value the bytes of a field describe.
inline Values valueIn(const ViewSettingsBytes& b, const OptionField& f) {
    switch (f.kind) {
    case Kind::Flag:
        return {b[f.offset] != 0};
    case Kind::Int:
        return {int32At(b, f.offset)};
    case Kind::Rect:
        return {int32At(b, f.offset), int32At(b, f.offset + 4), int32At(b, f.offset + 8),
                int32At(b, f.offset + 12)};
    case Kind::Colour: // red first in the record, 0x00RRGGBB in the options
        return {int64_t(b[f.offset]) << 16 | int64_t(b[f.offset + 1]) << 8 | b[f.offset + 2]};
    }
    return {};
}

// A record in which every field holds a value of its own, none of them the
// option's default (flags the opposite of theirs, or their defaults with
// flagsAsDefaults, for a second record that differs in every field), integers
// positive, and every padding byte is pad + its offset.
inline ViewSettingsBytes distinctRecord(uint8_t seed, uint8_t pad, bool flagsAsDefaults = false) {
    ViewSettingsBytes b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(pad + i);
    const TOptions defaults;
    for (const OptionField& f : kOptionFields) {
        if (f.kind == Kind::Flag) {
            b[f.offset] = f.get(defaults)[0] != flagsAsDefaults ? 0 : 1;
            continue;
        }
        for (size_t i = 0; i < fieldSize(f.kind); ++i)
            b[f.offset + i] = uint8_t(seed + 7 * (f.offset + i));
        for (size_t i = 3; i < fieldSize(f.kind); i += 4)
            b[f.offset + i] &= 0x3F;
        if (f.kind == Kind::Colour) b[f.offset + 3] = 0; // a plain colour
    }
    for (size_t i = 0; i < 4; ++i)
        b[kCommonControlsOffset + i] = uint8_t(seed + 3 * i + 1);
    return b;
}

inline bool isFieldByte(size_t at) {
    if (at >= kCommonControlsOffset && at < kCommonControlsOffset + 4) return true;
    for (const OptionField& f : kOptionFields)
        if (at >= f.offset && at < f.offset + fieldSize(f.kind)) return true;
    return false;
}

} // namespace lumara::test
