#pragma once
// The Colors menu's colour commands outside the tone table: Red Eye, Reduce
// to (256 colours, 16 colours, B/W), Gray shades and Promote to (16M, 256,
// 16 colours), with their state by the image's depth.

#include "codecs/model/Geometry.h"
#include "gui/CommandRegistry.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumara {

class CommandHost;

// What these commands need of the window beyond CommandHost.
class ColourDepthHost {
  public:
    virtual ~ColourDepthHost() = default;
    // The backup for Undo with its failure box and the command state after
    // it; false: the command must stop.
    virtual bool BackUpForUndo() = 0;
    virtual void ShowBusy(const QString& text) = 0;
    virtual void ShowReady() = 0;
    // The image selection in image pixels (right and bottom exclusive), or
    // none; without one Red Eye works on the whole picture.
    virtual std::optional<TRect> ImageSelection() const { return std::nullopt; }
};

class ColourDepthCommands {
  public:
    ColourDepthCommands(CommandHost& host, ColourDepthHost& depthHost)
        : host_(host), depthHost_(depthHost) {}
    // The rows, placed in the Colors menu after the tone commands.
    std::vector<Command> Rows();

    void mnuRedEye1Click();
    // tag 8, 4, 1: Reduce to 256 colours, 16 colours, B/W; 0: Gray shades.
    void ImageReduce(int tag);
    // tag 24, 8, 4: Promote to 16M, 256, 16 colours.
    void ImagePromote(int tag);

  private:
    void GrayShades();

    CommandHost& host_;
    ColourDepthHost& depthHost_;
};

// The reduction method dialog: 0..highest from "Regular" to "Optimal", or
// nullopt on Cancel.
std::optional<int> SetColorQuality(const QString& title, int highest, int initial);

} // namespace lumara
