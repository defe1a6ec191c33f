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

namespace varnok {

class TCharsetToWin::TReader {
  public:
    virtual ~TReader() = default;
    virtual void Convert(std::string_view piece, std::string& out) = 0;
    virtual void Finish(std::string& /*out*/) {}
    virtual bool PassesThrough() const { return false; }
};

namespace {

using TReader = TCharsetToWin::TReader;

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

class TKoiReader final : public TCharsetToWin::TReader {
  public:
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
    void Convert(std::string_view piece, std::string& out) override {
        static const std::array<char, 256> table = [] {
            std::array<char, 256> t{};
            for (unsigned b = 0; b < 0x100; ++b)
                t[b] = UnicodeToCp1251(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
            return t;
        }();
        const size_t start = out.size();
        out.resize(start + piece.size());
        for (size_t i = 0; i < piece.size(); ++i)
            out[start + i] = table[static_cast<unsigned char>(piece[i])];
    }
};

// Every other charset through the C library, to UTF-32LE and then by the
// code page's table.
class TIconvReader final : public TCharsetToWin::TReader {
  public:
    explicit TIconvReader(iconv_t cd) : cd_(cd) {}
    ~TIconvReader() override { iconv_close(cd_); }
    TIconvReader(const TIconvReader&) = delete;
    TIconvReader& operator=(const TIconvReader&) = delete;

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
        while (inLeft > 0) {
            char* o = buffer_.data();
            size_t outLeft = buffer_.size();
            const size_t result = iconv(cd_, &in, &inLeft, &o, &outLeft);
            const int error = errno;
            Emit(static_cast<size_t>(o - buffer_.data()), out);
            if (result != static_cast<size_t>(-1) || error == E2BIG)
                continue;
            if (error == EINVAL && inLeft <= kLongestCutCharacter) {
                // A character cut by the end of the piece waits for the next.
                held_.assign(in, inLeft);
                return;
            }
            // A byte the charset cannot read: one "?", and on with the next.
            out += '?';
            ++in;
            --inLeft;
        }
    }

    void Finish(std::string& out) override {
        if (!held_.empty())
            out += '?';
        held_.clear();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }

  private:
    // No charset iconv reads has longer characters or shift sequences.
    static constexpr size_t kLongestCutCharacter = 16;

    void Emit(size_t bytes, std::string& out) const {
        const auto* u = reinterpret_cast<const unsigned char*>(buffer_.data());
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            const char32_t cp = char32_t{u[i]} | char32_t{u[i + 1]} << 8 | char32_t{u[i + 2]} << 16 |
                                char32_t{u[i + 3]} << 24;
            out += Cp1251ByteOf(cp);
        }
    }

    iconv_t cd_;
    std::string held_;
    std::array<char, 4096> buffer_{};
};

// The name as compared: upper case, without blanks, quotes or an RFC 2231
// language suffix.
std::string NormalName(std::string_view charset) {
    std::string name = UpperCase(Trim(charset.substr(0, charset.find('*'))));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = Trim(std::string_view(name).substr(1, name.size() - 2));
    return name;
}

// Only the characters charset names are made of reach the C library, which
// would read "/" as the start of its own options.
bool PlausibleName(std::string_view name) {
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

std::unique_ptr<TReader> ReaderFor(std::string_view charset) {
    const std::string name = NormalName(charset);
    if (name == "UTF-8" || name == "UTF8")
        return std::make_unique<TUtf8Reader>();
    if (name == "KOI8-R")
        return std::make_unique<TKoiReader>();
    if (name == "ISO-8859-1" || name == "LATIN1")
        return std::make_unique<TWindows1252Reader>();
    if (name == "WINDOWS-1251" || name == "CP1251" || name == "US-ASCII" || !PlausibleName(name))
        return std::make_unique<TAsItIs>();
    const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    // iconv_open's failure is the pointer whose bits are all set.
    if (reinterpret_cast<intptr_t>(cd) == -1)
        return std::make_unique<TAsItIs>();
    return std::make_unique<TIconvReader>(cd);
}

} // namespace

TCharsetToWin::TCharsetToWin(std::string_view charset) : reader_(ReaderFor(charset)) {}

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

int64_t TCharsetStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin != TSeekOrigin::Beginning)
        return written_;
    throw EInOutError("The converted text can only be written.");
}

bool NamesWindows1251(std::string_view charset) {
    const std::string name = NormalName(charset);
    return name == "WINDOWS-1251" || name == "CP1251";
}

std::string CharsetToWin(std::string_view charset, std::string text) {
    TCharsetToWin converter(charset);
    if (converter.PassesThrough())
        return text;
    std::string out;
    out.reserve(text.size());
    converter.Convert(text, out);
    converter.Finish(out);
    return out;
}

} // namespace varnok
