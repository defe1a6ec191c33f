// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/CharsetToWin.h"

#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "platform/Utf8.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

namespace varnok {

class TCharsetToWin::TReader {
  public:
    // One reader is chosen per TCharsetToWin by ReaderFor and holds all state between pieces.
    // Convert only appends to `out`, and Finish by default has nothing kept back to flush.
    virtual ~TReader() = default;
    virtual void Convert(std::string_view piece, std::string& out) = 0;
    virtual void Finish(std::string& /*out*/) {}
    virtual bool PassesThrough() const { return false; }
    // By default a reader reads as it is exactly when it passes through; TCp1251ToUtf8Reader
    // overrides this, because its bytes are read as they are but still come out changed.
    virtual bool ReadsAsItIs() const { return PassesThrough(); }
};

namespace {

using TReader = TCharsetToWin::TReader;

// Copies each piece unchanged and is the reader here that reports PassesThrough, which lets
// CharsetToWin hand the text back without converting it.
class TAsItIs final : public TCharsetToWin::TReader {
  public:
    void Convert(std::string_view piece, std::string& out) override { out.append(piece); }
    bool PassesThrough() const override { return true; }
};

class TUtf8Reader final : public TCharsetToWin::TReader {
  public:
    void Convert(std::string_view piece, std::string& out) override { utf8_.Convert(piece, out); }
    void Finish(std::string& out) override { utf8_.Finish(out); }

  private:
    TUtf8ToCp1251 utf8_;
};

class TUtf8CheckedReader final : public TCharsetToWin::TReader {
  public:
    void Convert(std::string_view piece, std::string& out) override { utf8_.Convert(piece, out); }
    void Finish(std::string& out) override { utf8_.Finish(out); }

  private:
    TUtf8Checked utf8_;
};

// A reading that ends in Windows-1251, carried on into UTF-8.
class TCp1251ToUtf8Reader final : public TCharsetToWin::TReader {
  public:
    explicit TCp1251ToUtf8Reader(std::unique_ptr<TReader> cp1251) : cp1251_(std::move(cp1251)) {}
    // Runs the inner reader into text_ first, then widens each Windows-1251 byte to UTF-8. text_
    // is cleared each time because it is reused, and any character the inner reader keeps back
    // stays inside it.
    void Convert(std::string_view piece, std::string& out) override {
        text_.clear();
        cp1251_->Convert(piece, text_);
        Append(out);
    }
    void Finish(std::string& out) override {
        text_.clear();
        cp1251_->Finish(text_);
        Append(out);
    }
    // Asks the wrapped reader, so a wrapped TAsItIs still reports reading as it is even though the
    // UTF-8 output differs from the input.
    bool ReadsAsItIs() const override { return cp1251_->PassesThrough(); }

  private:
    void Append(std::string& out) const {
        for (char c : text_)
            AppendUtf8(out, Cp1251ToUnicode(c));
    }

    std::unique_ptr<TReader> cp1251_;
    std::string text_; // reused from piece to piece
};

// Where a reader that knows each character's code point puts it.
void AppendCharacter(std::string& out, char32_t cp, TTextTarget target) {
    if (target == TTextTarget::Utf8)
        AppendUtf8(out, cp);
    else
        out += Cp1251ByteOf(cp);
}

class TKoiReader final : public TCharsetToWin::TReader {
  public:
    // KoiToWin works on a string, so the piece is copied first. One byte in gives one byte out,
    // with nothing held, so pieces may be cut anywhere.
    void Convert(std::string_view piece, std::string& out) override {
        std::string text(piece);
        KoiToWin(text);
        out.append(text);
    }
};

// Windows-1252: what 0x80..0x9F hold (the five bytes it leaves undefined
// stand for the control characters of the same value, as browsers read
// them); from 0xA0 on it is ISO-8859-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

class TWindows1252Reader final : public TCharsetToWin::TReader {
  public:
    explicit TWindows1252Reader(TTextTarget target) : target_(target) {}
    void Convert(std::string_view piece, std::string& out) override {
        // Each byte is one character: 0x80..0x9F index kWindows1252High at b - 0x80, and every
        // other byte is its own code point. For example, 0x41 gives U+0041.
        if (target_ == TTextTarget::Utf8) {
            for (char c : piece) {
                const auto b = static_cast<unsigned char>(c);
                AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
            }
            return;
        }
        // Built once, on first use, from all 256 bytes through UnicodeToCp1251, so each later byte
        // costs one lookup.
        static const std::array<char, 256> table = [] {
            std::array<char, 256> t{};
            for (unsigned b = 0; b < 0x100; ++b)
                t[b] = UnicodeToCp1251(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
            return t;
        }();
        // Exactly one output byte per input byte, so `out` is grown once and filled in place.
        const size_t start = out.size();
        out.resize(start + piece.size());
        for (size_t i = 0; i < piece.size(); ++i)
            out[start + i] = table[static_cast<unsigned char>(piece[i])];
    }

  private:
    TTextTarget target_;
};

// Every other charset through the C library, to UTF-32LE and then by the
// code page's table.
class TIconvReader final : public TCharsetToWin::TReader {
  public:
    TIconvReader(iconv_t cd, TTextTarget target) : cd_(cd), target_(target) {}
    ~TIconvReader() override { iconv_close(cd_); }
    TIconvReader(const TIconvReader&) = delete;
    TIconvReader& operator=(const TIconvReader&) = delete;

