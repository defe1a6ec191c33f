// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/ReceptionTestSupport.h"
#include "reception/UuePartDecoder.h"

#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// Index 0 is the grave accent, followed by the 63 characters from '!' (33) through '_' (95), so
// every six-bit value from 0 to 63 has exactly one character.
const std::string kUue = [] {
    std::string a = "`";
    for (char c = 33; c <= 95; ++c)
        a += c;
    return a;
}();
// Index 0 is '+', so the closing zero-length line that EncodeLines produces for xxencode is "+".
const std::string kXxe = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Data lines of 45 bytes at most, each starting with its length character,
// then the zero-length line.
std::vector<std::string> EncodeLines(const std::string& bytes, const std::string& alphabet) {
    // Every line holds up to 45 input bytes: 100 bytes give lines of 45, 45 and 10 bytes, followed
    // by the closing line.
    std::vector<std::string> lines;
    for (size_t i = 0; i < bytes.size(); i += 45) {
        const size_t n = std::min<size_t>(45, bytes.size() - i);
        // The length character is alphabet[n]; in kUue that is the character 32 + n, for example
        // 'M' for a full 45-byte line.
        std::string line(1, alphabet[n]);
        for (size_t j = 0; j < n; j += 3) {
            // Positions past n read as zero, so a line whose n is not a multiple of 3 ends with a
            // group padded with zero bits. A 10-byte line therefore has 4 groups, or 16
            // characters.
            auto at = [&](size_t k) {
                return k < n ? static_cast<unsigned>(static_cast<unsigned char>(bytes[i + k])) : 0u;
            };
            // The three bytes are packed high to low into 24 bits, and the loop below then cuts
            // them into four six-bit values, starting from the top.
            const unsigned v = at(j) << 16 | at(j + 1) << 8 | at(j + 2);
            for (int shift = 18; shift >= 0; shift -= 6)
                line += alphabet[v >> shift & 63];
        }
        lines.push_back(line);
    }
    // The closing line is only the length character for zero.
    lines.push_back(std::string(1, alphabet[0]));
    return lines;
}

// Adds CR LF after every line, including the last, to give the text that the line source reads
// back.
std::string Wire(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// Takes `a` by value and appends `b`, so the cases below can chain encoded lines with extra lines
// such as "end".
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The mode must be one three-character field that is a positive number; a leading blank or '+' is
// accepted, and a single blank must separate it from the file name.
TEST(UueStartDetection, BeginLineWithAThreeCharacterMode) {
    const struct {
        const char* line;
        bool starts;
        const char* fileName;
    } cases[] = {
        {"begin 644 photo.jpg", true, "photo.jpg"},
        {"BEGIN 644 Photo.JPG", true, "Photo.JPG"},
        {"Begin 666 name with blanks  ", true, "name with blanks  "},
        {"begin  64 padded.mode", true, "padded.mode"},
        {"begin +12 signed.mode", true, "signed.mode"},
        {"begin 644 ", true, ""},
        {"begin 0644 four.digits", false, ""},
        {"begin 000 zero.mode", false, ""},
        {"begin -12 negative.mode", false, ""},
        {"begin abc letters", false, ""},
        {"begin 644x.bin", false, ""},
        {"begin 644", false, ""},
        {"begin\t644 tab.bin", false, ""},
        {"begins 644 a.bin", false, ""},
        {" begin 644 indented", false, ""},
        {"", false, ""},
    };
    // A single info object serves every case. DetectStart returns nullptr for a line that does not
    // start a block, and otherwise returns a decoder bound to msg.
    TIdMessageDecoderInfoUUE info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TIdMessage msg;
        auto decoder = info.DetectStart(msg, c.line);
        // The ASSERT ends the case before the decoder is dereferenced when detection disagrees
        // with the table.
        ASSERT_EQ(decoder != nullptr, c.starts);
        if (!decoder)
            continue;
        EXPECT_EQ(decoder->PartKind(), TIdPartKind::PartAttachment);
        // The file name is the rest of the line exactly, trailing blanks included, and is empty
        // when nothing follows the mode.
        EXPECT_EQ(decoder->PartFileName(), c.fileName);
        EXPECT_EQ(decoder->PartHeaders().Count(), 0);
        EXPECT_EQ(&decoder->Message(), &msg);
    }
}

