// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/UuePartDecoder.h"

#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "reception/DotStuffing.h"
#include "reception/UueDecoder.h"
#include "reception/XxeDecoder.h"

#include <string_view>

namespace varnok {

namespace {

// The line without the blanks and control characters at its ends.
std::string_view Trimmed(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ')
        --last;
    return s.substr(first, last - first);
}

[[noreturn]] void RaiseUnrecognized() {
    throw EIdException("Unrecognized UUE encoding scheme.");
}

} // namespace

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoUUE::DetectStart(TIdMessage& message,
                                                                         const std::string& line) {
    // "begin " is characters 1 to 6, the mode 7 to 9, a blank 10, the name
    // from 11 on (counted from 1).
    const std::string_view text(line);
    if (text.size() < 10 || !SameText(text.substr(0, 6), "begin ") || text[9] != ' ')
        return nullptr;
    if (StrToIntDef(text.substr(6, 3), 0) <= 0)
        return nullptr;
    auto decoder = std::make_unique<TIdMessageDecoderUUE>(message);
    decoder->SetPartKind(TIdPartKind::PartAttachment);
    decoder->SetPartFileName(std::string(text.substr(10)));
    return decoder;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(TStream& destination,
                                                                      bool& messageEnd) {
    messageEnd = false;
    const std::string* line = &ReadPartLine();
    std::unique_ptr<TIdDecoder> decoder;
    if (!line->empty()) {
        // The length character of a full 45-byte line names the scheme.
        if ((*line)[0] == 'M')
            decoder = std::make_unique<TIdDecoderUUE>();
        else if ((*line)[0] == 'h')
            decoder = std::make_unique<TIdDecoderXXE>();
        else
            RaiseUnrecognized();
    }
    for (;;) {
        if (IsResponseEnd(*line)) {
            messageEnd = true;
            break;
        }
        if (!Trimmed(*line).empty() && *line != "~") {
            // A block that began with an empty line named no scheme; its data
            // cannot be read.
            if (!decoder)
                RaiseUnrecognized();
            // The dot the server put before the line goes.
            decoder->Decode(StrictUnstuffed(*line), destination);
        }
        line = &ReadPartLine();
        if (SameText(Trimmed(*line), "end"))
            break;
    }
    return nullptr;
}

} // namespace varnok
