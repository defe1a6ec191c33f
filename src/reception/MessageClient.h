// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The client that reads messages from its connection into the message model
// (TIdMessageReader over the connection's lines). After a limit the rest of
// the response is dropped within a byte bound and one ReadTimeout, else the
// connection closes.

#include "message/Message.h"
#include "platform/TcpLineConnection.h"
#include "reception/LineSource.h"
#include "reception/MessageReader.h"
#include "reception/PartDecoderRegistry.h"

#include <cstdint>
#include <string>

namespace varnok {

class TIdMessageClient : public TIdTCPClient {
  public:
    TIdMessageClient();
    ~TIdMessageClient() override;

    // TIdMessageReader::ReceiveMsgHeader, from the lines of the connection
    // or of the source set.
    std::string ReceiveMsgHeader(TIdMessage& message, const std::string& alternativeTerminator) {
        return reader_.ReceiveMsgHeader(message, alternativeTerminator);
    }
    // TIdMessageReader::ReceiveMsgBody, the same way.
    void ReceiveMsgBody(TIdMessage& message, const std::string& delimiter) {
        reader_.ReceiveMsgBody(message, delimiter);
    }

    // Lines come from the connection unless another source is set (a saved
    // message, a test's text); nullptr returns to the connection. The source
    // must outlive its use.
    void SetLineInput(TIdLineSource* input) {
        reader_.SetLineInput(input != nullptr ? *input : connectionLines_);
    }
    TIdLineSource& LineInput() { return reader_.LineInput(); }

    // The registry asked for part decoders: the program's unless another is
    // set; nullptr returns to the program's.
    void SetDecoderList(const TIdMessageDecoderList* list) { reader_.SetDecoderList(list); }

  protected:
    // After a limit: reads and drops lines up to and including `delimiter`,
    // so that the session stays in step, taking at most `maxBytes` more from
    // the connection (TIdBoundedReads) and all within one ReadTimeout. When
    // the rest does not end within them, or its reading fails, the
    // connection is closed: what follows could not be told from the rest.
    // The caller then raises the limit that fired, so nothing raises here.
    void DropRestAfterLimit(const std::string& delimiter, uint64_t maxBytes) noexcept;

  private:
    TIdTCPStream connectionLines_{*this};
    TIdMessageReader reader_{connectionLines_};
};

} // namespace varnok
