#pragma once
// A second start of the viewer with files hands them to the running window
// through a local socket beside the instance marker, instead of ending with
// the user's files unopened.

#include "app/shell/InstanceAtoms.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace lumara {

// The socket of the window holding the instance marker.
std::string HandOffSocketPath();

// Sends files (absolute paths) to the window listening on the socket; true
// when one took them, false when nobody listens (no window, or a marker left
// behind by a crash). Waits at most timeoutMs for the connection.
bool HandFilesToRunningInstance(const std::vector<std::string>& files, int timeoutMs = 5000);

// The instance rule with the hand-off: as DecideInstanceStart, except that a
// start with files while the marker exists hands them over and ends (waiting
// a few seconds for a window whose process lives but does not listen yet),
// and, when no window listens behind the marker, takes it over and runs.
StartDecision DecideStartWithHandOff(bool multipleViewersAllowed,
                                     const std::vector<std::string>& files,
                                     bool* holdsInstanceAtom);

// The running window's end: listens on the socket (replacing a stale one)
// and calls onFiles, from the event loop, with the files of each start.
class HandOffListener {
  public:
    using FilesHandler = std::function<void(const std::vector<std::string>& files)>;
    explicit HandOffListener(FilesHandler onFiles);
    ~HandOffListener();
    HandOffListener(const HandOffListener&) = delete;
    HandOffListener& operator=(const HandOffListener&) = delete;

    // False, with the reason in ErrorText(), when the socket cannot be made.
    bool Listen();
    std::string ErrorText() const { return error_; }

  private:
    FilesHandler onFiles_;
    std::unique_ptr<QLocalServer> server_;
    std::string error_;
};

// The message on the socket: a header line, then each path ended by a NUL,
// then an empty entry. Exposed for the tests.
std::string EncodeHandOff(const std::vector<std::string>& files);
// The paths of a complete message; false when it is not one.
bool DecodeHandOff(const std::string& message, std::vector<std::string>* files);

} // namespace lumara
