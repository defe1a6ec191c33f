// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;

namespace {

// Reads from the current position, not from the start, in chunks of 1000 until Read returns 0.
std::string ReadAll(TStream& stream) {
    std::string out;
    char buf[1000];
    while (size_t n = stream.Read(buf, sizeof buf))
        out.append(buf, n);
    return out;
}

// A fresh temporary path, removed at the end of the test.
class TempPath {
  public:
    TempPath() : path_(CreateUniqueTempFile("varnok-streams")) {}
    ~TempPath() { std::remove(path_.c_str()); }
    const std::string& str() const { return path_; }

  private:
    std::string path_;
};

// Returns the Message of an exception of type E. Any other type passes through. If nothing is
// thrown, a text results that no expected message equals.
template <class E> std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "(no exception)";
}

} // namespace

// The same sequence of writes, seeks and reads on both kinds of stream.
TEST(Streams, WriteSeekReadBehaveAlike) {
    TempPath path;
    TMemoryStream memory;
    TFileStream file(path.str(), TFileMode::Create);
    // Both streams get the same calls. "hello world" is 11 bytes, and "WORLD!" written at 6 ends
    // at 12. Seeking -7 from that End gives 5, the space. The read moves to 6, and +2 lands on 8,
    // from where "RLD!" remains.
    for (TStream* s : {static_cast<TStream*>(&memory), static_cast<TStream*>(&file)}) {
        SCOPED_TRACE(s == &memory ? "memory" : "file");
        s->Write("hello world");
        EXPECT_EQ(s->Position(), 11);
        EXPECT_EQ(s->Size(), 11);
        EXPECT_EQ(s->Seek(6, TSeekOrigin::Beginning), 6);
        s->Write("WORLD!");
        EXPECT_EQ(s->Size(), 12);
        EXPECT_EQ(s->Seek(-7, TSeekOrigin::End), 5);
        char c = 0;
        EXPECT_EQ(s->Read(&c, 1), 1u);
        EXPECT_EQ(c, ' ');
        EXPECT_EQ(s->Seek(2, TSeekOrigin::Current), 8);
        EXPECT_EQ(ReadAll(*s), "RLD!");
        EXPECT_EQ(s->Read(&c, 1), 0u);
        // A position past the end leaves zero bytes before what is written there.
        s->Seek(14, TSeekOrigin::Beginning);
        s->Write("z");
        s->Seek(0, TSeekOrigin::Beginning);
        EXPECT_EQ(ReadAll(*s), std::string("hello WORLD!\0\0z", 15));
        EXPECT_EQ(MessageOf<EInOutError>([&] { s->Seek(-1, TSeekOrigin::Beginning); }),
                  "Invalid stream position -1.");
    }
    // The file stream buffers its writes, so they are flushed before the file is read by name.
    file.Flush();
    EXPECT_EQ(ReadWholeFile(path.str()), memory.DataString());
    // TakeData hands over the contents and leaves the memory stream empty, with size and position
    // 0.
    EXPECT_EQ(memory.TakeData(), std::string("hello WORLD!\0\0z", 15));
    EXPECT_EQ(memory.Size(), 0);
    EXPECT_EQ(memory.Position(), 0);
}

TEST(FileStream, ManySmallAndSomeLargeWritesKeepTheirOrder) {
    TempPath path;
    std::string expected;
    {
        TFileStream file(path.str(), TFileMode::Create);
        for (int i = 0; i < 20000; ++i) {
            std::string piece = std::to_string(i) + ",";
            // Pieces 0, 5000, 10000 and 15000 carry a block 17 bytes larger than the stream's
            // buffer. These blocks cannot fit and must still land after the small writes buffered
            // before them.
            if (i % 5000 == 0)
                piece += std::string(TFileStream::BufferSize + 17, static_cast<char>('a' + i / 5000));
            file.Write(piece);
            expected += piece;
        }
        // Size and Position count bytes still in the buffer.
        EXPECT_EQ(file.Size(), static_cast<int64_t>(expected.size()));
        EXPECT_EQ(file.Position(), static_cast<int64_t>(expected.size()));
        // No explicit flush: closing writes the rest.
    }
    // The comparison uses == inside EXPECT_TRUE, so a mismatch does not print both long strings.
    EXPECT_TRUE(ReadWholeFile(path.str()) == expected);

    TFileStream reader(path.str(), TFileMode::OpenRead);
    EXPECT_EQ(reader.Size(), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(ReadAll(reader) == expected);
    // The stream opened for reading has a descriptor that rejects writes. The message names the
    // path and then gives the system's error text.
    EXPECT_EQ(MessageOf<EInOutError>([&] { reader.Write("x"); }),
              "Не могу записать файл \"" + path.str() + "\". Bad file descriptor");
}

TEST(FileStream, CreateTruncatesAnExistingFile) {
    TempPath path;
    WriteWholeFile(path.str(), "old content");
    {
        TFileStream file(path.str(), TFileMode::Create);
        EXPECT_EQ(file.Size(), 0);
        file.Write("new");
    }
    EXPECT_EQ(ReadWholeFile(path.str()), "new");
}

TEST(FileStream, OpenFailuresNameTheFileAndTheReason) {
    struct Row {
        std::string path;
        TFileMode mode;
        std::string expected;
    } rows[] = {
        {"/nonexistent-dir/x.bin", TFileMode::OpenRead,
         "Не могу открыть файл \"/nonexistent-dir/x.bin\". No such file or directory"},
        {"/nonexistent-dir/x.bin", TFileMode::Create,
         "Не могу создать файл \"/nonexistent-dir/x.bin\". No such file or directory"},
        {"/tmp", TFileMode::Create, "Не могу создать файл \"/tmp\". Is a directory"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        // An OpenRead failure raises EFOpenError and a Create failure raises EFCreateError. /tmp
        // exists but is a directory.
        if (r.mode == TFileMode::OpenRead) {
            EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream s(r.path, r.mode); }), r.expected);
        } else {
            EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream s(r.path, r.mode); }), r.expected);
        }
    }
}

