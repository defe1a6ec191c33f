// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// End to end: a message with a 100 MB base64 attachment retrieved with RETR
// from a private Dovecot on loopback, decoded into its attachment file,
// beside Debian's mpop downloading the same message from the same server.
// Each run is a fresh process, started the same way for both programs.
//
//   reception_dovecot_bench                     Google Benchmark timings; the
//                                               fetch's own peak RSS (VmHWM)
//                                               is a counter
//   reception_dovecot_bench --serve [big|small] [EXPECT_DIR]
//                                               starts the server with the
//                                               mailbox, prints "port user
//                                               password", stops at end of
//                                               input. big: the one message;
//                                               small: 200 messages of about
//                                               51 KB, each a short text and a
//                                               37 KB attachment. EXPECT_DIR
//                                               gets each attachment's bytes
//                                               as EXPECT_DIR/N/NAME.
//   reception_dovecot_bench --serve-tls CERT KEY [big|small] [EXPECT_DIR]
//                                               the same with TLS (the
//                                               certificate and key as PEM
//                                               files); prints "port user
//                                               password tls-port"
//   reception_dovecot_bench --fetch HOST PORT USER PASSWORD N
//                                               one RETR of message N, as the
//                                               program does it; prints what
//                                               it received and its VmHWM
//
// bench/reception_e2e.sh runs --serve and times --fetch and mpop with
// /usr/bin/time -v; bench/fetch_e2e.sh times `varnok-cli fetch` and mpop on
// either mailbox.

#include "message/Message.h"
#include "platform/FileUtils.h"
#include "pop3/Pop3Client.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotServer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace varnok;

