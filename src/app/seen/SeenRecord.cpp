// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/seen/SeenRecord.h"

#include "app/common/ReplaceBadChars.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace varnok {

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(50);

std::string Cp(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}

// A folder name as the record keeps it: one field of one line.
bool IsPlainField(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

std::string FormatUtcTime(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (the
// civil-days count of H. Hinnant's date algorithms).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool LeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

} // namespace

// By arithmetic, not timegm: a record of thousands of lines is read at every
// connect.
std::optional<std::time_t> ParseUtcTime(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto number = [&text](size_t at, size_t digits) -> int {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static constexpr int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1 ||
        day > daysIn[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<std::time_t>(days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second);
}

TSeenRecord::TSeenRecord(std::string path, int lockWaitMs, bool readNow) : path_(std::move(path)) {
    const std::string lockPath = path_ + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        throw ESeenRecordError(Cp("Не могу открыть файл " + lockPath + ": ") + Cp(SystemErrorText(errno)));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(lockWaitMs, 0));
    while (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
            ::close(lockFd_);
            throw ESeenRecordError(Cp("Список полученных писем " + path_ +
                                      " занят другой копией программы: дождитесь её окончания"));
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    if (!readNow)
        return;
    try {
        Load();
    } catch (...) {
        ::close(lockFd_);
        throw;
    }
}

void TSeenRecord::Load() {
    if (loaded_)
        return;
    loaded_ = true;
    Read(path_, false);
    // A journal left behind: a run ended without writing the record whole
    // (it was killed, or the system went down).
    if (FileExists(JournalPath())) {
        Read(JournalPath(), true);
        Save();
    }
}

TSeenRecord::~TSeenRecord() {
    // What the journal holds goes into the record now; when that fails the
    // next open does it.
    try {
        if (journalFd_ >= 0)
            Save();
    } catch (...) {
    }
    if (journalFd_ >= 0)
        ::close(journalFd_);
    // Closing the descriptor lets go of the lock.
    ::close(lockFd_);
}

std::string TSeenRecord::JournalPath() const {
    return path_ + ".journal";
}

void TSeenRecord::Read(const std::string& path, bool journal) {
    if (!FileExists(path))
        return;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_size) > MaxRecordBytes)
        throw ESeenRecordError(Cp("Список полученных писем " + path + " больше " +
                                  std::to_string(MaxRecordBytes >> 20) + " МБ: он не прочитан"));
    try {
        texts_.push_back(ReadWholeFile(path));
    } catch (const std::exception& e) {
        throw ESeenRecordError(Cp("Не могу прочитать список полученных писем " + path + ": ") + Cp(e.what()));
    }
    const std::string& text = texts_.back();
    entries_.reserve(entries_.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A journal's last line without its end was cut by the end of its run.
        if (end == std::string::npos && journal)
            break;
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        std::string_view why;
        std::optional<std::time_t> time;
        if (tab2 == std::string_view::npos)
            why = "нет трёх полей";
        else if (!IsValidUid(line.substr(0, tab1)))
            why = "идентификатор не по RFC 1939";
        else if (!(time = ParseUtcTime(line.substr(tab1 + 1, tab2 - tab1 - 1))))
            why = "время не в виде 2026-12-17T07:15:02Z";
        else if (!IsPlainField(line.substr(tab2 + 1)))
            why = "нет имени папки";
        if (!why.empty()) {
            refused_.push_back(Cp("Строка " + std::to_string(lineNumber) + " файла " + path +
                                  " пропущена: " + std::string(why)));
            continue;
        }
        const std::string_view folder = line.substr(tab2 + 1);
        // The journal was not flushed to the disk, nor were the message's
        // files: after the system went down the line may have outlived the
        // folder, and that message must be fetched again.
        if (journal && !DirectoryExists(std::string(folder)))
            continue;
        entries_.emplace(line.substr(0, tab1), TSeenEntry{*time, folder});
    }
}

const TSeenEntry* TSeenRecord::Find(std::string_view id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

void TSeenRecord::Add(const std::string& id, std::time_t stored, const std::string& folder) {
    if (!IsValidUid(id) || entries_.count(id) != 0)
        return;
    const std::string line = Line(id, TSeenEntry{stored, IsPlainField(folder) ? folder : "?"});
    AppendToJournal(line);
    // The record keeps the line's text; id and folder are views into it.
    const std::string_view kept = texts_.emplace_back(line);
    const size_t tab1 = kept.find('\t');
    const size_t tab2 = kept.find('\t', tab1 + 1);
    entries_.emplace(kept.substr(0, tab1), TSeenEntry{stored, kept.substr(tab2 + 1, kept.size() - tab2 - 3)});
}

std::string TSeenRecord::Line(std::string_view id, const TSeenEntry& entry) {
    std::string line;
    line.reserve(id.size() + entry.Folder.size() + 25);
    line.append(id).append("\t").append(FormatUtcTime(entry.FirstStored)).append("\t");
    return line.append(entry.Folder).append("\r\n");
}

void TSeenRecord::AppendToJournal(const std::string& line) {
    const std::string journal = JournalPath();
    if (journalFd_ < 0) {
        journalFd_ = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (journalFd_ < 0)
            throw ESeenRecordError(Cp("Не могу записать список полученных писем " + journal + ": ") +
                                   Cp(SystemErrorText(errno)));
    }
    // One write a line: a process killed during it has made the whole line
    // or none of it.
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(journalFd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ESeenRecordError(Cp("Не могу записать список полученных писем " + journal + ": ") +
                                   Cp(SystemErrorText(n < 0 ? errno : ENOSPC)));
        done += static_cast<size_t>(n);
    }
}

void TSeenRecord::Flush() {
    if (journalFd_ >= 0)
        Save();
}

void TSeenRecord::KeepOnly(const std::vector<std::string>& idsOnServer) {
    std::unordered_set<std::string_view> onServer;
    onServer.reserve(idsOnServer.size());
    onServer.insert(idsOnServer.begin(), idsOnServer.end());
    bool changed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (onServer.count(it->first) == 0) {
            it = entries_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        Save();
}

void TSeenRecord::Save() {
    // In the order of the ids, so that the file reads the same for the same
    // record.
    std::vector<const std::pair<const std::string_view, TSeenEntry>*> sorted;
    sorted.reserve(entries_.size());
    for (const auto& entry : entries_)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string text;
    for (const auto* entry : sorted)
        text += Line(entry->first, entry->second);
    // On the disk before it takes the record's name: after a crash the old
    // record or the whole new one is there, never a piece.
    try {
        TFileReplacement file(path_);
        file.Stream().Write(text);
        file.Commit(TFileReplacement::TDurability::Durable);
    } catch (const std::exception& e) {
        throw ESeenRecordError(Cp("Не могу записать список полученных писем " + path_ + ": ") + Cp(e.what()));
    }
    // Everything the journal held is in the record now.
    if (journalFd_ >= 0) {
        ::close(journalFd_);
        journalFd_ = -1;
    }
    if (::unlink(JournalPath().c_str()) != 0 && errno != ENOENT)
        throw ESeenRecordError(Cp("Не могу удалить файл " + JournalPath() + ": ") +
                               Cp(SystemErrorText(errno)));
}

std::string SeenRecordPath(const std::string& iniDir, const std::string& host, int port,
                           const std::string& user) {
    std::string name = ReplaceBadChars(host + "_" + std::to_string(port) + "_" + user, '_');
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return iniDir + "/Seen/" + name + ".txt";
}

} // namespace varnok
