// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Streams.h"

#include "platform/DiskSpace.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {

// Gives the point a seek offset counts from. A value outside the three origins counts from 0.
int64_t SeekBase(TSeekOrigin origin, int64_t position, int64_t size) {
    switch (origin) {
    case TSeekOrigin::Beginning:
        return 0;
    case TSeekOrigin::Current:
        return position;
    case TSeekOrigin::End:
        return size;
    }
    return 0;
}

} // namespace

// ---- TMemoryStream ----

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    const char* bytes = static_cast<const char*>(buffer);
    if (position_ == data_.size()) {
        data_.append(bytes, count);
    } else {
        // Overwrites in place; a position past the end leaves zero bytes between.
        if (position_ + count > data_.size())
            data_.resize(position_ + count);
        std::memcpy(data_.data() + position_, bytes, count);
    }
    position_ += count;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // A position past the end, left there by Seek, reads nothing rather than failing.
    if (position_ >= data_.size())
        return 0;
    size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Seeking past the end is allowed and leaves the data as it is. A later Write fills the gap
    // with zero bytes, and Read returns 0 there. For example, with 10 bytes held, Seek(5, End)
    // puts the position at 15.
    int64_t target = SeekBase(origin, Position(), Size()) + offset;
    if (target < 0)
        throw EInOutError("Invalid stream position " + std::to_string(target) + ".");
    position_ = static_cast<size_t>(target);
    return target;
}

std::string TMemoryStream::TakeData() {
    // Clear after the move leaves an empty stream at position 0, whatever the moved-from string
    // holds.
    std::string out = std::move(data_);
    Clear();
    return out;
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
    if (mode == TFileMode::Create) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError(fileName, SystemErrorText(errno));
        // Only a created file can be written; one opened for reading refuses Write with EBADF.
        writable_ = true;
    } else {
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw EFOpenError(fileName, SystemErrorText(errno));
    }
    buffer_ = std::make_unique<char[]>(BufferSize);
}

// Takes over `fd` and closes it in the destructor. `fileName` is not opened, only kept for
// FileName() and error messages.
TFileStream::TFileStream(int fd, std::string fileName)
    : fileName_(std::move(fileName)), fd_(fd), writable_(true),
      buffer_(std::make_unique<char[]>(BufferSize)) {}

void ForEachFilePiece(const std::string& path, const std::function<bool(std::string_view piece)>& piece) {
    TFileStream file(path, TFileMode::OpenRead);
    std::string buffer(TFileStream::BufferSize, '\0');
    // Read fills the whole buffer unless the file ends, so every piece but the last has BufferSize
    // bytes. The loop stops at the end of the file or when `piece` returns false.
    while (const size_t n = file.Read(buffer.data(), buffer.size())) {
        if (!piece(std::string_view(buffer.data(), n)))
            return;
    }
}

