// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// File system services. Paths are UTF-8 as the file system takes them; the
// callers convert Windows-1251 names at their edge.

#include <string>

namespace varnok {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Anything of that name: a file, a folder, a link (not followed).
bool EntryExists(const std::string& path);
// Creates one folder level (the parent must exist); false when it cannot.
bool CreateDir(const std::string& path);
bool DeleteFile(const std::string& path);

// Whole-file reads and writes. Raise EFOpenError / EFCreateError naming the
// file and the system's reason; a short write raises EInOutError.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// Copies source to target; refuses (false, errno set) when target exists
// already. The copy is written under a hidden name beside target and renamed
// to it when whole, never replacing a file that appeared meanwhile.
bool CopyFileNoReplace(const std::string& source, const std::string& target);
// Renames; refuses (false) when target exists already, never replacing it.
bool RenameNoReplace(const std::string& source, const std::string& target);

enum class TMoveOutcome {
    Moved,           // the file is at target now, under the mode of a new file
    TargetExists,    // nothing changed
    OtherFileSystem, // nothing changed: a move would be a copy
    Failed,          // nothing changed; errno tells why
};
// Moves a file the program made for itself (a temporary file) to target by a
// rename that never replaces, so that its content is not copied. The moved
// file gets the mode a file created there would get (0666 less the umask),
// not the private mode of a temporary file. When target exists or lies on
// another file system nothing changes, and the caller copies or gives up.
[[nodiscard]] TMoveOutcome MoveFileNoReplace(const std::string& source, const std::string& target);
// The mode of a newly created file: 0666 less the process's umask.
[[nodiscard]] unsigned NewFileMode();

// The rename MoveFileNoReplace does, replaceable so that tests can play a
// second file system: (source, target) -> 0 or -1 with errno set, never
// replacing target. Returns the one it replaces; null puts the system's back.
using TRenameNoReplaceCall = int (*)(const char* source, const char* target);
TRenameNoReplaceCall SetRenameNoReplaceCall(TRenameNoReplaceCall call);

// Up to `count` bytes from the start of a file; raises EFOpenError when it
// cannot be opened or read.
std::string ReadFileHead(const std::string& path, size_t count);
// Makes `path` the process's current folder; false (errno set) when it cannot.
bool SetCurrentDir(const std::string& path);

// Creates a new empty file with a unique name in the system's folder for
// temporary files (mode 0600) and returns its path; raises EFCreateError.
std::string CreateUniqueTempFile(const std::string& prefix = "varnok");
// The same, keeping the file open: returns the descriptor (read and write,
// closed on exec) and sets `path`. Whoever writes the file should write
// through this descriptor: opening the name again could reach a file someone
// else put in its place.
[[nodiscard]] int OpenUniqueTempFile(std::string& path, const std::string& prefix = "varnok");

// A new file without a name (O_TMPFILE, mode 0600) in the system's folder
// for temporary files: it goes with its last descriptor, so a program killed
// leaves nothing there. Returns the descriptor (read and write, closed on
// exec), or -1 where the file system has no unnamed files; raises
// EFCreateError for any other refusal. /proc/self/fd/<descriptor> reaches
// it: MoveFileNoReplace gives it its name by a link that never replaces.
[[nodiscard]] int OpenUnnamedTempFile();

// Folder of the running executable, without a trailing "/" (except the root).
std::string ExecutableDir();
std::string ExtractFileDir(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int errorNumber);

// Creates a new file (read and write, mode 0666 less the umask) beside
// `path`, in its folder, under a hidden name of its own, for content that
// takes the name `path` once it is complete: a rename within one file system.
// Returns the descriptor and sets `temporary`; raises EFCreateError naming
// `path` with the system's reason (errno set to it).
[[nodiscard]] int CreateSiblingFile(const std::string& path, std::string& temporary);

// Replaces a file as a whole: the content goes into a new file in the same
// folder, which is then renamed over the old one, so that a failed write (a
// full disk, a killed program) leaves the old file as it was, never a part of
// the new one. The new file keeps the old one's permissions, and a file that
// may not be written is refused as before. Raises EFCreateError naming `path`
// with the system's reason when the file cannot be made or replaced,
// EInOutError when writing fails.
void ReplaceWholeFile(const std::string& path, const std::string& content);

// Writes everything waiting in memory for the file system that holds `path`
// (its files and folders, the program's and any other's) to the disk, and
// waits for it: one flush for every file stored, however many. Empty when it
// is on disk, else the system's reason.
[[nodiscard]] std::string FlushFileSystem(const std::string& path);

} // namespace varnok
