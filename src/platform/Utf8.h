// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// UTF-8 as RFC 3629 defines it, read into the program's Windows-1251 text.
// Every well-formed sequence of one to four bytes is one character; a
// character Windows-1251 lacks becomes "?". Each maximal subpart of an
// ill-formed sequence (a stray continuation byte, a cut sequence, an overlong
// form, a surrogate, a value above U+10FFFF) becomes one "?", as Python's and
// ICU's decoders substitute, and the text around it stays. A non-empty text
// therefore never converts to an empty one.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnok {

// What the bytes at the front of a text are.
struct TUtf8Sequence {
    enum class TKind {
        Character, // `Length` bytes give `CodePoint`
        IllFormed, // `Length` bytes (a maximal subpart) are one "?"
        Cut,       // `Length` bytes begin a sequence that the text's end cuts off
    };
    TKind Kind;
    size_t Length;
    char32_t CodePoint;
};

// The Windows-1251 byte of a character, "?" where the code page has none: one
// table lookup (UnicodeToCp1251 gives the same, more slowly).
[[nodiscard]] char Cp1251ByteOf(char32_t cp);

// Reads the sequence at the front of `bytes` (at least one byte).
[[nodiscard]] TUtf8Sequence ReadUtf8Sequence(std::string_view bytes);

// What the readers of a text in pieces share: a sequence cut by the end of a
// piece waits for the next.
class TUtf8Pieces {
  public:
    // The end of the text: a sequence still waiting becomes one "?".
    void Finish(std::string& out);

  protected:
    // Completes a sequence the last piece cut off from the front of `piece`
    // and hands it, or its maximal subpart, to `emit(sequence, bytes)`.
    // Returns what is left to read: the rest of the piece, or (in `again`)
    // the held bytes after the subpart followed by it.
    template <class Emit>
    std::string_view CompleteHeld(std::string_view piece, std::string& again, Emit emit) {
        while (heldCount_ > 0 && !piece.empty()) {
            held_[heldCount_++] = piece.front();
            piece.remove_prefix(1);
            const TUtf8Sequence s = ReadUtf8Sequence(std::string_view(held_, heldCount_));
            if (s.Kind == TUtf8Sequence::TKind::Cut)
                continue;
            emit(s, std::string_view(held_, s.Length));
            // What follows the sequence (or its maximal subpart) is read again.
            const size_t rest = heldCount_ - s.Length;
            heldCount_ = 0;
            if (rest > 0) {
                again.assign(held_ + s.Length, rest);
                again.append(piece);
                return again;
            }
        }
        return piece;
    }
    // Keeps the cut sequence at the end of a piece for the next.
    void Hold(std::string_view cut);

  private:
    char held_[4] = {};
    size_t heldCount_ = 0;
};

// UTF-8 read into Windows-1251, in pieces cut anywhere.
class TUtf8ToCp1251 : public TUtf8Pieces {
  public:
    // Appends the Windows-1251 form of `piece` to `out`.
    void Convert(std::string_view piece, std::string& out);
};

// UTF-8 read into UTF-8: every well-formed sequence stays as it is, each
// maximal subpart of an ill-formed one becomes "?" as above, so that what
// comes out is always well-formed. The pieces may be cut anywhere.
class TUtf8Checked : public TUtf8Pieces {
  public:
    // Appends the well-formed form of `piece` to `out`.
    void Convert(std::string_view piece, std::string& out);
};

// The whole of a text, as TUtf8Checked reads it.
[[nodiscard]] std::string CheckedUtf8(std::string_view text);

} // namespace varnok
