// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A whole message as a server sends it after RETR or TOP: the header block,
// the body, its parts and their decoders. Whatever the message holds, every
// temporary file it leaves is private to the user and goes with Clear.

#include "fuzz/FuzzSupport.h"
#include "message/Message.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// Reads the text as the reply to RETR (header block, then the body unless
// the block ended the message) or to TOP (the header block up to ".").
void Receive(std::string_view text, TIdMessage& message, bool top, int maxLineLength) {
    TMemoryStream stream;
    stream.Write(text);
    stream.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(stream, maxLineLength);
    try {
        if (top) {
            TIdMessageClient client;
            client.SetLineInput(&source);
            client.ReceiveMsgHeader(message, ".");
        } else {
            ReceiveMessage(source, message);
        }
    } catch (const Exception&) {
        // Every failure of a hostile message is one of the program's own.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TFuzzTempDir::Instance();
    RegisterMessageDecoders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    const TFuzzTempDir& temp = TFuzzTempDir::Instance();

    TIdMessage message;
    Receive(text, message, false, 16384);
    temp.CheckPrivateFiles();
    for (int i = 0; i < message.MessageParts().Count(); ++i) {
        // A received attachment's content is in its own file.
        if (const auto* file = dynamic_cast<const TIdAttachment*>(&message.MessageParts()[i]))
            Check(file->DeleteTempFile() && std::filesystem::is_regular_file(file->StoredFileName()),
                  "an attachment has its file", file->StoredFileName());
    }
    message.Clear();
    temp.CheckEmpty("no temporary file is left after Clear");

    // Short lines reach the line limit inside the header block.
    Receive(text, message, true, 76);
    temp.CheckPrivateFiles();
    message.Clear();
    temp.CheckEmpty("no temporary file is left after a header block");
    return 0;
}
