// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// MIME parts. The factory recognises a boundary line of the multipart in
// force, or the first body line of a single-part message whose own transfer
// encoding is base64 or quoted-printable. The decoder reads one part: its
// header (a part of a multipart), its content decoded by its transfer
// encoding, up to the next boundary line, the closing boundary line or the
// end of the message.

#include "reception/PartDecoderRegistry.h"

#include <memory>
#include <string>
#include <string_view>

namespace varnok {

class TIdMessageDecoderInfoMIME : public TIdMessageDecoderInfo {
  public:
    // A decoder for the part that `line` opens ("--" and the current
    // boundary, any letter case, trailing blanks allowed), else, when the
    // message's own transfer encoding is base64 or quoted-printable, a
    // whole-body decoder that keeps `line` as its first content line.
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> DetectStart(TIdMessage& message,
                                                                 const std::string& line) override;
};

class TIdMessageDecoderMIME : public TIdMessageDecoder {
  public:
    // A part that begins after a boundary line: its header comes first. It
    // ends at the boundary that is current now.
    explicit TIdMessageDecoderMIME(TIdMessage& owner);
    // The whole body of a single-part base64 or quoted-printable message, of
    // which the start detection has already read `firstLine`. Its kind, file
    // name and transfer encoding come from the message's own headers.
    TIdMessageDecoderMIME(TIdMessage& owner, std::string firstLine);

    // Reads the header up to its empty line into PartHeaders ("Name=value"
    // entries, continuation lines joined with a blank), pushes the boundary a
    // multipart part names (unless MaxMultipartDepth boundaries are in force
    // already), and classifies the part. A header cut short by the
    // end-of-message line "." leaves PartKind at PartUnknown and sets
    // MessageEndedInHeader. The header's lines count against the budget's
    // header limits (EIdMessageLimitExceeded).
    void ReadPartHeader() override;

    // Decodes the content line by line into destination (one decoder call
    // and one write per line). Base64 is one stream across the part's lines
    // (TIdDecoderMIME::DecodeLine): a line need not end on a whole group, and
    // characters left over at the part's end are dropped.
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream& destination,
                                                                  bool& messageEnd) override;

    // PartKind and PartFileName from the part's Content-Type and
    // Content-Disposition values. A part is an attachment when its
    // disposition type is "attachment" or its Content-Type holds "NAME" (any
    // case); the file name is the disposition's filename parameter, else the
    // Content-Type's name parameter, in any form mail software writes
    // (MimeParameters.h), in the program's text.
    void ClassifyPart(std::string_view contentType, std::string_view disposition);

    // The body line the start detection has read; it is the first content
    // line, then cleared. An empty line counts too (HasPendingFirstLine).
    const std::string& PendingFirstLine() const { return pendingFirstLine_; }
    bool HasPendingFirstLine() const { return hasPendingFirstLine_; }
    bool WholeBodyEncoded() const { return wholeBodyEncoded_; }
    // Upper-cased, as boundaries are compared without regard to case; empty
    // when no boundary is in force.
    const std::string& PartBoundary() const { return partBoundary_; }

  private:
    std::string pendingFirstLine_;
    bool hasPendingFirstLine_ = false;
    bool wholeBodyEncoded_ = false;
    std::string partBoundary_;
    std::string lineBuffer_; // a line with CR LF, reused from line to line
};

// True when `line` is "--", then `boundary` in any letter case, then
// `suffix`, then nothing but blanks and tabs. Never true for an empty
// boundary: without a multipart in force no line is a boundary line.
[[nodiscard]] bool IsMimeBoundaryLine(std::string_view line, std::string_view boundary,
                                      std::string_view suffix = {});

} // namespace varnok