    // Bytes held back from the last piece go in front of this one. held_ is cleared after the move
    // so that it is known to be empty.
    void Convert(std::string_view piece, std::string& out) override {
        std::string joined;
        if (!held_.empty()) {
            joined = std::move(held_);
            held_.clear();
            joined.append(piece);
            piece = joined;
        }
        // iconv takes a non-const pointer but only reads the input.
        char* in = const_cast<char*>(piece.data());
        size_t inLeft = piece.size();
        // buffer_ holds 1024 UTF-32 units. E2BIG only means it filled up, so what it holds is
        // emitted and iconv is called again where it stopped.
        while (inLeft > 0) {
            char* o = buffer_.data();
            size_t outLeft = buffer_.size();
            const size_t result = iconv(cd_, &in, &inLeft, &o, &outLeft);
            // errno is saved before Emit, whose work could change it.
            const int error = errno;
            // Emitted before the error is examined, so characters converted before a failure are
            // kept.
            Emit(static_cast<size_t>(o - buffer_.data()), out);
            if (result != static_cast<size_t>(-1) || error == E2BIG)
                continue;
            // EINVAL with at most 16 bytes left is a character cut by the end of the piece. A
            // longer rest is treated like a byte the charset cannot read.
            if (error == EINVAL && inLeft <= kLongestCutCharacter) {
                // A character cut by the end of the piece waits for the next.
                held_.assign(in, inLeft);
                return;
            }
            // A byte the charset cannot read: one "?", and on with the next.
            out += '?';
            // Skips a single byte. For example, an unreadable byte in the middle gives one "?",
            // and conversion resumes at the byte after it.
            ++in;
            --inLeft;
        }
    }

    // A character still cut off at the end becomes one "?". The call with null arguments returns
    // the converter to its initial state.
    void Finish(std::string& out) override {
        if (!held_.empty())
            out += '?';
        held_.clear();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }

  private:
    // No charset iconv reads has longer characters or shift sequences.
    static constexpr size_t kLongestCutCharacter = 16;

    // Reads each four-byte little-endian unit as a code point. For example, 41 00 00 00 gives
    // U+0041. A trailing part of a unit is not read.
    void Emit(size_t bytes, std::string& out) const {
        const auto* u = reinterpret_cast<const unsigned char*>(buffer_.data());
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            const char32_t cp = char32_t{u[i]} | char32_t{u[i + 1]} << 8 | char32_t{u[i + 2]} << 16 |
                                char32_t{u[i + 3]} << 24;
            AppendCharacter(out, cp, target_);
        }
    }

