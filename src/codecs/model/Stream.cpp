/*
 * Implements the byte streams declared in Stream.h. The base TStream builds exact reads and
 * writes, little- and big-endian integer helpers, Size and CopyFrom on top of three virtual
 * primitives: Read, Write and Seek. TMemoryStream keeps its bytes in a growable vector with a
 * cursor. TFileStream wraps a C FILE: either a file opened for reading, or a temporary file beside
 * the target that Commit flushes, syncs and renames over it, while the destructor deletes any
 * temporary file that was never committed. ReadWholeFile and WriteWholeFile join these for
 * whole-file loads and atomic saves, raising the EStreamError family with the path and the
 * system's reason.
 */
#include "Stream.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace lumara {

// Finds the length by seeking to the end, then seeks back, so the caller's position is unchanged
// afterwards.
int64_t TStream::Size() {
    const int64_t here = Position();
    const int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Begin);
    return end;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
    // A zero count never calls Read, so an empty request succeeds even at the end of the stream.
    // Bytes taken by a short Read stay consumed when the error is raised.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

uint8_t TStream::ReadByte() {
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

uint16_t TStream::ReadU16LE() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadU32LE() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    // Each byte is widened to uint32_t before shifting, so a top byte of 0x80 or more cannot
    // overflow a signed int.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint16_t TStream::ReadU16BE() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    // High byte first: the bytes 0x12 0x34 give 0x1234.
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TStream::ReadU32BE() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void TStream::WriteU16LE(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    WriteBuffer(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 means everything left, so a source already at its end copies nothing.
    if (count == 0) count = source.Remaining();
    // Nothing to copy, also when the source stands past its end.
    if (count <= 0) return 0;
    // The buffer is at most 1 MiB and is reused for every pass. A 5 MiB copy takes five passes; a
    // 100-byte copy allocates only 100 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(buf.size())));
        // If the source ends early, ReadBuffer raises EReadError, and the chunks already copied
        // stay written to this stream.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= int64_t(n);
    }
    // Any short read or write throws, so reaching this line means all count bytes were copied.
    return count;
}

// ---- TMemoryStream

TMemoryStream::TMemoryStream(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // Seek can leave the cursor beyond the data. Returning 0 there keeps size - pos from wrapping
    // around.
    if (pos_ >= data_.size()) return 0;
    const size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // Writing past the end grows the vector. When Seek had left a gap beyond the end, resize fills
    // that gap with zeros.
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = int64_t(pos_);
    if (origin == SeekOrigin::End) base = int64_t(data_.size());
    const int64_t target = base + offset;
    // Negative targets clamp to 0, but positions past the end are allowed: on 4 bytes, Seek(10,
    // End) gives 14.
    pos_ = target < 0 ? 0 : size_t(target);
    return int64_t(pos_);
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    // Replaces all contents and rewinds, so the next read starts at the first byte of the file.
    data_ = ReadWholeFile(path);
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    // Goes through WriteWholeFile, so the file on disk is replaced only once every byte is
    // written.
    WriteWholeFile(path, data_.data(), data_.size());
}

// ---- TFileStream

namespace {

std::string reasonText(int err) {
    return std::strerror(err);
}

// The temporary name is hidden and lies in the target's own folder, so the final rename stays
// within one file system. For "/a/pic.png" it is "/a/.pic.png.lumara-" followed by a random number
// below 1000000.
std::string makeTempPath(const std::string& target) {
    std::random_device rd;
    const std::filesystem::path p(target);
    const auto name = "." + p.filename().string() + ".lumara-" + std::to_string(rd() % 1000000);
    return (p.parent_path() / name).string();
}

} // namespace

TFileStream::TFileStream(const std::string& path, Mode mode) : path_(path), mode_(mode) {
    if (mode == Mode::Read) {
        // Read mode opens the file directly and creates no temporary file. tempPath_ stays empty,
        // so the destructor deletes nothing.
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) throw EFOpenError("Cannot open file \"" + path + "\". " + reasonText(errno));
        // A folder opens like a file on Linux but has no bytes to give.
        struct stat st;
        if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(file_);
            file_ = nullptr;
            throw EFOpenError("Cannot open file \"" + path + "\". " + reasonText(EISDIR));
        }
        return;
    }
    // Saving through a symbolic link replaces the file it names, not the link.
    std::error_code linkError;
    // The error_code overloads never throw. If resolving fails, path_ keeps the link's own name.
    if (std::filesystem::is_symlink(path, linkError)) {
        const auto resolved = std::filesystem::weakly_canonical(path, linkError);
        if (!linkError) path_ = resolved.string();
    }
    struct stat target;
    // A folder target is refused before any temporary file exists, so nothing needs cleaning up.
    if (stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        throw EFCreateError("Cannot create file \"" + path + "\". " + reasonText(EISDIR));
    // A name nobody else uses: "x" fails when the file already exists.
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        tempPath_ = makeTempPath(path_);
        file_ = std::fopen(tempPath_.c_str(), "w+bx");
        // Only a name collision (EEXIST) earns another try, up to 100 in all; any other error
        // stops at once.
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) {
        // errno is saved first, so the message gives the fopen failure and not a value changed by
        // later calls.
        const int err = errno;
        tempPath_.clear();
        throw EFCreateError("Cannot create file \"" + path + "\". " + reasonText(err));
    }
    // The replacement keeps the permissions of the file it replaces.
    if (stat(path_.c_str(), &target) == 0) fchmod(fileno(file_), target.st_mode & 07777);
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
    // After a successful Commit, tempPath_ is empty, so this removes only an abandoned temporary
    // and never the target.
    if (!tempPath_.empty()) std::remove(tempPath_.c_str()); // never committed: drop it
}

