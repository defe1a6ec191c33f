// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The registry of part decoders. While a body is read, every line outside a
// part is offered to the registered factories in registration order; the
// first that recognises the start of a part makes a decoder, which then reads
// that part's header and content from the line source itself and hands over
// to the decoder of the following part when it meets one.
//
// Protocol, as the body reader drives a decoder:
//   1. SetLineSource (the source the body reader reads from);
//   2. ReadPartHeader() sets PartKind, PartHeaders and PartFileName, or
//      sets MessageEndedInHeader when it read the line "." instead;
//   3. ReadPartBody(destination, messageEnd) writes the decoded content and
//      returns the decoder of the next part (which has read nothing of its
//      part yet), or none; it sets messageEnd when it read the line ".";
//   4. PartHeaders ("Content-Type", "Content-Transfer-Encoding",
//      "Content-Disposition") and PartFileName build the stored part.

#include "message/Message.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "reception/LineSource.h"
#include "reception/ReceptionLimits.h"

#include <memory>
#include <string>
#include <vector>

namespace varnok {

enum class TIdPartKind { PartUnknown = 0, PartText = 1, PartAttachment = 2 };

// Reads one part of a message. Made by a factory (or by the decoder of the
// part before) for one message, which it reads through Message().
class TIdMessageDecoder {
  public:
    explicit TIdMessageDecoder(TIdMessage& owner);
    virtual ~TIdMessageDecoder();
    TIdMessageDecoder(const TIdMessageDecoder&) = delete;
    TIdMessageDecoder& operator=(const TIdMessageDecoder&) = delete;

    // Reads the part's content up to its end and writes it, decoded, to
    // destination. Returns the decoder of the next part when the line that
    // ended this part starts one; sets messageEnd when that line was ".".
    [[nodiscard]] virtual std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream& destination,
                                                                          bool& messageEnd) = 0;
    // Reads the part's header where the scheme has one; nothing here.
    virtual void ReadPartHeader();

    TIdMessage& Message() const { return message_; }

    // File name found for the part; becomes the attachment's FileName.
    const std::string& PartFileName() const { return partFileName_; }
    void SetPartFileName(std::string name) { partFileName_ = std::move(name); }
    // The part's header lines as name=value entries, looked up with Values()
    // (any letter case, the first match wins).
    TStringList& PartHeaders() { return partHeaders_; }
    const TStringList& PartHeaders() const { return partHeaders_; }
    TIdPartKind PartKind() const { return partKind_; }
    void SetPartKind(TIdPartKind kind) { partKind_ = kind; }
    // True when ReadPartHeader met the end of the message: the message was
    // cut off (a multipart whose closing boundary never came) after the line
    // that opened this part. There is no part to store then, and the body
    // reader ends the message there, keeping the parts read before.
    bool MessageEndedInHeader() const { return messageEndedInHeader_; }

    // The source the part is read from; it must outlive the decoder's reads.
    TIdLineSource* LineSource() const { return lineSource_; }
    void SetLineSource(TIdLineSource& source) { lineSource_ = &source; }
    // What the message has taken so far, for the limits of a part header;
    // none when the decoder is driven on its own (each part header then
    // keeps the limits by itself).
    TIdMessageBudget* Budget() const { return budget_; }
    void SetBudget(TIdMessageBudget& budget) { budget_ = &budget; }

  protected:
    void SetMessageEndedInHeader() { messageEndedInHeader_ = true; }
    // The next line from LineSource (without LF and the CR before it). The
    // reference stays valid until the next call; copy what must outlive it.
    const std::string& ReadPartLine();

  private:
    TIdMessage& message_;
    std::string partFileName_;
    TStringList partHeaders_;
    TIdPartKind partKind_ = TIdPartKind::PartUnknown;
    bool messageEndedInHeader_ = false;
    TIdLineSource* lineSource_ = nullptr;
    TIdMessageBudget* budget_ = nullptr;
    std::string line_; // reused from line to line
};

// A factory of part decoders; one is registered per scheme.
class TIdMessageDecoderInfo {
  public:
    TIdMessageDecoderInfo() = default;
    virtual ~TIdMessageDecoderInfo() = default;
    TIdMessageDecoderInfo(const TIdMessageDecoderInfo&) = delete;
    TIdMessageDecoderInfo& operator=(const TIdMessageDecoderInfo&) = delete;

    // A new decoder when `line` starts a part this scheme handles, else none.
    [[nodiscard]] virtual std::unique_ptr<TIdMessageDecoder> DetectStart(TIdMessage& message,
                                                                         const std::string& line) = 0;
};

// Factories in registration order, owned by the list.
class TIdMessageDecoderList {
  public:
    TIdMessageDecoderList();
    ~TIdMessageDecoderList();
    TIdMessageDecoderList(const TIdMessageDecoderList&) = delete;
    TIdMessageDecoderList& operator=(const TIdMessageDecoderList&) = delete;

    void RegisterDecoder(std::string name, std::unique_ptr<TIdMessageDecoderInfo> factory);
    // The decoder of the first factory, in registration order, that
    // recognises the line; none when no factory does.
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> FindPartDecoder(TIdMessage& message,
                                                                     const std::string& line) const;

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Name(int index) const { return entries_.at(static_cast<size_t>(index)).name; }

    // The program's registry: made by the first use, filled at start-up, only
    // read while messages are received.
    static TIdMessageDecoderList& Instance();

  private:
    struct TEntry {
        std::string name;
        std::unique_ptr<TIdMessageDecoderInfo> factory;
    };
    std::vector<TEntry> entries_;
};

// The program's registry, as the decoder modules and the body reader use it.
void RegisterDecoder(std::string name, std::unique_ptr<TIdMessageDecoderInfo> factory);
[[nodiscard]] std::unique_ptr<TIdMessageDecoder> FindPartDecoder(TIdMessage& message,
                                                                 const std::string& line);

// Registers the program's part decoders in the program's registry, "MIME"
// first and "UUE" second (the UUE decoder reads xxencoded blocks too). The
// first call registers; later calls do nothing. Call it at start-up, before
// any message is read.
void RegisterMessageDecoders();

} // namespace varnok
