// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What was fetched from one account before: the server's unique id of every
// message stored whole (UIDL, RFC 1939), when it was first stored and the
// folder it went to. One file per server and user, a line a message:
// id TAB time (UTC, ISO 8601) TAB folder as on disk, CR LF, UTF-8. The file
// is replaced whole through a new file beside it, flushed to the disk first,
// so that a crash at any moment leaves either the old or the new record.
// Each message stored meanwhile is one line appended to a journal beside
// it (<record>.journal), which a killed run leaves behind whole and the
// next open takes in; rewriting the record for every message would cost
// time that grows with the record for each one. One process at a time uses
// a record (an advisory lock on a file beside it).

#include "pop3/UniqueIds.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnok {

// The record cannot be used: it is locked by another process past the wait,
// too large, or cannot be read or written. The text is the program's own
// (Windows-1251) and names the file.
class ESeenRecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "2026-12-17T07:15:02Z" and back; nullopt for anything else.
[[nodiscard]] std::string FormatUtcTime(std::time_t time);
[[nodiscard]] std::optional<std::time_t> ParseUtcTime(std::string_view text);

struct TSeenEntry {
    std::time_t FirstStored = 0;
    // The message folder's path as on disk (UTF-8); valid while the record is.
    std::string_view Folder;
};

class TSeenRecord {
  public:
    // A record larger than this is refused rather than read into memory.
    static constexpr uint64_t MaxRecordBytes = uint64_t{64} << 20;
    static constexpr int DefaultLockWaitMs = 10000;

    // Locks the record at `path` (UTF-8), waiting up to lockWaitMs while
    // another process holds it, and reads it when it exists, with the
    // journal a run left (then written whole). Damaged lines are left out
    // and listed in Refused(); a journal's line cut at its end, and one
    // whose folder is gone (the system went down before the message's files
    // reached the disk), are left out silently. ESeenRecordError when the
    // lock does not come or a file cannot be read or written.
    // With `readNow` false only the lock is taken; Load() reads later, so
    // that the reading can overlap a wait for the server.
    explicit TSeenRecord(std::string path, int lockWaitMs = DefaultLockWaitMs, bool readNow = true);
    // Reads the record and its journal when that has not been done yet.
    void Load();
    // Writes what the journal holds into the record (errors are left for
    // the next open), then lets go of the lock.
    ~TSeenRecord();
    TSeenRecord(const TSeenRecord&) = delete;
    TSeenRecord& operator=(const TSeenRecord&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    // One text a damaged line (Windows-1251): which line of which file, and why.
    [[nodiscard]] const std::vector<std::string>& Refused() const { return refused_; }
    [[nodiscard]] size_t Size() const { return entries_.size(); }
    [[nodiscard]] const TSeenEntry* Find(std::string_view id) const;

    // A message stored whole: its line goes to the journal at once (one
    // write, not flushed to the disk). An id there already keeps its first
    // time. ESeenRecordError when the line cannot be written.
    void Add(const std::string& id, std::time_t stored, const std::string& folder);
    // Writes the record whole (Save) when the journal holds anything, so
    // that what was added is on the disk, as before deleting on the server.
    void Flush();
    // After a complete UIDL list: ids no longer on the server leave the
    // record (written out when any did).
    void KeepOnly(const std::vector<std::string>& idsOnServer);
    // Writes the record through a new file beside it, flushed to the disk
    // before it takes the record's name, then removes the journal;
    // ESeenRecordError on failure.
    void Save();

  private:
    void Read(const std::string& path, bool journal);
    [[nodiscard]] std::string JournalPath() const;
    static std::string Line(std::string_view id, const TSeenEntry& entry);
    void AppendToJournal(const std::string& line);

    std::string path_;
    int lockFd_ = -1;
    int journalFd_ = -1;
    bool loaded_ = false;
    // Ids and folders are views into the files as read and into the texts
    // added since: a record of many thousand lines costs few allocations.
    std::deque<std::string> texts_;
    std::unordered_map<std::string_view, TSeenEntry> entries_;
    std::vector<std::string> refused_;
};

// Ini_Dir/Seen/<host>_<port>_<user>.txt, the name made safe for the file
// system; `iniDir` and the result are Windows-1251 as the program's paths.
[[nodiscard]] std::string SeenRecordPath(const std::string& iniDir, const std::string& host, int port,
                                         const std::string& user);

} // namespace varnok