TEST(UueBlock, DecodesDataLinesUpToEnd) {
    const std::string data100 = RandomBytes(100, 1);
    // The zero runs encode to grave accents. Replacing each one with a blank checks that a blank
    // decodes as zero, and this includes the closing line, which becomes " ".
    const std::string zeros = std::string(45, '\0') + RandomBytes(10, 2) + std::string(5, '\0');
    auto blanks = EncodeLines(zeros, kUue);
    for (auto& l : blanks)
        std::replace(l.begin(), l.end(), '`', ' ');
    // 59 bytes split into 45 + 14. The length character for 14 is '.', so a leading dot that was
    // doubled in transit must be dropped.
    auto dotted = EncodeLines(RandomBytes(59, 3), kUue); // the second line has 14 bytes: "."
    dotted[1] = "." + dotted[1];
    // The length 'M' claims 45 bytes but only one group follows, so the expected result is "abc"
    // followed by 42 zero bytes.
    auto shortLine = std::vector<std::string>{"M" + EncodeLines("abc", kUue)[0].substr(1)};
    auto longLine = EncodeLines(RandomBytes(45, 4), kUue);
    longLine[0] += "XYZ"; // check characters after the data

    // The error rows show that the first data line decides whether the block is accepted: an empty
    // line followed by data, a first line under 45 bytes, or plain text all throw, while an empty
    // line followed by "end" passes.
    const struct {
        const char* name;
        std::vector<std::string> lines; // after the start line
        std::string bytes;
        bool messageEnd;
        const char* error;
    } cases[] = {
        {"uuencode, short last line, grave-accent line",
         EncodeLines(data100, kUue) + std::vector<std::string>{"end"}, data100, false, ""},
        {"xxencode", EncodeLines(data100, kXxe) + std::vector<std::string>{"end"}, data100, false, ""},
        {"blanks for grave accents", blanks + std::vector<std::string>{"end"}, zeros, false, ""},
        {"a 14-byte line sent with an extra dot", dotted + std::vector<std::string>{"end"},
         RandomBytes(59, 3), false, ""},
        {"end in capitals between blanks", EncodeLines(data100, kUue) + std::vector<std::string>{"  END\t"},
         data100, false, ""},
        {"blank lines and tildes skipped",
         std::vector<std::string>{EncodeLines(data100, kUue)[0], "", " \t", "~",
                                  EncodeLines(data100, kUue)[1], EncodeLines(data100, kUue)[2], "end"},
         data100, false, ""},
        {"a short line is filled with zero bytes", shortLine + std::vector<std::string>{"end"},
         "abc" + std::string(42, '\0'), false, ""},
        {"characters past the needed length ignored", longLine + std::vector<std::string>{"end"},
         RandomBytes(45, 4), false, ""},
        {"no end line: the end of the message", std::vector<std::string>{EncodeLines(data100, kUue)[0], "."},
         data100.substr(0, 45), true, ""},
        {"an empty first line, then end", std::vector<std::string>{"", "end"}, "", false, ""},
        {"an empty first line, then data", std::vector<std::string>{"", EncodeLines(data100, kUue)[0], "end"},
         "", false, "Unrecognized UUE encoding scheme."},
        {"a file under 45 bytes", EncodeLines("hello", kUue) + std::vector<std::string>{"end"}, "", false,
         "Unrecognized UUE encoding scheme."},
        {"text after a begin-like line", std::vector<std::string>{"Hello there", "end"}, "", false,
         "Unrecognized UUE encoding scheme."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream wire;
        // The "AFTER" line lets the test check that the part reads exactly through its end line
        // and no further.
        wire.Write(Wire(c.lines) + "AFTER\r\n");
        wire.Seek(0, TSeekOrigin::Beginning);
        TIdStreamLineSource source(wire);
        TIdMessage msg;
        TIdMessageDecoderInfoUUE info;
        auto decoder = info.DetectStart(msg, "begin 644 f.bin");
        ASSERT_NE(decoder, nullptr);
        decoder->SetLineSource(source);
        TMemoryStream out;
        // messageEnd starts at the opposite of the expected value, so a case only passes if
        // ReadPartBody sets the flag itself.
        bool messageEnd = !c.messageEnd;
        std::string error;
        try {
            // A nullptr result means no decoder for a following part.
            EXPECT_EQ(decoder->ReadPartBody(out, messageEnd), nullptr);
        } catch (const EIdException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        if (!error.empty())
            continue;
        EXPECT_EQ(out.DataString(), c.bytes);
        EXPECT_EQ(messageEnd, c.messageEnd);
        std::string next;
        // In the dot case the "." line ends the message, and "AFTER" still comes next.
        source.ReadLine(next);
        EXPECT_EQ(next, "AFTER") << "the end line is consumed, nothing after it";
    }
}
