// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Throughput of the decoding module on whole bodies and long header values.
// MB/s counts input bytes: the encoded body or the raw header value.

#include "decode/CharsetToWin.h"
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <array>

#include <random>
#include <string>

using namespace varnok;

namespace {

constexpr size_t kBodyBytes = 10 * 1000 * 1000;

// Russian prose in UTF-8 with ASCII between the words, as letters are written.
std::string Utf8Text(size_t size) {
    static const char* const words[] = {"Привет", "письмо", "с", "вложением", "и",    "ответом,",
                                        "Re:",    "2024",   "—", "«тема»",    "text", "№5"};
    // The fixed seed makes every run build the same text, so results compare across runs.
    std::mt19937 random(1);
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += words[random() % std::size(words)];
        // About one separator in twelve is CR LF, which gives the quoted-printable encoder hard
        // line breaks to keep.
        out += (random() % 12 == 0) ? "\r\n" : " ";
    }
    return out;
}

std::string KoiText(size_t size) {
    // It uses a different fixed seed from Utf8Text; the text is again the same on every run.
    std::mt19937 random(2);
    std::string out(size, ' ');
    for (char& c : out)
        c = static_cast<char>(random() % 5 == 0 ? ' ' : 0xC0 + random() % 64);
    return out;
}

std::string Base64Lines(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The reservation counts 4 characters per 3 bytes plus a CR LF per 57 input bytes, which is 19
    // groups or one 76-character line.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
    size_t column = 0;
    // Only whole three-byte groups are encoded and no padding is written. The callers pass
    // 7,500,000 bytes, which is a multiple of 3. That gives 2,500,000 groups, or 10,000,000
    // characters.
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
        // After 19 groups the column reaches 76 and the line is broken. For 10,000,000 characters
        // that makes 131,578 line ends.
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// Quoted-printable as mailers write it: every byte above 0x7E and "=" escaped,
// lines broken softly at 76 characters, hard breaks kept. As the text of one
// header word: "?" and line ends escaped as well, no breaks.
std::string QuotedPrintable(const std::string& bytes, bool headerWord) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (headerWord) {
            // Within a header word, "?" is escaped because "?=" would end the word. Controls are
            // escaped because the word may not contain a line break.
            if (c > 0x7E || c < 0x20 || c == '=' || c == '?') {
                out += '=';
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        // A CR LF pair is copied as a hard break and restarts the column count.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            ++i;
            column = 0;
            continue;
        }
        // Breaking at column 73 keeps every line within 76 characters. For example, at column 72
        // an escape brings the line to 75, the next byte forces the break, and the trailing "="
        // makes 76.
        if (column >= 73) {
            out += "=\r\n";
            column = 0;
        }
        if (c > 0x7E || c == '=') {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            column += 3;
        } else {
            out += static_cast<char>(c);
            ++column;
        }
    }
    return out;
}

// A subject of many encoded words in both encodings and charsets, quoted in
// places, with an address at the end.
std::string ManyWordSubject(size_t size) {
    static const char* const words[] = {
        "=?utf-8?B?0J/RgNC40LLQtdGC?=", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "\"=?koi8-r?B?8NLJ18XU?=\"",
        "=?utf-8?Q?=D0=BF=D0=B8=D1=81=D1=8C=D0=BC=D0=BE?=", "plain"};
    std::string out = "Re: ";
    out.reserve(size + 64);
    // Words are added until the size is reached, and then the address goes after them. The value
    // therefore ends up a little longer than requested.
    for (size_t i = 0; out.size() < size; ++i) {
        out += words[i % std::size(words)];
        out += ' ';
    }
    out += "<ivan@example.org>";
    return out;
}

