// `lumara-cli transition EFFECT OLD NEW -o DIR`: draws an effect from OLD to
// NEW as the slideshow would (category resolved, adapted to the speed and the
// size) and writes its frames as PNG files, or one contact sheet of them.
#include "Transition.h"

#include "codecs/model/Bitmap.h"
#include "document/Document.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "slideshow/transitions/TransitionChoice.h"
#include "slideshow/transitions/TransitionRenderer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lumara {

// The range 0..173 in this text, and in parseOptions' message, is text only; parseEffects checks
// entries against kTransitionCount.
const char* const kTransitionUsage =
    "  transition EFFECT OLD NEW -o DIR [--frames N] [--size WxH] [--speed S]\n"
    "             [--seed N] [--sheet]\n"
    "                                   draw the transition EFFECT (an entry 0..173, a\n"
    "                                   range A-B or a group: wipes, curtains, tiles,\n"
    "                                   mosaics, blinds, shapes, lines, blur, random)\n"
    "                                   from OLD to NEW and write its frames to DIR as\n"
    "                                   PNG files; --sheet writes one contact sheet, a\n"
    "                                   row of frames per effect; --speed 0 (faster) to\n"
    "                                   3 (slowest), default 1\n";

namespace {

// Each frame holds the old and the new picture and a frame buffer besides.
constexpr int64_t kMaxPixels = int64_t(64) << 20;

// from_chars must consume the whole text: "12" passes, while "12a", "+3", an empty string and
// values outside int all fail.
bool parseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The entries EFFECT names, or none when it names nothing.
std::vector<int> parseEffects(const std::string& text) {
    std::vector<int> entries;
    // A group name is matched first, whole and case-sensitively, and yields every entry of its
    // range.
    for (TransitionGroup g : TransitionGroups()) {
        if (text == TransitionGroupName(g)) {
            const auto [first, last] = TransitionGroupRange(g);
            for (int i = first; i <= last; ++i)
                entries.push_back(i);
            return entries;
        }
    }
    int first = 0, last = 0;
    // The dash is sought from the second character, so a leading minus belongs to the first
    // number. "-3" parses as -3 and is then refused by the range check, while "5-9" gives entries
    // 5 to 9.
    const size_t dash = text.find('-', 1);
    if (dash == std::string::npos) {
        if (!parseInt(text, first)) return entries;
        last = first;
    } else if (!parseInt(text.substr(0, dash), first) || !parseInt(text.substr(dash + 1), last)) {
        return entries;
    }
    // Reversed or out-of-range bounds give no entries, so "9-5" names nothing.
    if (first < 0 || last >= kTransitionCount || first > last) return entries;
    for (int i = first; i <= last; ++i)
        entries.push_back(i);
    return entries;
}

Bitmap loadPicture(const std::string& path) {
    std::error_code ec;
    // Only regular files are read; a folder is reported as "not a file", and a missing path as "No
    // such file".
    if (!fs::is_regular_file(path, ec))
        throw std::runtime_error(path + (fs::exists(path, ec) ? ": not a file" : ": No such file"));
    Document doc;
    TLoader loader(doc);
    // OpenByType takes no path, so the file is set in the local document's state first.
    doc.state.PreviousFile = doc.state.CurrentFile = path;
    LoadSettings settings;
    settings.AutoReduce = false;
    settings.FastRefresh = false;
    const int probe = loader.OpenByType(settings);
    // Anything but prImage, media included, is refused, as is a failed decode; the loader's
    // message is used when it has one.
    if (probe != prImage || !loader.Decode(settings)) {
        const std::string reason = loader.LastError();
        throw std::runtime_error(reason.empty() ? path + ": not an image Lumara reads" : reason);
    }
    // The library image is closed before the surface is moved out of the local document.
    doc.CloseLibraryImage();
    return std::move(doc.surface);
}

void writePng(const FramePixels& frame, const fs::path& path) {
    // The type comes from the path's extension; every caller here passes a name ending in .png.
    WriteImageFile(BitmapFromFrame(frame), path.string(), SaveTypeForExtension(path.string()));
}

struct Options {
    std::vector<int> entries;
    std::string oldPath, newPath, outDir;
    int frames = 0; // 0: the effect's own step count
    // Both stay 0 until --size sets them or cmdTransition copies the old picture's size.
    int width = 0, height = 0;
    int speed = 1;
    // Seeds the random source passed to PrepareTransition, so runs with equal seeds and options
    // prepare the same effects.
    int seed = 1;
    bool sheet = false;
};

// Empty on success, else what is wrong with the command line.
std::string parseOptions(const std::vector<std::string>& args, Options& o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each of these options needs a following value; when the value is missing, the command
        // line is refused.
        const bool takesValue =
            a == "-o" || a == "--frames" || a == "--size" || a == "--speed" || a == "--seed";
        if (takesValue && i + 1 >= args.size()) return a + " needs a value";
        if (a == "-o") {
            o.outDir = args[++i];
        } else if (a == "--frames") {
            if (!parseInt(args[++i], o.frames) || o.frames < 2 || o.frames > 1000)
                return "--frames takes a number from 2 to 1000";
        } else if (a == "--size") {
            const std::string& v = args[++i];
            const size_t x = v.find('x');
            if (x == std::string::npos || !parseInt(v.substr(0, x), o.width) ||
                !parseInt(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1 ||
                o.width > 16384 || o.height > 16384 || int64_t(o.width) * o.height > kMaxPixels)
                return "--size takes WIDTHxHEIGHT, each 1 to 16384, at most 64 megapixels";
        } else if (a == "--speed") {
            if (!parseInt(args[++i], o.speed) || o.speed < 0 || o.speed > 3)
                return "--speed takes 0 (faster) to 3 (slowest)";
        } else if (a == "--seed") {
            if (!parseInt(args[++i], o.seed)) return "--seed takes a number";
        } else if (a == "--sheet") {
            o.sheet = true;
        } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            return "unknown option '" + a + "'";
        } else {
            positional.push_back(a);
        }
    }
    // Exactly three positionals are needed, in the order EFFECT, OLD, NEW.
    if (positional.size() != 3 || o.outDir.empty()) return "needs EFFECT, OLD, NEW and -o DIR";
    o.entries = parseEffects(positional[0]);
    if (o.entries.empty())
        return "'" + positional[0] + "' is not an effect (0..173, A-B or a group name)";
    o.oldPath = positional[1];
    o.newPath = positional[2];
    return {};
}

} // namespace

