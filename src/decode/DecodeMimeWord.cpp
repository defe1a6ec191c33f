// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "decode/CharsetToWin.h"
#include "decode/NextOf.h"
#include "platform/Cp1251.h"
#include "platform/StrUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace varnok {

namespace {

// A rest that carries an address is cut to this many characters before the
// address moves to the end: every later word moves its own, and the cut keeps
// that work in proportion to the value.
constexpr size_t kAddressRestLimit = 255;

constexpr size_t npos = std::string_view::npos;

char UpperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Removes the first "<...>" (a mailbox address) from the rest; it comes back
// as the tail.
void RemoveFirstAddress(std::string& rest) {
    const size_t lt = rest.find('<');
    if (lt == std::string::npos)
        return;
    const size_t gt = rest.find('>');
    if (gt == std::string::npos || gt < lt)
        return;
    rest.erase(lt, gt - lt + 1);
}

// How the text outside the words is read: Windows-1251 as it stands, or
// already in the target's form.
enum class TPlain { Cp1251, InTarget };

// Text outside the words, in the target's form.
void AppendPlain(std::string& out, std::string_view text, TTextTarget target, TPlain plain) {
    if (target == TTextTarget::Cp1251 || plain == TPlain::InTarget) {
        out.append(text);
        return;
    }
    for (char c : text)
        AppendUtf8(out, Cp1251ToUnicode(c));
}

// Adjacent words of one charset and one encoding: their bytes are gathered
// and converted together, so that a character an encoder split across two
// words comes out whole.
class TWordRun {
  public:
    TWordRun(std::string& out, TTextTarget target) : out_(out), target_(target) {}

    // Raises EConvertError where DecodeQP does.
    void Add(std::string_view charset, char letter, std::string_view encoded) {
        letter = UpperLetter(letter);
        if (!open_ || letter != letter_ || !SameText(charset, charset_)) {
            Flush();
            open_ = true;
            letter_ = letter;
            charset_.assign(charset);
        }
        if (letter == 'B') {
            bytes_.append(DecodeBase64(encoded));
        } else if (letter == 'Q') {
            // In a Q word "_" stands for a blank; an underscore of the text
            // is written "=5F" and comes back from the escape.
            std::string text(encoded);
            std::replace(text.begin(), text.end(), '_', ' ');
            DecodeQP(text);
            bytes_.append(text);
        } else {
            bytes_.append(encoded);
        }
    }

    void Flush() {
        if (!open_)
            return;
        out_.append(CharsetToWin(charset_, std::move(bytes_), target_));
        bytes_.clear();
        open_ = false;
    }

  private:
    std::string& out_;
    TTextTarget target_;
    bool open_ = false;
    char letter_ = 0;
    std::string charset_;
    std::string bytes_;
};

// Each encoded word splits the value into the text before it, the word and
// the rest after it; with `moveAddresses`, an address in the rest moves behind
// the value (its tail), and the rest is read again for further words. Read in
// one pass: the text is a view of the value until a rest carries an address,
// and a short copy of that rest from then on.
std::string DecodeWords(std::string_view value, bool moveAddresses, TTextTarget target,
                        TPlain plain = TPlain::Cp1251) {
    if (value.find("=?") == npos)
        return plain == TPlain::InTarget ? std::string(value) : Cp1251InTarget(std::string(value), target);
    std::string out;
    out.reserve(value.size());
    TWordRun words(out, target);
    std::vector<std::string> tails;
    TNextOf nextAddress(value, "<"), nextClose(value, "?=");
    std::string copy;
    bool inValue = true;
    // The first `needle` in `text`, a part of the current text that runs to
    // its end.
    auto find = [&](std::string_view text, TNextOf& next, std::string_view needle) {
        if (!inValue)
            return text.find(needle);
        const auto offset = static_cast<size_t>(text.data() - value.data());
        const size_t at = next.From(offset);
        return at == npos ? npos : at - offset;
    };

    std::string_view current = value;
    for (;;) {
        const size_t start = current.find("=?");
        if (start == npos)
            break;
        std::string_view left = current.substr(start + 2);
        std::string_view charset;
        if (const size_t q = left.find('?'); q != npos) {
            charset = left.substr(0, q);
            left.remove_prefix(q + 1);
        }
        // Nothing left to read as the encoding letter: "=?" (and perhaps a
        // charset name) ends the text, so no word starts there.
        if (left.empty())
            break;
        const size_t lt = moveAddresses ? find(current, nextAddress, "<") : npos;
        tails.emplace_back(lt == npos ? std::string_view() : current.substr(lt));
        const std::string_view prefix = current.substr(0, start);
        const char letter = left.front();
        left.remove_prefix(std::min<size_t>(2, left.size()));
        // A word cut off without "?=" has no text; the rest is what is left
        // from its second character on.
        const size_t close = find(left, nextClose, "?=");
        const std::string_view encoded = close != npos ? left.substr(0, close) : std::string_view();
        std::string_view rest =
            close != npos ? left.substr(close + 2) : left.substr(std::min<size_t>(1, left.size()));

        if (!prefix.empty()) {
            words.Flush();
            AppendPlain(out, prefix, target, plain);
        }
        words.Add(charset, letter, encoded);

        if (moveAddresses && find(rest, nextAddress, "<") != npos) {
            std::string next(rest.substr(0, kAddressRestLimit));
            RemoveFirstAddress(next);
            copy = std::move(next);
            rest = copy;
            inValue = false;
        }
        // Blanks between two encoded words only separate them and go; blanks
        // before ordinary text belong to the text and stay.
        if (const size_t text = rest.find_first_not_of(" \t");
            text != npos && rest.compare(text, 2, "=?") == 0)
            rest.remove_prefix(text);
        current = rest;
    }
    words.Flush();
    AppendPlain(out, current, target, plain);
    // A later word's tail comes before an earlier one's.
    std::reverse(tails.begin(), tails.end());
    for (const std::string& tail : tails)
        if (!tail.empty()) {
            out.append(1, ' ');
            AppendPlain(out, tail, target, plain);
        }
    return out;
}

} // namespace

std::string DecodeMimeWord(std::string_view value, TTextTarget target) {
    return DecodeWords(value, true, target);
}

std::string DecodeEncodedWords(std::string_view value, TTextTarget target) {
    return DecodeWords(value, false, target);
}

std::string DecodeEncodedWordsInUtf8(std::string_view utf8) {
    return DecodeWords(utf8, false, TTextTarget::Utf8, TPlain::InTarget);
}

std::string DropDisplayNameQuotes(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] != '"') {
            out += value[i++];
            continue;
        }
        // The quoted string up to its closing quote; a backslash takes the
        // character after it as it is.
        std::string inner;
        size_t j = i + 1;
        while (j < value.size() && value[j] != '"') {
            if (value[j] == '\\' && j + 1 < value.size())
                ++j;
            inner += value[j++];
        }
        if (j >= value.size()) {
            out.append(value.substr(i));
            break;
        }
        const size_t after = value.find_first_not_of(" \t", j + 1);
        if (after != npos && value[after] == '<')
            out.append(inner);
        else
            out.append(value.substr(i, j + 1 - i));
        i = j + 1;
    }
    return out;
}

} // namespace varnok