void BM_KoiToWin(benchmark::State& state) {
    const std::string input = KoiText(kBodyBytes);
    std::string text;
    for (auto _ : state) {
        // The copy is made with timing paused, so each iteration converts the same untouched input
        // and only the conversion is timed.
        state.PauseTiming();
        text = input;
        state.ResumeTiming();
        KoiToWin(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_KoiToWin)->Unit(benchmark::kMillisecond);

void BM_DecodeQP(benchmark::State& state) {
    // The 5 MB of prose grows in encoding because each escaped byte takes three characters. Most
    // of the Cyrillic UTF-8 bytes are escaped.
    const std::string input = QuotedPrintable(Utf8Text(kBodyBytes / 2), false); // about 10 MB
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        text = input;
        state.ResumeTiming();
        DecodeQP(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeQP)->Unit(benchmark::kMillisecond);

void BM_DecodeBase64(benchmark::State& state) {
    // Three quarters of the body size, encoded 4 characters per 3 bytes, makes an input of about
    // 10 MB plus its line ends.
    const std::string input = Base64Lines(KoiText(kBodyBytes / 4 * 3));
    for (auto _ : state) {
        std::string bytes = DecodeBase64(input);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMillisecond);

// The reader of two- and three-byte sequences only that the program had
// before it read all of UTF-8, kept as the yardstick for the one it has now.
std::string TwoAndThreeByteUtf8ToWin(std::string_view text) {
    // A 65,536-entry table from code point to byte is built once, on the first call. Anything that
    // has no byte stays "?".
    static const std::array<char, 0x10000> toByte = [] {
        std::array<char, 0x10000> t;
        t.fill('?');
        for (unsigned b = 0; b < 0x100; ++b)
            t[Cp1251ToUnicode(static_cast<char>(b))] = static_cast<char>(b);
        return t;
    }();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    // Each sequence yields at most one byte, so the input size is enough room. The string is cut
    // to what was written at the end.
    std::string result(size, '\0');
    char* out = result.data();
    size_t i = 0;
    auto continuation = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++i;
        } else if ((lead & 0x20) == 0) {
            // A truncated sequence or a bad continuation byte makes the whole result empty.
            if (size - i < 2 || !continuation(in[i + 1]))
                return {};
            *out++ = toByte[((lead & 0x3Fu) << 6) | (in[i + 1] & 0x3Fu)];
            i += 2;
        } else {
            if (size - i < 3 || !continuation(in[i + 1]) || !continuation(in[i + 2]))
                return {};
            *out++ = toByte[((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu)];
            i += 3;
        }
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return result;
}

// Passing the converter as a function pointer lets both readers run on one and the same input.
void BM_Utf8ToWin(benchmark::State& state, std::string (*convert)(std::string_view)) {
    const std::string input = Utf8Text(kBodyBytes);
    for (auto _ : state) {
        std::string text = convert(input);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWin, now, Utf8ToWin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8ToWin, two_and_three_bytes_before, TwoAndThreeByteUtf8ToWin)
    ->Unit(benchmark::kMillisecond);

// Today's mail: an emoji every few words.
void BM_Utf8ToWin_Emoji(benchmark::State& state) {
    std::string input;
    // Each chunk is 40 bytes of prose, a space, a four-byte emoji and a space. The offset of the
    // prose slice moves with the length built so far.
    for (const std::string words = Utf8Text(kBodyBytes); input.size() < kBodyBytes;)
        input += words.substr(input.size() % 1000, 40) + " 🎉 ";
    for (auto _ : state) {
        std::string text = Utf8ToWin(input);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Utf8ToWin_Emoji)->Unit(benchmark::kMillisecond);

// Other charsets: Russian prose written in each (by iconv), read back.
std::string InCharset(const char* charset, const std::string& utf8) {
    // What the charset lacks ("—", "№") becomes "?".
    iconv_t cd = iconv_open((std::string(charset) + "//TRANSLIT").c_str(), "UTF-8");
    // Twice the UTF-8 length plus 16 is the room given to iconv. It covers UTF-16LE, which turns
    // each one-byte ASCII character into two bytes.
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Whatever room iconv left unused is cut off, so only the converted bytes remain.
    out.resize(out.size() - outLeft);
    return out;
}

void BM_CharsetToWin(benchmark::State& state, const char* charset) {
    // For ISO-8859-1 the text is short Latin prose repeated, because the Russian prose has no
    // representation in that charset.
    const std::string prose = std::string(charset) == "ISO-8859-1"
                                  ? "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x9Cquoted\xE2\x80\x9D "
                                  : "";
    std::string utf8 = prose.empty() ? Utf8Text(kBodyBytes / 2) : std::string();
    while (utf8.size() < kBodyBytes / 2)
        utf8 += prose;
    // The Latin prose is written as WINDOWS-1252 while the decoder is told ISO-8859-1, as the
    // capture's name says.
    const std::string input =
        InCharset(std::string(charset) == "ISO-8859-1" ? "WINDOWS-1252" : charset, utf8);
    for (auto _ : state) {
        std::string text = CharsetToWin(charset, input);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK_CAPTURE(BM_CharsetToWin, utf8, "UTF-8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsetToWin, iso_8859_1_as_1252, "ISO-8859-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsetToWin, iso_8859_5_iconv, "ISO-8859-5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsetToWin, koi8_u_iconv, "KOI8-U")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsetToWin, utf16_iconv, "UTF-16LE")->Unit(benchmark::kMillisecond);

// A subject as the listing decodes it, once per message: the cost of setting
// up the charset's reader counts here.
void BM_DecodeMimeWord_Subject(benchmark::State& state, const char* subject) {
    for (auto _ : state) {
        std::string decoded = DecodeMimeWord(subject);
        benchmark::DoNotOptimize(decoded.data());
    }
    // Items are counted rather than bytes: each iteration decodes one subject.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_DecodeMimeWord_Subject, utf8, "Re: =?utf-8?B?0J/RgNC40LLQtdGC?= =?utf-8?B?0LzQuNGA?=");
BENCHMARK_CAPTURE(BM_DecodeMimeWord_Subject, koi8_r, "Re: =?koi8-r?B?8NLJ18XU?=");
BENCHMARK_CAPTURE(BM_DecodeMimeWord_Subject, iso_8859_5_iconv, "Re: =?iso-8859-5?B?v+DY0tXi?=");

// A 10 MB body in each of the combinations a single-part letter arrives in.
void BM_DecodeBodyText(benchmark::State& state, const char* encoding, const char* charset) {
    // A KOI8-R body starts from single-byte text, and every other charset starts from UTF-8 prose.
    const std::string plain = std::string(charset) == "KOI8-R" ? KoiText(kBodyBytes) : Utf8Text(kBodyBytes);
    std::string input;
    // As in the separate benchmarks, half the text is encoded as quoted-printable and three
    // quarters as base64, so each encoded input comes near 10 MB.
    if (std::string(encoding) == "quoted-printable")
        input = QuotedPrintable(plain.substr(0, kBodyBytes / 2), false);
    else if (std::string(encoding) == "base64")
        input = Base64Lines(plain.substr(0, kBodyBytes / 4 * 3));
    else
        input = plain;
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        text = input;
        state.ResumeTiming();
        // The fresh copy is moved into the call so that the decoder receives its own string on
        // every iteration.
        std::string decoded = DecodeBodyText(encoding, charset, std::move(text));
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK_CAPTURE(BM_DecodeBodyText, qp_utf8, "quoted-printable", "UTF-8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBodyText, base64_utf8, "base64", "UTF-8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBodyText, base64_koi8r, "base64", "KOI8-R")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBodyText, 8bit_utf8, "8bit", "UTF-8")->Unit(benchmark::kMillisecond);

// Linear in the length of the value: 2 MB should take about twice 1 MB.
void BM_DecodeMimeWord_ManyWords(benchmark::State& state) {
    const std::string subject = ManyWordSubject(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string decoded = DecodeMimeWord(subject);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * subject.size()));
    // The two sizes fitted together test whether the time grows linearly with the value's length.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMimeWord_ManyWords)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// One word whose encoded text is the whole value: that text has no length limit.
void BM_DecodeMimeWord_OneLongWord(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    // A third of the size in prose is used because the Cyrillic bytes triple when escaped. The
    // encoded word then comes roughly to the requested size.
    const std::string subject = "=?utf-8?Q?" + QuotedPrintable(Utf8Text(size / 3), true) + "?=";
    for (auto _ : state) {
        std::string decoded = DecodeMimeWord(subject);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * subject.size()));
    // Complexity is fitted against the requested size rather than the exact length of the subject.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeMimeWord_OneLongWord)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
