/*
 * Turns the program's arguments into the file to open and fits saved window bounds to the screen.
 * ParseCommandLine joins the arguments, anchors a relative path to the working folder, normalises
 * it and takes its upper-cased extension through the shell helpers. FitBoundsToScreen clamps a
 * rectangle's origin and size and reports when the result is too small to use.
 */
#include "StartupCommandLine.h"

#include "ShellServices.h"

#include <filesystem>

namespace lumara {

CommandLineFile ParseCommandLine(const std::vector<std::string>& arguments,
                                 const std::string& workingDirectory) {
    CommandLineFile result;
    if (arguments.empty()) return result;
    std::string joined;
    for (const auto& a : arguments) {
        // The arguments "My" and "Pic.jpg" join to "My Pic.jpg".
        if (!joined.empty()) joined += ' ';
        joined += a;
    }
    result.empty = false;
    std::filesystem::path p(joined);
    if (p.is_relative() && !workingDirectory.empty())
        p = std::filesystem::path(workingDirectory) / p;
    result.path = LongPathName(p.lexically_normal().string());
    result.extension = UpperExtension(result.path);
    return result;
}

TRect FitBoundsToScreen(TRect b, int screenWidth, int screenHeight, bool* tooSmall) {
    if (b.Left < 0) b.Left = 0;
    if (b.Top < 0) b.Top = 0;
    // Width and height are measured after the origin is clamped, so a negative Left widens the
    // rectangle: Left -10 and Right 1900 give a width of 1900.
    int width = b.Right - b.Left;
    int height = b.Bottom - b.Top;
    if (width > screenWidth) width = screenWidth;
    if (height > screenHeight) height = screenHeight;
    // Example on 1280x1024: bounds {-10, 5, 1900, 40} give Left 0, width 1900 capped to 1280, and
    // height 35, so the result is too small and is returned unmoved as {0, 5, 1280, 40}.
    const bool small = width < 64 || height < 64;
    if (tooSmall) *tooSmall = small;
    if (!small) {
        // Shifting back on screen: {1000, 100, 1400, 500} on a 1280-wide screen has width 400, so
        // Left becomes 880 and Right 1280.
        if (b.Left + width > screenWidth) b.Left = screenWidth - width;
        if (b.Top + height > screenHeight) b.Top = screenHeight - height;
        if (b.Left < 0) b.Left = 0;
        if (b.Top < 0) b.Top = 0;
    }
    b.Right = b.Left + width;
    b.Bottom = b.Top + height;
    return b;
}

} // namespace lumara
