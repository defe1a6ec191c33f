// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The POP3 client reading whatever a server sends: the greeting, status
// replies, the CAPA list and the numbers of STAT and LIST, over a real
// loopback connection that carries the input and then ends.

#include "fuzz/FuzzLoopback.h"
#include "fuzz/FuzzSupport.h"
#include "pop3/Pop3Client.h"

#include <sys/socket.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// The kernel holds this much of the server's side without a reader, so the
// whole input is written before the client reads.
constexpr size_t kMaxInput = 64 * 1024;
// Commands sent before the client gives up on a server that answers them all.
constexpr int kMaxCommands = 64;

void CheckClassified(const TIdPOP3& pop) {
    const TIdRFCReply& reply = pop.LastReply();
    Check((reply.NumericCode == TIdPOP3::ReplyOk && reply.TextCode == "1") ||
              (reply.NumericCode == TIdPOP3::ReplyErr && reply.TextCode == "2"),
          "a read reply is +OK or -ERR");
}

// One command of the session, chosen in turn; false once the connection is
// gone.
bool Step(TIdPOP3& pop, int step) {
    try {
        switch (step % 4) {
        case 0:
            if (pop.SendCommand("CAPA", -1) == TIdPOP3::ReplyOk)
                Check(TPop3Capabilities::ReadList(pop).Lines().size() <= TPop3Capabilities::MaxLines,
                      "the capability list is bounded");
            break;
        case 1:
            Check(pop.RetrieveMsgCount() >= 0, "a message count is never negative");
            break;
        case 2:
            // Any integer the server names is the size (the list shows it as
            // it is); -1 when it names none.
            (void)pop.RetrieveMsgSize(1);
            break;
        default:
            pop.SendCommand("NOOP", -1);
            break;
        }
        CheckClassified(pop);
    } catch (const EIdReadTimeout&) {
        Fail("the client waits though the server has closed its end");
    } catch (const EIdSilentException&) {
        return false;
    } catch (const EIdTCPConnectionError&) {
        return false;
    } catch (const Exception&) {
        // A refusal or a reply that is no number: the session goes on.
    }
    return pop.IsConnected();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = TFuzzListener::Instance().Port();
    // Everything the server says is there before the client reads, so no read
    // may wait long; the limit turns a wait into a failure below libFuzzer's.
    pop.ReadTimeout = 5000;
    pop.OpenTcp(-1);
    const int server = TFuzzListener::Instance().Accept();
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(server, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            Fail("send to the client");
        sent += static_cast<size_t>(n);
    }
    // The server says no more but keeps reading, so the client's commands
    // still go out.
    ::shutdown(server, SHUT_WR);

    try {
        pop.ReadReply({});
        CheckClassified(pop);
        const std::string greeting = pop.LastReply().Text.Empty() ? std::string() : pop.LastReply().Text[0];
        const std::string timestamp = TIdPOP3::ApopTimestamp(greeting);
        Check(timestamp.empty() || (timestamp.front() == '<' && timestamp.back() == '>'),
              "an APOP timestamp is in angle brackets", timestamp);
        for (int step = 0; step < kMaxCommands && Step(pop, step); ++step) {
        }
    } catch (const EIdReadTimeout&) {
        Fail("the client waits though the server has closed its end");
    } catch (const Exception&) {
    }
    pop.CloseTcp();
    ::close(server);
    return 0;
}
