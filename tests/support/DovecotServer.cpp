// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/DovecotServer.h"

#include "support/LoopbackSocket.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace varnok {

namespace {

// Dovecot refuses root as the mail owner; nobody owns the test mailbox then.
constexpr uid_t kNobody = 65534;
// The group that goes with kNobody; it is used by MailGid and Own when running as root.
constexpr gid_t kNogroup = 65534;

// PATH is searched first, then the fixed sbin and bin folders; the first executable match wins.
// Empty PATH entries are skipped, and an empty result means the program was not found.
std::string FindProgram(const std::string& name) {
    std::string path = "/usr/sbin:/usr/local/sbin:/usr/bin:/usr/local/bin";
    if (const char* env = std::getenv("PATH"))
        path = std::string(env) + ":" + path;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        dir.append("/").append(name);
        if (access(dir.c_str(), X_OK) == 0)
            return dir;
    }
    return {};
}

// The mail owner written into the passwd file: nobody as root, otherwise the current effective
// user.
uid_t MailUid() {
    return geteuid() == 0 ? kNobody : geteuid();
}
gid_t MailGid() {
    return geteuid() == 0 ? kNogroup : getegid();
}

// The file is truncated before writing; the stream state is checked after the write, so both a
// failed open and a failed write throw.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Does nothing unless running as root; otherwise the files already belong to the running user.
void Own(const std::string& path) {
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNogroup) != 0)
        throw std::runtime_error("cannot chown " + path);
}

