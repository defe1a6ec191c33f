// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Text in a declared charset read into the program's Windows-1251:
//
//   UTF-8, UTF8                 RFC 3629 (platform/Utf8.h)
//   KOI8-R                      KoiToWin
//   WINDOWS-1251, CP1251        already Windows-1251: as it is
//   US-ASCII, no name, a name   the bytes as they are
//   the C library cannot read
//   ISO-8859-1, LATIN1          read as Windows-1252, which is what mail
//                               software writes under that label
//   any other name iconv knows  to Unicode by iconv, then Windows-1251
//
// Names compare without regard to case; an RFC 2231 language suffix
// ("utf-8*ru") is not part of the name. Whatever Windows-1251 lacks, and every
// byte the charset cannot read, becomes "?".
//
// The same reading can end in UTF-8 instead (TTextTarget::Utf8): then every
// character the charset reads is kept, and only bytes that no charset reads
// become "?". Bytes read "as they are" are Windows-1251 to both targets, and
// KOI8-R is read by way of KoiToWin, so that the two agree character for
// character wherever Windows-1251 holds the character.

#include "decode/TextTarget.h"
#include "platform/Streams.h"

#include <memory>
#include <string>
#include <string_view>

namespace varnok {

class TCharsetToWin {
  public:
    explicit TCharsetToWin(std::string_view charset, TTextTarget target = TTextTarget::Cp1251);
    ~TCharsetToWin();
    TCharsetToWin(const TCharsetToWin&) = delete;
    TCharsetToWin& operator=(const TCharsetToWin&) = delete;

    // Appends the target's form of the next piece of the text to `out`.
    // The pieces may be cut anywhere: a character cut by the end of a piece
    // waits for the next.
    void Convert(std::string_view piece, std::string& out);
    // The end of the text: a character still cut off becomes "?".
    void Finish(std::string& out);

    // True when the bytes come out as they went in.
    [[nodiscard]] bool PassesThrough() const;
    // True when the charset is none the program reads, so the bytes are
    // taken as they are (Windows-1251), whatever the target.
    [[nodiscard]] bool ReadsAsItIs() const;

    // Longest charset name handed to the C library; a longer one is unknown.
    static constexpr size_t MaxNameLength = 64;

    // How one kind of charset is read; defined beside the conversion.
    class TReader;

  private:
    std::unique_ptr<TReader> reader_;
};

// A stream that writes what it is given, read by a charset, to another stream.
// Write-only.
class TCharsetStream : public TStream {
  public:
    TCharsetStream(std::string_view charset, TStream& destination, TTextTarget target = TTextTarget::Cp1251)
        : converter_(charset, target), destination_(destination) {}
    void Write(const void* buffer, size_t count) override;
    using TStream::Write;
    // The end of the text; call before the destination is flushed.
    void Finish();

    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override { return written_; }
    int64_t Position() const override { return written_; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  private:
    TCharsetToWin converter_;
    TStream& destination_;
    std::string converted_; // reused from write to write
    int64_t written_ = 0;
};

// True when the charset is Windows-1251 itself ("windows-1251", "cp1251"):
// the one name under which bytes that pass through are read as labelled.
[[nodiscard]] bool NamesWindows1251(std::string_view charset);

// The whole of a text in one call; a text that passes through is handed back
// as it came, without a copy.
[[nodiscard]] std::string CharsetToWin(std::string_view charset, std::string text,
                                       TTextTarget target = TTextTarget::Cp1251);

// Windows-1251 text in the target's form: as it is, or as UTF-8.
[[nodiscard]] std::string Cp1251InTarget(std::string text, TTextTarget target);

} // namespace varnok