size_t TFileStream::Read(void* buffer, size_t count) {
    if (!file_) return 0;
    // Seeking to the current offset moves nothing, but it lets a read follow a write on the same
    // FILE.
    if (lastOp_ == LastOp::Write) fseeko(file_, 0, SEEK_CUR);
    lastOp_ = LastOp::Read;
    return std::fread(buffer, 1, count, file_);
}

size_t TFileStream::Write(const void* buffer, size_t count) {
    // In read mode every write returns 0, so WriteBuffer raises EWriteError.
    if (mode_ == Mode::Read || !file_) return 0;
    if (lastOp_ == LastOp::Read) fseeko(file_, 0, SEEK_CUR);
    lastOp_ = LastOp::Write;
    const size_t n = std::fwrite(buffer, 1, count, file_);
    // Only the first failure's errno is kept, so a later error cannot hide the original reason,
    // such as a full disk.
    if (n != count && !failed_) {
        failed_ = true;
        errno_ = errno;
    }
    return n;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    if (!file_) return 0;
    // A pure position query does not count as a seek. lastOp_ is kept, so a pending switch between
    // read and write still gets its seek.
    if (!(origin == SeekOrigin::Current && offset == 0)) {
        fseeko(file_, offset, whence);
        lastOp_ = LastOp::None;
    }
    return ftello(file_);
}

int64_t TFileStream::Size() {
    if (!file_) return 0;
    // The seeks below count as a switch point, so the next Read or Write needs no extra seek.
    lastOp_ = LastOp::None;
    const off_t here = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    const off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

void TFileStream::Commit() {
    if (mode_ != Mode::AtomicWrite || !file_) return;
    // fflush pushes buffered bytes out. An earlier write failure or a flush failure skips fsync
    // and rename, and errno_ keeps the first reason.
    bool ok = !failed_ && std::fflush(file_) == 0;
    if (!ok && errno_ == 0) errno_ = errno;
    if (ok && fsync(fileno(file_)) != 0) {
        ok = false;
        errno_ = errno;
    }
    // fclose runs even after a failure, so the handle is always released; its error counts only
    // when nothing failed earlier.
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        errno_ = errno;
    }
    file_ = nullptr;
    // The rename comes only after the data is synced, so the target holds either its old bytes or
    // the complete new ones.
    if (ok && std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        ok = false;
        errno_ = errno;
    }
    if (!ok) {
        // The temporary is deleted and forgotten here, so the destructor has nothing left to
        // remove.
        std::remove(tempPath_.c_str());
        tempPath_.clear();
        throw EWriteError("Cannot write file \"" + path_ + "\". " + reasonText(errno_));
    }
    tempPath_.clear();
    // The rename itself reaches the disk only with its folder.
    std::string folder = std::filesystem::path(path_).parent_path().string();
    // A bare name such as "pic.png" has an empty parent, which means the current folder.
    if (folder.empty()) folder = ".";
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // This step runs only after the rename has succeeded; a failure to open or sync the folder is
    // ignored.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

void TFileStream::ThrowIfWriteFailed() const {
    if (failed_) throw EWriteError("Cannot write file \"" + path_ + "\". " + reasonText(errno_));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    TFileStream f(path, TFileStream::Mode::Read);
    const int64_t size = f.Size();
    // ftello reports failure as a negative size.
    if (size < 0) throw EFOpenError("Cannot read file \"" + path + "\".");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // An empty file returns an empty vector without reading. Otherwise one Read must return every
    // byte.
    if (size > 0 && f.Read(data.data(), data.size()) != data.size())
        throw EReadError("Cannot read file \"" + path + "\".");
    return data;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    TFileStream f(path, TFileStream::Mode::AtomicWrite);
    try {
        f.WriteBuffer(data, size);
    } catch (const EWriteError&) {
        // WriteBuffer's own message only says "Stream write error". When fwrite recorded a
        // failure, this replaces it with the path and the reason; otherwise the original error is
        // rethrown. Either way the destructor removes the temporary file.
        f.ThrowIfWriteFailed();
        throw;
    }
    // Reached only after every byte was written.
    f.Commit();
}

} // namespace lumara