    iconv_t cd_;
    TTextTarget target_;
    std::string held_;
    std::array<char, 4096> buffer_{};
};

// The name as compared: upper case, without blanks, quotes or an RFC 2231
// language suffix.
std::string NormalName(std::string_view charset) {
    // The "*" suffix is cut first, then the name is trimmed, upper-cased and unquoted. For
    // example, ` "Koi8-R"*ru` becomes `KOI8-R`.
    std::string name = UpperCase(Trim(charset.substr(0, charset.find('*'))));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = Trim(std::string_view(name).substr(1, name.size() - 2));
    return name;
}

// Only the characters charset names are made of reach the C library, which
// would read "/" as the start of its own options.
bool PlausibleName(std::string_view name) {
    // Lower case is not listed because the name is already upper case. An empty or over-long name
    // fails, and so is read as it is.
    if (name.empty() || name.size() > TCharsetToWin::MaxNameLength)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                        c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
        if (!ok)
            return false;
    }
    return true;
}

// The readings that end in Windows-1251 whatever the target: bytes as they
// are and KOI8-R. Null for the others.
std::unique_ptr<TReader> Cp1251ReaderFor(const std::string& name) {
    if (name == "KOI8-R")
        return std::make_unique<TKoiReader>();
    // Any name that fails PlausibleName ends here as TAsItIs, so it never reaches iconv_open.
    if (name == "WINDOWS-1251" || name == "CP1251" || name == "US-ASCII" || !PlausibleName(name))
        return std::make_unique<TAsItIs>();
    return nullptr;
}

// The checks run in this order: UTF-8, Latin-1, the names read as Windows-1251, iconv, and then as
// it is. TIconvReader places its own output, while readers ending in Windows-1251 are wrapped for
// a UTF-8 target.
std::unique_ptr<TReader> ReaderFor(std::string_view charset, TTextTarget target) {
    const std::string name = NormalName(charset);
    const bool utf8 = target == TTextTarget::Utf8;
    if (name == "UTF-8" || name == "UTF8")
        return utf8 ? std::unique_ptr<TReader>(std::make_unique<TUtf8CheckedReader>())
                    : std::make_unique<TUtf8Reader>();
    if (name == "ISO-8859-1" || name == "LATIN1")
        return std::make_unique<TWindows1252Reader>(target);
    std::unique_ptr<TReader> cp1251 = Cp1251ReaderFor(name);
    if (!cp1251) {
        // UTF-32LE gives Emit fixed units of four bytes.
        const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        // iconv_open's failure is the pointer whose bits are all set.
        if (reinterpret_cast<intptr_t>(cd) != -1)
            return std::make_unique<TIconvReader>(cd, target);
        // A name iconv does not know is read as it is.
        cp1251 = std::make_unique<TAsItIs>();
    }
    return utf8 ? std::make_unique<TCp1251ToUtf8Reader>(std::move(cp1251)) : std::move(cp1251);
}

} // namespace

TCharsetToWin::TCharsetToWin(std::string_view charset, TTextTarget target)
    : reader_(ReaderFor(charset, target)) {}

// Defined here, where TReader is complete, because std::unique_ptr needs the full type to destroy
// it.
TCharsetToWin::~TCharsetToWin() = default;

void TCharsetToWin::Convert(std::string_view piece, std::string& out) {
    reader_->Convert(piece, out);
}

void TCharsetToWin::Finish(std::string& out) {
    reader_->Finish(out);
}

bool TCharsetToWin::PassesThrough() const {
    return reader_->PassesThrough();
}

bool TCharsetToWin::ReadsAsItIs() const {
    return reader_->ReadsAsItIs();
}

// written_ counts the bytes given, not the bytes converted, so Size and Position report the
// input's length.
void TCharsetStream::Write(const void* buffer, size_t count) {
    converted_.clear();
    converter_.Convert(std::string_view(static_cast<const char*>(buffer), count), converted_);
    destination_.Write(converted_);
    written_ += static_cast<int64_t>(count);
}

void TCharsetStream::Finish() {
    converted_.clear();
    converter_.Finish(converted_);
    destination_.Write(converted_);
}

size_t TCharsetStream::Read(void* /*buffer*/, size_t /*count*/) {
    throw EInOutError("The converted text can only be written.");
}

// Only a zero move from the current position or the end is answered, with written_. This lets
// callers ask for the position while every real seek throws.
int64_t TCharsetStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin != TSeekOrigin::Beginning)
        return written_;
    throw EInOutError("The converted text can only be written.");
}

bool NamesWindows1251(std::string_view charset) {
    const std::string name = NormalName(charset);
    return name == "WINDOWS-1251" || name == "CP1251";
}

// A reader that passes through returns the by-value text itself. Otherwise Finish follows Convert
// so that a character cut at the very end becomes "?".
std::string CharsetToWin(std::string_view charset, std::string text, TTextTarget target) {
    TCharsetToWin converter(charset, target);
    if (converter.PassesThrough())
        return text;
    std::string out;
    out.reserve(text.size());
    converter.Convert(text, out);
    converter.Finish(out);
    return out;
}

std::string Cp1251InTarget(std::string text, TTextTarget target) {
    if (target == TTextTarget::Utf8)
        return Cp1251ToUtf8(text);
    return text;
}

} // namespace varnok
