// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The login against whatever a server sends: the greeting, the capabilities
// before the login and the SASL exchange, over a real loopback connection
// that carries the input and then ends. The first byte chooses how the
// client logs in. Whatever the server says, a password never goes out
// readable unless allowed, and a session that opened names its login.

#include "fuzz/FuzzLoopback.h"
#include "fuzz/FuzzSupport.h"
#include "pop3/Pop3Client.h"

#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// The kernel holds this much of the server's side without a reader.
constexpr size_t kMaxInput = 64 * 1024;
const char* const kPassword = "s3cret";

// What readable forms of the password look like on the wire: PASS, AUTH
// PLAIN ("\0user\0s3cret") and AUTH LOGIN (the password alone), in base64.
bool HoldsPassword(const std::string& sent) {
    return sent.find(kPassword) != std::string::npos || sent.find("AHVzZXIAczNjcmV0") != std::string::npos ||
           sent.find("czNjcmV0") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = TFuzzListener::Instance().Port();
    pop.ReadTimeout = 5000;
    pop.UseTLS = (choice & 0x40) != 0 ? TIdTlsMode::Plain : TIdTlsMode::StartTlsIfOffered;
    const TIdAuthKind kinds[] = {TIdAuthKind::Password, TIdAuthKind::XOAuth2, TIdAuthKind::OAuthBearer};
    pop.Auth = kinds[(choice & 3) % 3];
    pop.APOP = (choice & 4) != 0;
    pop.Username = "user";
    pop.Password = pop.Auth == TIdAuthKind::Password ? kPassword : std::string(choice & 8 ? 400 : 8, 't');
    pop.PipelineWhenOffered = (choice & 16) != 0;
    const bool allowed = (choice & 32) != 0;
    int asked = 0;
    pop.OnCleartextPassword = [&](bool) {
        ++asked;
        return allowed;
    };

    std::string sent;
    std::thread server([&] {
        const int fd = TFuzzListener::Instance().Accept();
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            sent.append(buffer, static_cast<size_t>(n));
        ::close(fd);
    });
    bool opened = false;
    try {
        pop.OpenSession();
        opened = true;
        Check(!pop.LoginMechanism().empty(), "a session that opened names its login");
    } catch (const EIdReadTimeout&) {
        Fail("the client waits though the server has closed its end");
    } catch (const Exception&) {
    }
    const std::string mechanism = pop.LoginMechanism();
    pop.CloseTcp();
    server.join();
    Check(asked <= 1, "the question comes once a login");
    if (pop.Auth == TIdAuthKind::Password && !(allowed && asked == 1))
        Check(!HoldsPassword(sent), "the password goes out readable only when allowed", sent);
    if (opened && (mechanism == "USER/PASS" || mechanism == "PLAIN" || mechanism == "LOGIN"))
        Check(asked == 1 && allowed, "a login that sent the password was allowed to", mechanism);
    return 0;
}