namespace {

constexpr size_t kAttachmentBytes = 100u * 1000 * 1000;
// The mailbox of many ordinary messages: a short text part and an attachment
// of about 37 KB (51 KB of message each).
constexpr int kSmallMessages = 200;
constexpr size_t kSmallAttachmentBytes = 37u * 1024;

struct TMailItem {
    std::string FileName;
    std::string Bytes;
};

// Random attachment bytes (every byte value, the same for the same seed).
std::vector<TMailItem> Attachments(bool small) {
    std::vector<TMailItem> items;
    if (!small) {
        items.push_back({"big.bin", test::RandomBytes(kAttachmentBytes, 7)});
        return items;
    }
    for (int i = 1; i <= kSmallMessages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%03d.bin", i);
        items.push_back({name, test::RandomBytes(kSmallAttachmentBytes, static_cast<unsigned>(i))});
    }
    return items;
}

// Message `number` carrying `item`; the subject names the number, as
// different messages usually differ there (each gets a folder of its own).
std::string Message(const TMailItem& item, int number) {
    std::string m = test::MimeMessage({{item.FileName, item.Bytes}});
    const std::string subject = "Subject: attachments";
    char tag[16];
    std::snprintf(tag, sizeof tag, " %d", number);
    m.insert(m.find(subject) + subject.size(), tag);
    return m;
}

long VmHwmKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int Fetch(char** argv) {
    RegisterMessageDecoders();
    TIdPOP3 pop;
    pop.Host = argv[0];
    pop.Port = std::atoi(argv[1]);
    pop.Username = argv[2];
    pop.Password = argv[3];
    pop.OpenSession();
    TIdMessage msg;
    const bool ok = pop.RetrieveMsg(std::atoi(argv[4]), msg);
    pop.CloseSession();
    long long bytes = 0;
    for (int i = 0; i < msg.MessageParts().Count(); ++i) {
        if (const auto* a = dynamic_cast<const TIdAttachment*>(&msg.MessageParts()[i]))
            bytes += static_cast<long long>(std::filesystem::file_size(a->StoredFileName()));
    }
    std::printf("retrieved=%d parts=%d attachment_bytes=%lld vmhwm_kb=%ld\n", ok ? 1 : 0,
                msg.MessageParts().Count(), bytes, VmHwmKb());
    return ok && bytes == static_cast<long long>(kAttachmentBytes) ? 0 : 1;
}

// The server with the mailbox; with `expectDir`, each attachment is also
// written to expectDir/N/NAME for the caller to compare with what it stored.
struct TServer {
    TDovecotServer dovecot;
    explicit TServer(bool small, const std::string& expectDir = {}, const std::string& certFile = {},
                     const std::string& keyFile = {}) {
        if (!certFile.empty())
            dovecot.UseCertificate(certFile, keyFile);
        dovecot.Start();
        const std::vector<TMailItem> items = Attachments(small);
        for (size_t i = 0; i < items.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            dovecot.AddMessage(Message(items[i], number));
            if (!expectDir.empty()) {
                const std::string dir = expectDir + "/" + std::to_string(number);
                std::filesystem::create_directories(dir);
                WriteWholeFile(dir + "/" + items[i].FileName, items[i].Bytes);
            }
        }
    }
};

TServer& Server() {
    static TServer server(false);
    return server;
}

std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs argv to its end with stdout into `output`; false when it fails.
bool Run(const std::vector<std::string>& args, std::string& output) {
    const std::string outFile = CreateUniqueTempFile("bench-run");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    output = ReadWholeFile(outFile);
    DeleteFile(outFile);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_VarnokRetr(benchmark::State& state) {
    TServer& server = Server();
    const std::vector<std::string> args = {SelfPath(),
                                           "--fetch",
                                           "127.0.0.1",
                                           std::to_string(server.dovecot.Port()),
                                           server.dovecot.User(),
                                           server.dovecot.Password(),
                                           "1"};
    long hwm = 0;
    for (auto _ : state) {
        std::string out;
        if (!Run(args, out)) {
            state.SkipWithError(("fetch failed: " + out).c_str());
            break;
        }
        const size_t at = out.find("vmhwm_kb=");
        if (at != std::string::npos)
            hwm = std::max(hwm, std::strtol(out.c_str() + at + 9, nullptr, 10));
    }
    state.counters["peak_rss_MB"] = static_cast<double>(hwm) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_VarnokRetr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MpopDownload(benchmark::State& state) {
    TServer& server = Server();
    const std::string dir =
        std::filesystem::temp_directory_path() / ("varnok-mpop-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string conf = dir + "/mpoprc";
    {
        std::ofstream c(conf);
        c << "defaults\ntls off\nauth user\nkeep on\nonly_new off\nreceived_header off\n"
          << "account bench\nhost 127.0.0.1\nport " << server.dovecot.Port() << "\nuser "
          << server.dovecot.User() << "\npassword " << server.dovecot.Password() << "\nuidls_file " << dir
          << "/uidls\ndelivery mbox " << dir << "/mbox\n";
    }
    std::filesystem::permissions(conf,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (auto _ : state) {
        std::string out;
        if (!Run({"mpop", "--quiet", "-C", conf, "bench"}, out)) {
            state.SkipWithError("mpop failed (is it installed? apt-get install mpop)");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove(dir + "/mbox");
        std::filesystem::remove(dir + "/uidls");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_MpopDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--fetch") == 0)
        return Fetch(argv + 2);
    const bool tls = argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--serve-tls") == 0;
    if (tls || (argc >= 2 && argc <= 4 && std::strcmp(argv[1], "--serve") == 0)) {
        // After --serve-tls come the certificate and key.
        char** rest = argv + (tls ? 4 : 2);
        const int restCount = argc - (tls ? 4 : 2);
        const std::string mailbox = restCount >= 1 ? rest[0] : "big";
        if (mailbox != "big" && mailbox != "small") {
            std::cerr << "mailbox is big or small, not " << mailbox << '\n';
            return 2;
        }
        TServer server(mailbox == "small", restCount == 2 ? rest[1] : "", tls ? argv[2] : "",
                       tls ? argv[3] : "");
        std::cout << server.dovecot.Port() << ' ' << server.dovecot.User() << ' '
                  << server.dovecot.Password();
        if (tls)
            std::cout << ' ' << server.dovecot.TlsPort();
        std::cout << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