int cmdTransition(const std::vector<std::string>& args) {
    Options o;
    if (const std::string e = parseOptions(args, o); !e.empty()) {
        std::fprintf(stderr, "lumara-cli transition: %s\n", e.c_str());
        return 2;
    }
    try {
        const Bitmap oldBitmap = loadPicture(o.oldPath);
        const Bitmap newBitmap = loadPicture(o.newPath);
        // Without --size the frame takes the old picture's size, so the 64-megapixel cap is
        // checked here instead of by parseOptions.
        if (o.width == 0) {
            o.width = oldBitmap.Width();
            o.height = oldBitmap.Height();
            if (int64_t(o.width) * o.height > kMaxPixels)
                throw std::runtime_error(o.oldPath +
                                         ": too large to preview at its size; give --size");
        }
        // Both pictures are fitted to the same frame size before rendering.
        const FramePixels oldPicture = FitIntoFrame(oldBitmap, o.width, o.height, 0);
        const FramePixels newPicture = FitIntoFrame(newBitmap, o.width, o.height, 0);
        std::error_code ec;
        fs::create_directories(o.outDir, ec);
        if (!fs::is_directory(o.outDir, ec))
            throw std::runtime_error(o.outDir + ": cannot create the output folder");

        // The seed passes through uint32_t, so a negative seed wraps: -1 seeds the engine with
        // 4294967295.
        std::mt19937 engine(uint32_t(o.seed));
        const UniformRandom random = [&engine] {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
        constexpr int kGap = 2;
        FramePixels sheet;
        FramePixels frame;
        int previousKind = -1;
        for (size_t row = 0; row < o.entries.size(); ++row) {
            const int entry = o.entries[row];
            const TransitionRecord effect =
                PrepareTransition(entry, previousKind, o.speed, o.width, o.height, o.width, random);
            TransitionRenderer renderer(effect, oldPicture, newPicture);
            // --frames N means N frames, drawn as 0..steps with steps = N-1: --frames 5 gives
            // steps 4 and frames 0 to 4. Without it, the renderer's own step count is used, which
            // gives one more frame than steps.
            const int steps = o.frames ? o.frames - 1 : renderer.Steps();
            // Each effect prints one line on standard output with the prepared kind, variant and
            // grain, the step count used and the renderer's duration.
            std::printf("%d %s: kind %d, variant %d, grain 0x%X, %d steps, %d ms\n", entry,
                        TransitionName(entry).c_str(), effect.Kind, effect.Variant, effect.Grain,
                        steps, renderer.DurationMs());
            // The sheet is sized once, from the first effect's step count, with a 2-pixel gap
            // around every cell. For 3 effects of 100x50 at 4 steps, it is 5*102+2 = 512 wide and
            // 3*52+2 = 158 high.
            if (o.sheet && sheet.Empty()) {
                const int64_t w = int64_t(steps + 1) * (o.width + kGap) + kGap;
                const int64_t h = int64_t(o.entries.size()) * (o.height + kGap) + kGap;
                // A sheet of more than 2^28 pixels is refused before anything is allocated.
                if (w * h > (int64_t(1) << 28))
                    throw std::runtime_error("the contact sheet would be too large; use --size "
                                             "or --frames to make it smaller");
                // Areas no frame covers keep this fill colour, which shows as the gaps between
                // cells.
                sheet = FramePixels(int(w), int(h), 0x808080);
            }
            for (int k = 0; k <= steps; ++k) {
                renderer.RenderFrame(k, steps, frame);
                if (o.sheet) {
                    // Frame k of row r starts at x = 2 + k*(width+2) and y = 2 + r*(height+2);
                    // with width 100, frame 3 starts at x 308.
                    const int left = kGap + k * (o.width + kGap);
                    const int top = kGap + int(row) * (o.height + kGap);
                    if (left + o.width > sheet.width) break; // rows of more steps than the first
                    for (int y = 0; y < o.height; ++y)
                        std::copy_n(frame.Row(y), o.width, sheet.Row(top + y) + left);
                    continue;
                }
                char name[64];
                // A single effect writes frame-000.png, frame-001.png and so on. With several
                // effects the entry number comes first, as in 012-frame-003.png, so that effects
                // do not overwrite each other's frames.
                if (o.entries.size() == 1)
                    std::snprintf(name, sizeof name, "frame-%03d.png", k);
                else
                    std::snprintf(name, sizeof name, "%03d-frame-%03d.png", entry, k);
                writePng(frame, fs::path(o.outDir) / name);
            }
        }
        // The sheet is written once, after every row has been drawn.
        if (o.sheet) writePng(sheet, fs::path(o.outDir) / "sheet.png");
    } catch (const std::exception& e) {
        // Load, size, folder and write failures all end here with exit status 1; usage errors have
        // already returned 2.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace lumara
