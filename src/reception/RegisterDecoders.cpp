// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Start-up registration of the program's part decoders. The order matters:
// in a message whose own transfer encoding is base64 or quoted-printable the
// MIME factory claims every line, so a "begin" line there is content, not a
// uuencoded block.

#include "reception/MimePartDecoder.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/UuePartDecoder.h"

#include <mutex>

namespace varnok {

void RegisterMessageDecoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDecoder("MIME", std::make_unique<TIdMessageDecoderInfoMIME>());
        RegisterDecoder("UUE", std::make_unique<TIdMessageDecoderInfoUUE>());
    });
}

} // namespace varnok
