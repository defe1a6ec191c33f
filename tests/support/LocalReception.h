// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Reception from a local text instead of a connection, with the
// connection's line rules: the message client reads the text as it would
// read a server's reply, and the text stays readable afterwards, so a test
// sees where reading stopped.

#include "message/Message.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"

#include <string>

namespace varnok {

class TLocalReception {
  public:
    explicit TLocalReception(const std::string& wireText) : TLocalReception(nullptr, wireText) {}
    // With these part decoders instead of the registered ones (nullptr: those).
    TLocalReception(const TIdMessageDecoderList* decoders, const std::string& wireText) : source_(stream_) {
        stream_.Write(wireText);
        stream_.Seek(0, TSeekOrigin::Beginning);
        client_.SetLineInput(&source_);
        if (decoders != nullptr)
            client_.SetDecoderList(decoders);
    }

    TIdMessageClient& Client() { return client_; }
    TIdLineSource& Source() { return source_; }

    // What RETR does after its positive reply: the header, then the body
    // unless the header block ended the message.
    void Retrieve(TIdMessage& message) {
        if (client_.ReceiveMsgHeader(message, "").empty())
            client_.ReceiveMsgBody(message, ".");
    }

    // The next line, or "<end>" when the text is used up.
    std::string NextLine() {
        std::string line;
        try {
            source_.ReadLine(line);
        } catch (const EIdConnClosedGracefully&) {
            return "<end>";
        }
        return line;
    }

  private:
    TMemoryStream stream_;
    TIdStreamLineSource source_;
    TIdMessageClient client_;
};

} // namespace varnok
