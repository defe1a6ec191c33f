// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Where reception puts text: the decoded content of a text part, or the
// lines of a message's Body. Lines are kept in memory while the message's
// budget has room; past it, the lines so far and all that follow go to a
// temporary file instead, each line ended by CR LF (what TStringList::Text
// would give), so a text of any size is kept whole.

#include "platform/LineSplitter.h"
#include "platform/OwnedFile.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "reception/ReceptionLimits.h"

#include <memory>
#include <string>
#include <string_view>

namespace varnok {

class TIdTextSpool : public TStream {
  public:
    // `lines` receives the lines while they stay in memory; they count
    // against `budget`, which must outlive the spool.
    TIdTextSpool(TStringList& lines, TIdMessageBudget& budget);
    // Deletes the temporary file unless Finish handed it over.
    ~TIdTextSpool() override;

    // One whole line (a Body line as received).
    void AddLine(std::string_view line);
    // Decoded text, cut into lines as TStringList::SetText cuts it: at CR LF,
    // lone CR or lone LF, and nothing after a zero byte.
    void Write(const void* buffer, size_t count) override;
    using TStream::Write;

    // Ends the text and hands over the temporary file that holds it
    // (written out; unnamed where the file system allows it, see
    // CreateOwnedTempFile); an owner of no file when the text stayed in
    // memory.
    [[nodiscard]] TOwnedFile Finish();

    // Whether the text has gone to a file.
    bool InFile() const { return file_ != nullptr; }

    // Written text is not read back through the stream.
    size_t Read(void*, size_t) override { return 0; }
    int64_t Size() const override { return written_; }
    int64_t Position() const override { return written_; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  private:
    void Piece(std::string_view piece, bool lineEnd);
    // Keeps the piece in memory; false (the text gone to a file, the piece
    // not yet written) when the budget has no room for it.
    bool Gather(std::string_view piece, bool lineEnd);
    void SpillToFile();

    // Lines at least this long are handed over without a copy.
    static constexpr size_t LongLine = 64 * 1024;

    TStringList& lines_;
    TIdMessageBudget& budget_;
    TLineSplitter splitter_;
    std::string partial_; // the line being gathered in memory
    size_t taken_ = 0;    // what this text took from the budget
    // The file is closed before its owner deletes it.
    TOwnedFile fileOwner_;
    std::unique_ptr<TFileStream> file_;
    int64_t written_ = 0;
};

} // namespace varnok
