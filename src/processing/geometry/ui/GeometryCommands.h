#pragma once
// The Image menu's geometry commands (Flip, Rotate, Resize, Resample,
// Mosaic, Border, Text Mark) and Edit > Trim. Each replaces the picture only
// once its result exists: a refusal or a failure says why and leaves the
// image as it was, and nothing is recorded for it.

#include "codecs/model/Geometry.h"
#include "gui/CommandRegistry.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumara {

class CommandHost;

// What the geometry commands need of the window besides CommandHost.
class GeometryCommandHost {
  public:
    virtual ~GeometryCommandHost() = default;
    // The backup for Undo with its busy text and failure box; false: stop.
    virtual bool BackUpForUndo() = 0;
    virtual void ShowBusy(const QString& text) = 0;
    virtual void ShowReady() = 0;
    // The background colour setting, 0x00RRGGBB.
    virtual uint32_t BackgroundColour() const = 0;
    // The selection Trim crops, in picture pixels (right and bottom
    // exclusive); nullopt when there is none, and Trim takes the whole picture.
    virtual std::optional<TRect> TrimSelection() const = 0;
    // After Trim: the hand tool is selected again.
    virtual void SelectHandTool() = 0;
    // The colour the Border dialog starts with (the system window colour).
    virtual QColor WindowColour() const = 0;
};

class GeometryCommands {
  public:
    GeometryCommands(CommandHost& host, GeometryCommandHost& geometry)
        : host_(host), geometry_(geometry) {}
    std::vector<Command> Rows();

    void mnuMirrorVertClick(bool vertical);
    // hundredths: 9000 or 27000 for the menu's quarter turns; 0 asks in
    // whole degrees (Normal), -1 in hundredths (Fine).
    void mnuRotateClick(int hundredths);
    void mnuResizeClick();
    void mnuResample1Click();
    void mnuTrim1Click();
    void mnuMosaic1Click();
    void mnuBorder1Click();
    void DoTextMark(int corner);

    // The remembered Mosaic size (0 at start, shown as 2) and Text Mark text.
    int MosaicTag = 0;
    std::string TextMarkText;

  private:
    void ResizeOrResample(bool resample);
    // Replaces the surface with result, updates the document and runs the
    // image-changed routine.
    void TakeResult(class Bitmap&& result);
    void Failed(const QString& message);

    CommandHost& host_;
    GeometryCommandHost& geometry_;
};

// The whole degrees a rotation of hundredths is recorded with: the nearest
// degree, 0 (record nothing) when that is a whole turn.
int RecordedRotation(int hundredths);

} // namespace lumara
