#pragma once
// What a command group may ask of the main window: the document, the
// window to parent its dialogs, the image-operation frame around its work,
// and the recording of batch lines. Groups see nothing else of the window.

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace lumara {

class Bitmap;
class Document;

class CommandHost {
  public:
    virtual ~CommandHost() = default;
    virtual Document& Doc() = 0;
    virtual QWidget* Window() = 0;

    // The frame's first steps: display question, backup, 24 bits. False:
    // the command must stop.
    virtual bool BeginImageOperation() = 0;
    // Busy text, the work on the surface with painting suspended, repaint,
    // ImageModified, Ready. False when the work ran out of memory (said).
    virtual bool RunOnSurface(const QString& busyText,
                              const std::function<void(Bitmap&)>& work) = 0;
    // On a 256-colour display, the offer to reduce an edited image.
    virtual void AutoConvert() = 0;
    // Puts back the backup (a dialog's Cancel).
    virtual void UndoLastChange() = 0;
    // The surface was replaced or changed outside RunOnSurface.
    virtual void ImageChanged() = 0;
    // One batch line, while the batch editor records.
    virtual void RecordBatchStep(const std::string& line) = 0;
};

} // namespace lumara
