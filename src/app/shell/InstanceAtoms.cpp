/*
 * Keeps named marker files in one per-user folder so that separate runs of the program can see
 * each other. AtomDirectory picks the folder, AddAtom creates a marker holding the process id, and
 * AtomExists and DeleteAtom test and remove one. DecideInstanceStart combines them into the start
 * rule: an album-show marker ends the start, and unless several viewers are allowed, an existing
 * instance marker ends it too, while a missing one is created and held.
 */
#include "InstanceAtoms.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace lumara {

namespace fs = std::filesystem;

std::string AtomDirectory() {
    // The runtime folder counts only when it is set, non-empty and an existing directory;
    // otherwise the temp folder, or /tmp when that lookup fails, gets a name with the user id so
    // users stay apart.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::is_directory(runtime))
        return (fs::path(runtime) / "lumara").string();
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return (tmp / ("lumara-" + std::to_string(getuid()))).string();
}

static fs::path atomPath(const std::string& name) {
    return fs::path(AtomDirectory()) / name;
}

bool AtomExists(const std::string& name) {
    std::error_code ec;
    return fs::exists(atomPath(name), ec);
}

bool AddAtom(const std::string& name) {
    std::error_code ec;
    fs::create_directories(AtomDirectory(), ec);
    // Owner-only permissions replace whatever the folder had; errors from both calls are ignored,
    // and success is judged only by whether the marker exists afterwards.
    fs::permissions(AtomDirectory(), fs::perms::owner_all, fs::perm_options::replace, ec);
    std::ofstream(atomPath(name)) << getpid() << '\n';
    return AtomExists(name);
}

void DeleteAtom(const std::string& name) {
    std::error_code ec;
    fs::remove(atomPath(name), ec);
}

StartDecision DecideInstanceStart(bool multipleViewersAllowed, bool commandLineEmpty,
                                  bool* holdsInstanceAtom) {
    if (holdsInstanceAtom) *holdsInstanceAtom = false;
    if (AtomExists(kAlbumShowAtom)) return StartDecision::EndSilently;
    if (multipleViewersAllowed) return StartDecision::Run;
    if (AtomExists(kInstanceAtom)) {
        // A start without a file clears a marker left behind, so the next start succeeds.
        if (commandLineEmpty) DeleteAtom(kInstanceAtom);
        return StartDecision::EndSilently;
    }
    AddAtom(kInstanceAtom);
    if (holdsInstanceAtom) *holdsInstanceAtom = true;
    return StartDecision::Run;
}

} // namespace lumara
