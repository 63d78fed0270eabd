#include "InstanceHandOff.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace lumara {

namespace {

constexpr char kHeader[] = "LUMARA-OPEN 1\n";
// A start hands over a handful of paths; anything far larger is not ours.
constexpr qsizetype kMaxMessage = 16 * 1024 * 1024;

// How long a start waits for a window that is still starting up.
constexpr int kStartingWindowWait = 5000;

// True while the process named in the instance marker runs.
bool markerOwnerAlive() {
    std::ifstream in(std::filesystem::path(AtomDirectory()) / kInstanceAtom);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

std::string HandOffSocketPath() {
    return (std::filesystem::path(AtomDirectory()) / (std::string(kInstanceAtom) + ".socket"))
        .string();
}

std::string EncodeHandOff(const std::vector<std::string>& files) {
    std::string message = kHeader;
    for (const std::string& f : files) {
        // A path cannot hold a NUL; one that claims to would end the list early.
        if (f.empty() || f.find('\0') != std::string::npos) continue;
        message += f;
        message += '\0';
    }
    message += '\0';
    return message;
}

bool DecodeHandOff(const std::string& message, std::vector<std::string>* files) {
    const std::string header = kHeader;
    if (message.compare(0, header.size(), header) != 0) return false;
    std::vector<std::string> paths;
    size_t at = header.size();
    while (at < message.size()) {
        const size_t end = message.find('\0', at);
        if (end == std::string::npos) return false; // cut short
        if (end == at) {
            if (end + 1 != message.size()) return false; // bytes after the end
            if (files) *files = std::move(paths);
            return true;
        }
        paths.push_back(message.substr(at, end - at));
        at = end + 1;
    }
    return false;
}

bool HandFilesToRunningInstance(const std::vector<std::string>& files, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(HandOffSocketPath().c_str()));
    if (!socket.waitForConnected(timeoutMs)) return false;
    const std::string message = EncodeHandOff(files);
    socket.write(message.data(), qint64(message.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

StartDecision DecideStartWithHandOff(bool multipleViewersAllowed,
                                     const std::vector<std::string>& files,
                                     bool* holdsInstanceAtom) {
    const StartDecision decision =
        DecideInstanceStart(multipleViewersAllowed, files.empty(), holdsInstanceAtom);
    if (decision == StartDecision::Run || files.empty() || AtomExists(kAlbumShowAtom))
        return decision;
    // The window that made the marker may still be starting up and not yet
    // listen: while its process lives, try again for a while.
    QDeadlineTimer limit(kStartingWindowWait);
    do {
        if (HandFilesToRunningInstance(files)) return StartDecision::EndSilently;
        if (!markerOwnerAlive()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!limit.hasExpired());
    // The marker is there but nobody listens behind it: a window that crashed
    // left it. This start becomes the running window.
    AddAtom(kInstanceAtom);
    if (holdsInstanceAtom) *holdsInstanceAtom = true;
    return StartDecision::Run;
}

HandOffListener::HandOffListener(FilesHandler onFiles) : onFiles_(std::move(onFiles)) {}

HandOffListener::~HandOffListener() {
    if (server_) server_->close();
}

bool HandOffListener::Listen() {
    const QString path = QFile::decodeName(HandOffSocketPath().c_str());
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::create_directories(AtomDirectory(), ec);
    fs::permissions(AtomDirectory(), fs::perms::owner_all, fs::perm_options::replace, ec);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the instance marker listens, so a socket file that
    // is there already was left behind.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        error_ = HandOffSocketPath() + ": " + server_->errorString().toStdString();
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            const auto take = [this, socket, received] {
                if (socket->isOpen()) received->append(socket->readAll());
                if (received->size() > kMaxMessage) {
                    received->clear();
                    socket->abort();
                    return;
                }
                std::vector<std::string> files;
                if (!DecodeHandOff(received->toStdString(), &files)) return;
                received->clear();
                socket->disconnectFromServer();
                // From the event loop, not from inside the socket's signal:
                // opening may ask questions that run a loop of their own.
                if (!files.empty())
                    QMetaObject::invokeMethod(
                        server_.get(), [this, files] { onFiles_(files); }, Qt::QueuedConnection);
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, take] {
                take();
                socket->deleteLater();
            });
            take();
        }
    });
    return true;
}

} // namespace lumara
