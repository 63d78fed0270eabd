#pragma once
// Image > Compute: keeping a second picture beside the image (Duplicate,
// Swap) and combining the two (Average, Interlace, the masks, Multiply,
// Minimum, Maximum). Each command runs one row of the Compute operations, the
// same row the filter dialog's preview and the batch lines run.

#include "gui/CommandRegistry.h"

#include <array>
#include <string>
#include <vector>

namespace lumara {

class CommandHost;

class ComputeCommands {
  public:
    explicit ComputeCommands(CommandHost& host) : host_(host) {}

    // The Compute submenu of Image and its items. The group lives as long as
    // the rows' handlers, which keep it (and its remembered slider positions).
    static std::vector<Command> Rows(CommandHost& host);

    void mnuDuplicate1Click();
    void mnuSwap1Click();
    void mnuAverage1Click();
    void mnuInterLace1Click();
    // Mask Shadows (shadows) and Mask Highlights share their band.
    void mnuMaskShadows1Click(bool shadows);
    void mnuMaskMidtones1Click();
    void mnuMaskContrast1Click();
    // Mask Backcolors (background) and Mask Forecolors.
    void mnuMaskColors1Click(bool background);
    void mnuMaskEdges1Click();
    void mnuMaskGrayscale1Click();
    // Multiply, Minimum, Maximum by keyword.
    void RunPointCommand(const char* keyword);

  private:
    // The compute check; when it fails the warning, and false.
    bool SecondPictureReady();
    // Runs the keyword's row on the image with values; false when it could not.
    bool RunOnImage(const char* keyword, std::array<int, 3> values);
    // The filter dialog of type with sliders 1 and 2 at the positions given
    // (the row's own otherwise); slider 1's position on Apply, -999 on Cancel.
    int AskParameters(int type, const int* position1 = nullptr, const int* position2 = nullptr);
    // A two-slider mask: band at remembered, mask at 99; the line is
    // keyword=band,mask.
    void RunToneMask(int type, const char* keyword, int& remembered);
    void Record(const std::string& line);

    CommandHost& host_;
    // The remembered first-slider positions and settings, for the run.
    int averageTag_ = 50;
    int interlaceTag_ = 99;
    int interlaceField_ = 1;
    int maskShadowsTag_ = 100;
    int maskMidtonesTag_ = 150;
    int maskContrastTag_ = 150;
    int maskEdgesTag_ = 64;
    int maskEdgesEffect_ = 255;
};

} // namespace lumara