std::unique_ptr<TFileStream> CreateTempFileStream(const std::string& prefix) {
    std::string path;
    const int fd = OpenUniqueTempFile(path, prefix);
    try {
        // If the stream cannot be built, the new file is closed and removed, so a failure leaves
        // no file behind.
        return std::make_unique<TFileStream>(fd, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
}

std::string UnnamedTempFileName() {
    // The display name for unnamed temporary files, shown in messages in place of a path.
    return TemporaryFolder() + "/(временный файл)";
}

TTempFile CreateOwnedTempFile() {
    TTempFile file;
    // Each unnamed file holds a descriptor as long as its owner lives. Once MaxUnnamed of them are
    // alive, or when no unnamed file can be made, a named temporary file is used instead.
    if (TOwnedFile::UnnamedAlive() < TTempFile::MaxUnnamed) {
        if (const int fd = OpenUnnamedTempFile(); fd >= 0) {
            file.Owner = TOwnedFile::Unnamed(fd);
            // The stream writes through a descriptor of its own, closed with
            // it; the owner's keeps the file.
            const int writer = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            // On failure here the owner already holds `fd` and closes it when `file` goes.
            if (writer < 0)
                throw EFCreateError(file.Owner.Path(), SystemErrorText(errno));
            try {
                // Errors name the folder the file lives in: the path through
                // /proc would tell the user nothing.
                file.Stream = std::make_unique<TFileStream>(writer, UnnamedTempFileName());
            } catch (...) {
                ::close(writer);
                throw;
            }
            return file;
        }
    }
    // The owner is given the stream's path, so the named file is deleted together with it.
    file.Stream = CreateTempFileStream();
    file.Owner = TOwnedFile(file.Stream->FileName());
    return file;
}

TFileReplacement::TFileReplacement(std::string path) : path_(std::move(path)) {
    // The new content goes to a file beside the target, whose name CreateSiblingFile puts in
    // temporary_. The target stays untouched until Commit renames the sibling over it.
    const int fd = CreateSiblingFile(path_, temporary_);
    try {
        file_ = std::make_unique<TFileStream>(fd, path_);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        throw;
    }
}

TFileReplacement::~TFileReplacement() {
    // After Commit file_ is empty and the renamed file must stay. Otherwise the stream is closed
    // and the unfinished sibling is removed.
    if (!file_)
        return;
    file_.reset();
    ::unlink(temporary_.c_str());
}

void TFileReplacement::Commit(TDurability durability) {
    // Sync flushes and fsyncs the data, so the rename comes only after the content is on disk.
    if (durability == TDurability::Durable)
        file_->Sync();
    file_->Flush();
    // Closed before the rename: the descriptor's last error shows at the
    // close on some file systems.
    const int closeError = file_->Close();
    if (closeError != 0)
        throw EInOutError(TFileAction::Write, path_, SystemErrorText(closeError));
    // rename replaces the target in one step: readers see either the old file or the whole new
    // one.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw EFCreateError(path_, SystemErrorText(errno));
    // If the rename failed, file_ is still set and the destructor removes the sibling. After a
    // successful rename, emptying file_ stops that.
    file_.reset();
    if (durability == TDurability::Durable) {
        // The folder is fsynced so that the rename itself lasts. A path without a slash means the
        // current folder.
        const size_t slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = fd < 0 || ::fsync(fd) == 0 ? 0 : errno;
        if (fd >= 0)
            ::close(fd);
        if (error != 0)
            throw EInOutError("Не могу записать папку \"" + folder + "\". " + SystemErrorText(error));
    }
}

TFileStream::~TFileStream() {
    try {
        // Pending bytes are written out. An error cannot leave a destructor, so it is dropped
        // here.
        Flush();
    } catch (const EInOutError&) {
        // Nothing to report to from here; writers that care have flushed.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void TFileStream::Sync() {
    Flush();
    if (::fsync(fd_) != 0)
        RaiseIo(TFileAction::Write, errno);
}

// Returns the close's errno instead of throwing, though a failed flush still throws first.
// Afterwards Write refuses, and the destructor has nothing left to flush or close.
int TFileStream::Close() {
    Flush();
    writable_ = false;
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
}

void TFileStream::RaiseIo(TFileAction action, int errorNumber) const {
    throw EInOutError(action, fileName_, SystemErrorText(errorNumber));
}

void TFileStream::Write(const void* buffer, size_t count) {
    // Refused at once: buffered, the failure would only show at the flush.
    if (!writable_)
        RaiseIo(TFileAction::Write, EBADF);
    // An empty piece may come without any buffer at all.
    if (count == 0)
        return;
    const char* bytes = static_cast<const char*>(buffer);
    // A block that does not fit the room left flushes the buffer first. After that, a block
    // smaller than BufferSize fits the empty buffer.
    if (count > BufferSize - pending_) {
        Flush();
        if (count >= BufferSize) {
            // Large blocks go straight through rather than in buffer-sized steps.
            while (count > 0) {
                ssize_t n = ::write(fd_, bytes, count);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    RaiseIo(TFileAction::Write, errno);
                }
                bytes += n;
                count -= static_cast<size_t>(n);
                position_ += n;
            }
            return;
        }
    }
    std::memcpy(buffer_.get() + pending_, bytes, count);
    pending_ += count;
    position_ += static_cast<int64_t>(count);
}

void TFileStream::Flush() {
    size_t done = 0;
    while (done < pending_) {
        ssize_t n = ::write(fd_, buffer_.get() + done, pending_ - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            // The bytes not yet written move to the front and stay pending, so a later Flush tries
            // them again.
            std::memmove(buffer_.get(), buffer_.get() + done, pending_ - done);
            pending_ -= done;
            RaiseIo(TFileAction::Write, err);
        }
        done += static_cast<size_t>(n);
    }
    pending_ = 0;
}

size_t TFileStream::Read(void* buffer, size_t count) {
    // Buffered writes go out first, so the read sees them and the descriptor's offset matches
    // position_.
    Flush();
    char* bytes = static_cast<char*>(buffer);
    size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(fd_, bytes + total, count - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseIo(TFileAction::Read, errno);
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    position_ += static_cast<int64_t>(total);
    return total;
}

int64_t TFileStream::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        RaiseIo(TFileAction::Examine, errno);
    // Buffered bytes may reach past what the file holds yet.
    return std::max<int64_t>(st.st_size, position_);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    Flush();
    int64_t target = SeekBase(origin, position_, Size()) + offset;
    if (target < 0)
        throw EInOutError("Invalid stream position " + std::to_string(target) + ".");
    // The position is set only from lseek's result, so a failed seek leaves it as it was.
    off_t result = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
    if (result < 0)
        RaiseIo(TFileAction::Seek, errno);
    position_ = result;
    return position_;
}

} // namespace varnok