// True when the port accepts a connection and greets with "+OK".
bool Greets(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A malformed address throws instead of returning false, so a wrong configuration is not
    // retried as a server that is still starting.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        // Reads until the first newline arrives. Each wait lasts at most 2 seconds, and silence, a
        // closed connection or a receive error ends the loop.
        while (got.find('\n') == std::string::npos && poll(&p, 1, 2000) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    // rfind at position 0 tests for a prefix. A failed connect leaves got empty, which gives
    // false.
    return got.rfind("+OK", 0) == 0;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::stringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Takes the name by value so it can lowercase it in place; "XOAUTH2" and "OAuthBearer" both count.
bool IsTokenMechanism(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "xoauth2" || name == "oauthbearer";
}

// A raw log line starts with the time it was read, "<seconds>.<microseconds> ".
std::string_view RawLogText(std::string_view line) {
    // A line without a space is returned whole.
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

} // namespace

TDovecotServer::TDovecotServer(bool apop) : apop_(apop) {
    // Dovecot's socket paths live below this folder and must stay short.
    char templ[] = "/tmp/vdcXXXXXX";
    if (mkdtemp(templ) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    // Mode 0711 lets other users, such as the nobody mail owner, pass through the folder without
    // listing it.
    chmod(dir_.c_str(), 0711);
    for (const char* sub : {"run", "state", "home", "mail"})
        fs::create_directories(dir_ + "/" + sub);
    // These folders belong to the mail owner because Dovecot reads and moves messages there under
    // that identity.
    for (const char* sub : {"/home/testuser", "/mail/testuser", "/mail/testuser/new", "/mail/testuser/cur",
                            "/mail/testuser/tmp"}) {
        fs::create_directories(dir_ + sub);
        Own(dir_ + sub);
    }
    Own(dir_ + "/mail");
    // The passwd-file line has the form user:{PLAIN}password:uid:gid::home:: and is shared by the
    // userdb and passdb in the configuration.
    WriteFile(dir_ + "/passwd", User() + ":{PLAIN}" + Password() + ":" + std::to_string(MailUid()) + ":" +
                                    std::to_string(MailGid()) + "::" + dir_ + "/home/testuser::\n");
}

TDovecotServer::~TDovecotServer() {
    Stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string TDovecotServer::MailDir() const {
    return dir_ + "/mail/testuser";
}

// Returns the whole Dovecot log, or an empty string when the log has not been written yet.
std::string TDovecotServer::Log() const {
    std::ifstream in(dir_ + "/dovecot.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Needs port_ and, when a certificate is set, tlsPort_ to be chosen already; TryStart picks them
// just before calling this.
void TDovecotServer::WriteConfig() const {
    std::string conf = "protocols = pop3\n"
                       "listen = " +
                       login_.Address + "\nbase_dir = " + dir_ + "/run\n" + "state_dir = " + dir_ +
                       "/state\n" + "log_path = " + dir_ + "/dovecot.log\n" + LoginConfigText() +
                       "userdb {\n  driver = passwd-file\n  args = " + dir_ + "/passwd\n}\n" +
                       "mail_location = maildir:" + dir_ +
                       "/mail/%u\n"
                       "first_valid_uid = 1\n"
                       "auth_failure_delay = 0\n"
                       // Without this a failed login slows the next one by seconds.
                       "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
                       "service pop3-login {\n  inet_listener pop3 {\n    port = " +
                       std::to_string(port_) + "\n  }\n";
    // Both branches close the pop3-login block opened above; with a certificate, a second listener
    // with TLS is placed inside it first.
    if (certFile_.empty()) {
        conf += "}\nssl = no\n";
    } else {
        // "ssl = yes" also makes the plain port offer STLS.
        conf += "  inet_listener pop3s {\n    port = " + std::to_string(tlsPort_) +
                "\n    ssl = yes\n  }\n}\n"
                "ssl = yes\nssl_cert = <" +
                certFile_ + "\nssl_key = <" + keyFile_ + "\nssl_min_protocol = TLSv1.2\n";
    }
    if (geteuid() != 0) {
        // Everything runs as the user, and only root may chroot.
        const passwd* me = getpwuid(geteuid());
        const std::string name = me != nullptr ? me->pw_name : "nobody";
        const group* primary = getgrgid(getegid());
        const std::string groupName = primary != nullptr ? primary->gr_name : "nogroup";
        conf += "default_internal_user = " + name + "\ndefault_internal_group = " + groupName +
                "\ndefault_login_user = " + name +
                "\n"
                "service pop3-login {\n  chroot =\n}\n"
                "service anvil {\n  chroot =\n}\n";
    }
    if (!login_.IntrospectionUrl.empty()) {
        // RFC 7662: the token goes as a form field of a POST. An inactive
        // token's answer names no user; checked for, the log says that the
        // token is not valid.
        WriteFile(dir_ + "/dovecot-oauth2.conf.ext", "introspection_url = " + login_.IntrospectionUrl +
                                                         "\nintrospection_mode = post\n"
                                                         "username_attribute = username\n"
                                                         "active_attribute = active\nactive_value = true\n");
    }
    if (login_.RecordLoginTraffic) {
        // Chrooted (as root), pop3-login sees base_dir/login as its root.
        const std::string rawLog = geteuid() == 0 ? "rawlogs" : RawLogDir();
        conf += "service pop3-login {\n  executable = pop3-login -R " + rawLog + "\n}\n";
    }
    WriteFile(dir_ + "/dovecot.conf", conf);
}

// With no mechanisms configured, "plain login" is used, plus "apop" when the server was
// constructed with apop.
std::string TDovecotServer::LoginConfigText() const {
    const std::string mechanisms =
        login_.Mechanisms.empty() ? std::string("plain login") + (apop_ ? " apop" : "") : login_.Mechanisms;
    std::string conf = std::string("disable_plaintext_auth = ") +
                       (login_.DisablePlaintextAuth ? "yes" : "no") + "\nauth_mechanisms = " + mechanisms +
                       "\n";
    if (login_.AuthVerbose)
        conf += "auth_verbose = yes\n";
    // The passdb block is left open so that a mechanisms line can still be added for the token
    // case.
    conf += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + dir_ + "/passwd\n";
    if (!login_.IntrospectionUrl.empty()) {
        // Asked first, the passwd-file would log in a token that happens to
        // be the password; "none" leaves it no mechanism at all.
        std::string passwordMechanisms;
        // For example, "plain xoauth2" leaves "mechanisms = plain" for the passwd-file, and the
        // oauth2 passdb below handles the token mechanisms.
        for (const std::string& name : Words(mechanisms))
            if (!IsTokenMechanism(name))
                passwordMechanisms += (passwordMechanisms.empty() ? "" : " ") + name;
        conf += "  mechanisms = " + (passwordMechanisms.empty() ? "none" : passwordMechanisms) + "\n";
    }
    conf += "}\n";
    if (!login_.IntrospectionUrl.empty())
        conf += "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = " + dir_ +
                "/dovecot-oauth2.conf.ext\n}\n";
    return conf;
}

std::string TDovecotServer::RawLogDir() const {
    return dir_ + "/run/login/rawlogs";
}

void TDovecotServer::UseLoginConfig(TLoginConfig config) {
    login_ = std::move(config);
}

// Returns the lines each client sent, one inner vector per connection, taken from the ".in" raw
// logs with the time prefix removed. The result is empty when traffic recording was not set up.
std::vector<std::vector<std::string>> TDovecotServer::LoginTraffic() const {
    std::vector<std::vector<std::string>> connections;
    std::error_code error;
    if (!fs::is_directory(RawLogDir(), error))
        return connections;
    // Each connection's first line read, with its time, to sort them by.
    std::vector<std::pair<std::string, std::vector<std::string>>> read;
    for (const auto& entry : fs::directory_iterator(RawLogDir())) {
        if (entry.path().extension() != ".in")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        std::string first;
        std::vector<std::string> lines;
        while (std::getline(in, line)) {
            // Removes the CR of a CR LF line end, so the lines compare without it.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The first non-empty line keeps its time prefix and becomes the sort key.
            if (first.empty())
                first = line;
            lines.emplace_back(RawLogText(line));
        }
        // Files with no lines are skipped, so they produce no empty connection.
        if (!lines.empty())
            read.emplace_back(first, std::move(lines));
    }
    // The times have ten digits before the point and six after it.
    std::sort(read.begin(), read.end());
    for (auto& connection : read)
        connections.push_back(std::move(connection.second));
    return connections;
}

// Chooses fresh ports and rewrites the configuration on every attempt. It returns false with the
// reason in why, and throws only when Dovecot is missing or the raw-log folder cannot be set up.
bool TDovecotServer::TryStart(std::string& why) {
    const std::string program = FindProgram("dovecot");
    if (program.empty())
        throw std::runtime_error(
            "Dovecot is not installed (the integration tests need the package dovecot-pop3d)");
    port_ = FreeLoopbackPort();
    // tlsPort_ is 0 when no certificate is in use.
    tlsPort_ = certFile_.empty() ? 0 : FreeLoopbackPort();
    WriteConfig();
    if (login_.RecordLoginTraffic) {
        // pop3-login writes there as the login user (dovenull as root). The
        // login folder gets the modes Dovecot gives it, or it warns.
        const std::string loginDir = dir_ + "/run/login";
        fs::create_directories(RawLogDir());
        chmod(loginDir.c_str(), 0750);
        chmod(RawLogDir().c_str(), 0700);
        if (geteuid() == 0) {
            const passwd* login = getpwnam("dovenull");
            if (login == nullptr || chown(loginDir.c_str(), 0, login->pw_gid) != 0 ||
                chown(RawLogDir().c_str(), login->pw_uid, login->pw_gid) != 0)
                throw std::runtime_error("cannot give " + RawLogDir() + " to dovenull");
        }
    }

    const std::string conf = dir_ + "/dovecot.conf";
    const std::string out = dir_ + "/dovecot.out";
    // "-F" keeps Dovecot in the foreground, so the forked child is the server itself and pid_ can
    // signal and reap it.
    const char* argv[] = {program.c_str(), "-F", "-c", conf.c_str(), nullptr};
    // The parent's pid is taken before the fork so the child can detect that the parent already
    // died before prctl took effect.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Dovecot ends with this test program, even when the program crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        // Output and error output go to dovecot.out, which is read when Dovecot exits during
        // start.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argv[0], const_cast<char* const*>(argv));
        // This is reached only when execv fails.
        _exit(127);
    }
    pid_ = pid;

    bool exited = false;
    const bool greeted = WaitUntil(
        [&] {
            int status = 0;
            // Reaping a child that has exited ends the wait early, so a failed start is reported
            // with its output instead of waiting the full 15 seconds.
            exited = waitpid(pid_, &status, WNOHANG) == pid_;
            return exited || Greets(login_.Address, port_);
        },
        std::chrono::seconds(15));
    if (exited) {
        // The process has already been reaped, so clearing pid_ keeps Stop from signalling it.
        pid_ = -1;
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        why = "dovecot exited at start: " + s.str() + Log();
        return false;
    }
    if (greeted)
        return true;
    why = "dovecot did not greet on port " + std::to_string(port_) + ": " + Log();
    // The server is still running but has not greeted; stopping it lets the next attempt start
    // clean.
    Stop();
    return false;
}

// Only stores the paths. WriteConfig reads them, so this must come before Start to take effect.
void TDovecotServer::UseCertificate(const std::string& certFile, const std::string& keyFile) {
    certFile_ = certFile;
    keyFile_ = keyFile;
}

// Does nothing when already running. Otherwise it tries up to five times and throws the last
// reason.
void TDovecotServer::Start() {
    if (Running())
        return;
    std::string why;
    // The free port can be taken between our check and Dovecot's bind.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (TryStart(why))
            return;
    throw std::runtime_error(why);
}

void TDovecotServer::Stop() {
    if (pid_ <= 0)
        return;
    // Asks the server to stop and waits up to 5 seconds, then kills it and waits without a time
    // limit, so no child is left unreaped.
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

void TDovecotServer::AddMessage(const std::string& rawMessage) {
    // S= is the file size, W= the size with every line end CR LF.
    size_t wireSize = rawMessage.size();
    // Counts each LF that has no CR before it. For example, "a\nb\r\n" has S=5 and W=6.
    for (size_t i = 0; i < rawMessage.size(); ++i)
        if (rawMessage[i] == '\n' && (i == 0 || rawMessage[i - 1] != '\r'))
            ++wireSize;
    // sequence_ and the pid keep names distinct between messages and between test processes.
    const std::string base = std::to_string(1700000000 + sequence_) + ".M" + std::to_string(sequence_) + "P" +
                             std::to_string(getpid()) + ".varnok";
    ++sequence_;
    const std::string name =
        base + ",S=" + std::to_string(rawMessage.size()) + ",W=" + std::to_string(wireSize);
    // Delivered the Maildir way: written in tmp/, then moved into new/.
    const std::string tmp = MailDir() + "/tmp/" + name;
    WriteFile(tmp, rawMessage);
    Own(tmp);
    // A rename within the same folder tree means a reader never sees a partly written message in
    // new/.
    fs::rename(tmp, MailDir() + "/new/" + name);
}

// Only new/ and cur/ are emptied; tmp/ is left as it is.
void TDovecotServer::ClearMailbox() {
    for (const char* sub : {"/new", "/cur"})
        for (const auto& entry : fs::directory_iterator(MailDir() + sub))
            fs::remove(entry.path());
}

std::vector<std::string> TDovecotServer::MessageFiles() const {
    std::vector<std::string> names;
    for (const char* sub : {"/new", "/cur"})
        for (const auto& entry : fs::directory_iterator(MailDir() + sub))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
    // Names from new/ and cur/ are merged and sorted, so the order does not depend on which folder
    // a message is in.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace varnok
