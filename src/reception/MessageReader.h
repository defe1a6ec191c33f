// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Reading one message from a line source into the message model: the header
// block into the message's Headers, then the body into its Body lines and
// its parts (text parts in memory or, past the memory limit, in files;
// attachments in files of their own). The source is the connection for
// RETR and TOP, or a saved message, a test's or a fuzzer's text: reading
// needs no connection.

#include "message/Message.h"
#include "reception/LineSource.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionLimits.h"
#include "reception/TextSpool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varnok {

class TIdMessageReader {
  public:
    explicit TIdMessageReader(TIdLineSource& input);

    // Reads header lines as received (no trimming, unfolding or dot removal;
    // DotStuffing.h) into message.Headers() until the block ends, then runs
    // ApplyHeaders.
    // The block ends at a line equal to alternativeTerminator, and with an
    // empty terminator also at "."; other empty lines are skipped. Returns
    // the line that ended it. A failed read leaves the lines read so far in
    // Headers and does not run ApplyHeaders. A block past the header limits
    // (ReceptionLimits.h) raises EIdMessageLimitExceeded after the rest of
    // the response, up to ".", has been dropped (DropRestAfterLimit with
    // MaxDroppedAfterHeaderLimit).
    std::string ReceiveMsgHeader(TIdMessage& message, const std::string& alternativeTerminator);

    // Reads the body up to the line `delimiter`, or until a part decoder
    // reads the end of the message. Lines outside any part go to Body (a
    // leading ".." loses one dot: UnstuffDoubledDot); parts go to
    // MessageParts in the order they end. Text past the message's memory
    // limit goes to files (BodyFileName, TIdText::StoredFileName); the
    // MaxMessageParts-th part takes the rest of the message, undecoded, as
    // its text. On a failure the lines and parts stored so far stay, the
    // failing part is not added and its file is deleted, and the rest of the
    // response stays unread, except after EIdMessageLimitExceeded, which
    // drops it up to `delimiter` as the header block does.
    void ReceiveMsgBody(TIdMessage& message, const std::string& delimiter);

    void SetLineInput(TIdLineSource& input) { input_ = &input; }
    TIdLineSource& LineInput() { return *input_; }
    // The registry asked for part decoders: the program's unless another is
    // set; nullptr returns to the program's.
    void SetDecoderList(const TIdMessageDecoderList* list) { decoders_ = list; }

    // After a limit: drops the rest up to and including the delimiter, so
    // that what follows stays in step; it raises nothing, the caller raises
    // the limit that fired. Unset, the lines are read from the source up to
    // the delimiter or its end; a connection bounds the reading and closes
    // itself when the rest does not end within the bound.
    std::function<void(const std::string& delimiter, uint64_t maxBytes)> DropRestAfterLimit;

  private:
    void DropRest(const std::string& delimiter, uint64_t maxBytes) noexcept;
    std::unique_ptr<TIdMessageDecoder> FindDecoder(TIdMessage& message, const std::string& line) const;
    void ReceiveBodyLines(TIdMessage& message, const std::string& delimiter, TIdTextSpool& body);
    // The rest of the message as the text of one last part; `opening` is a
    // line already read that belongs to it, if any.
    void StoreRemainder(TIdMessage& message, const std::string* opening, const std::string& delimiter);
    std::unique_ptr<TIdMessageDecoder>
    StoreTextPart(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> decoder, bool& messageEnd);
    std::unique_ptr<TIdMessageDecoder>
    StoreAttachmentPart(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> decoder, bool& messageEnd);

    TIdLineSource* input_;
    const TIdMessageDecoderList* decoders_ = nullptr;
    // What the message being received has taken; started by the header (or
    // by a body read without one).
    TIdMessageBudget budget_;
    bool budgetStarted_ = false;
};

// RETR's reception of one message from a line source instead of the
// connection (a saved message, a test's or a fuzzer's text): the header
// block, then the body unless the header block ended the message.
void ReceiveMessage(TIdLineSource& source, TIdMessage& message);

} // namespace varnok
