// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Byte streams the message library writes decoded content into: a text part's
// memory buffer or an attachment's file. Write either stores every byte or
// raises; a stream never reports success for data it lost.

#include "platform/Exceptions.h"
#include "platform/OwnedFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varnok {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
  public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Stores all count bytes at the current position, or raises.
    virtual void Write(const void* buffer, size_t count) = 0;
    // Reads up to count bytes from the current position; returns how many
    // were read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    // Returns the new position; raises EInOutError for a negative one.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
};

// A stream over an in-memory byte string.
class TMemoryStream : public TStream {
  public:
    void Write(const void* buffer, size_t count) override;
    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
    int64_t Position() const override { return static_cast<int64_t>(position_); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    using TStream::Write;

    const std::string& DataString() const { return data_; }
    // Hands the bytes over and leaves the stream empty.
    std::string TakeData();
    void Clear();

  private:
    std::string data_;
    size_t position_ = 0;
};

enum class TFileMode {
    Create,   // create, or truncate an existing file; read and write
    OpenRead, // an existing file, read only
};

// A stream over a file. Writes are gathered in a buffer so that many small
// writes (one per received line) cost one system call per buffer.
class TFileStream : public TStream {
  public:
    // Raises EFCreateError (Create) or EFOpenError (OpenRead) naming the file
    // and the system's reason.
    TFileStream(const std::string& fileName, TFileMode mode);
    // Takes over a descriptor open for reading and writing (closed with the
    // stream); fileName is what errors name.
    TFileStream(int fd, std::string fileName);
    // Flushes what is still buffered. A failure here cannot be reported, so
    // writers that must know call Flush() first.
    ~TFileStream() override;

    void Write(const void* buffer, size_t count) override;
    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override;
    int64_t Position() const override { return position_; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    using TStream::Write;

    // Hands the buffered bytes to the system; raises EInOutError when they
    // cannot be written, keeping the unwritten rest for a later try.
    void Flush();
    // Flush, then closes the descriptor: 0, or the system's error of the
    // close (after which nothing more can be written or read).
    int Close();
    // Flush, then waits until the file's content is on the disk; raises
    // EInOutError when it cannot be.
    void Sync();
    const std::string& FileName() const { return fileName_; }

    static constexpr size_t BufferSize = 256 * 1024;

  private:
    [[noreturn]] void RaiseIo(TFileAction action, int errorNumber) const;

    std::string fileName_;
    int fd_ = -1;
    bool writable_ = false;
    std::unique_ptr<char[]> buffer_;
    size_t pending_ = 0;   // bytes in buffer_ not yet written
    int64_t position_ = 0; // logical position, pending bytes included
};

// A file that takes its name only when written whole: the content goes to a
// new file beside it (CreateSiblingFile), which Commit renames to `path`,
// replacing a file of that name as storing always did. A write that fails
// half way (a full disk) leaves nothing under the name, and a file that was
// there stays as it was; the temporary file goes unless committed. Errors
// name `path`.
class TFileReplacement {
  public:
    explicit TFileReplacement(std::string path);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    TFileStream& Stream() { return *file_; }
    // Writes what is buffered, closes the file and gives it its name; raises
    // EInOutError or EFCreateError, and the temporary file is removed.
    // Durably: the content is on the disk before the file takes the name,
    // and the name is on the disk before Commit returns, so that a crash
    // leaves the old file or the whole new one.
    enum class TDurability { Ordinary, Durable };
    void Commit(TDurability durability = TDurability::Ordinary);

  private:
    std::string path_;
    std::string temporary_;
    std::unique_ptr<TFileStream> file_;
};

// Reads the file at `path` from its start in pieces, handing each to `piece`
// until it returns false or the file ends. Raises EFOpenError or EInOutError.
void ForEachFilePiece(const std::string& path, const std::function<bool(std::string_view piece)>& piece);

// A new temporary file (see OpenUniqueTempFile), written through the
// descriptor that created it; FileName() is its path.
[[nodiscard]] std::unique_ptr<TFileStream> CreateTempFileStream(const std::string& prefix = "varnok");

// A temporary file for reception, written through Stream (while it lives)
// and owned by Owner: unnamed where the file system allows it
// (OpenUnnamedTempFile) and while at most MaxUnnamed of them are owned, each
// holding a descriptor; a named one (CreateTempFileStream) otherwise.
struct TTempFile {
    std::unique_ptr<TFileStream> Stream;
    TOwnedFile Owner;
    static constexpr int MaxUnnamed = 256;
};
[[nodiscard]] TTempFile CreateOwnedTempFile();
// What errors call an unnamed temporary file: the temporary folder with
// "(временный файл)" in it.
[[nodiscard]] std::string UnnamedTempFileName();

} // namespace varnok