// A full disk must surface as an error, never as a quiet loss of data.
TEST(FileStream, WriteFailureIsRaised) {
    // /dev/full opens normally, but every write to it fails for lack of space.
    if (!FileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const std::string expected = "Не могу записать файл \"/dev/full\". No space left on device";

    TFileStream small("/dev/full", TFileMode::Create);
    small.Write("a few bytes"); // buffered, not yet failed
    EXPECT_EQ(MessageOf<EInOutError>([&] { small.Flush(); }), expected);
    // The unwritten bytes are kept, so a second flush does not pretend success.
    EXPECT_EQ(MessageOf<EInOutError>([&] { small.Flush(); }), expected);

    TFileStream large("/dev/full", TFileMode::Create);
    std::string block(TFileStream::BufferSize * 2, 'x');
    // A block twice the buffer's size cannot be buffered, so Write itself raises.
    EXPECT_EQ(MessageOf<EInOutError>([&] { large.Write(block); }), expected);

    TFileStream filling("/dev/full", TFileMode::Create);
    std::string piece(1000, 'y');
    EXPECT_EQ(MessageOf<EInOutError>([&] {
                  // 1000-byte pieces totalling twice the buffer: a Write that fills the buffer
                  // raises before the loop ends.
                  for (size_t i = 0; i < 2 * TFileStream::BufferSize / piece.size(); ++i)
                      filling.Write(piece);
              }),
              expected);
}

// The temporary file is written through the descriptor that made it: a name
// taken over after creation (here by a link to another file) leads nowhere.
TEST(FileStream, TempFileIsWrittenThroughItsOwnDescriptor) {
    TTmpdirFolder temp;
    ASSERT_TRUE(temp.Made());
    const std::string& folder = temp.Path();

    std::unique_ptr<TFileStream> file = CreateTempFileStream("taken");
    const std::string path = file->FileName();
    EXPECT_EQ(path.rfind(folder + "/taken", 0), 0u) << path;
    // The temporary file is made readable and writable by its owner only.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string original = folder + "/original";
    const std::string victim = folder + "/victim";
    WriteWholeFile(victim, "untouched");
    // The file's inode keeps the name "original". Its own name is then made a symlink to "victim",
    // and writes reaching the open descriptor still go to the inode.
    ASSERT_EQ(::link(path.c_str(), original.c_str()), 0);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

    file->Write("attachment bytes");
    file->Flush();
    file.reset();
    EXPECT_EQ(ReadWholeFile(victim), "untouched");
    EXPECT_EQ(ReadWholeFile(original), "attachment bytes");
}

// A temporary file that fills the disk names the temporary folder it lives
// in, for a file without a name as for a named one; never /proc/self/fd.
TEST(FileStream, FullTemporaryFileIsNamedByItsFolder) {
    TTmpdirFolder temp;
    ASSERT_TRUE(temp.Made());
    TTempFile file = CreateOwnedTempFile();
    const std::string block(TFileStream::BufferSize * 2, 'x');
    std::string text;
    {
        // The limit holds only within this scope, and a write of twice the buffer goes past 1000
        // bytes. The error text ends with "File too large".
        TScopedFileSizeLimit disk(1000);
        text = MessageOf<EInOutError>([&] { file.Stream->Write(block); });
    }
    // A file without a name is reported as a fixed name inside the temporary folder.
    const std::string name = file.Owner.IsUnnamed() ? temp.Path() + "/(временный файл)" : file.Owner.Path();
    EXPECT_EQ(text, "Не могу записать файл \"" + name + "\". File too large");
    EXPECT_EQ(text.find("/proc/"), std::string::npos) << text;
}
