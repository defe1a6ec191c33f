// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A private D-Bus session bus, and on it GNOME Keyring's Secret Service with
// an unlocked keyring, for the tests of kept passwords. The daemons' home,
// runtime, data and configuration folders are a fresh folder under /tmp, the
// bus activates nothing (no service files), so nothing of the user's session
// or keyring is touched. Both daemons run in one process group of their own
// and end with it, with this object, or with the test program however it
// ends. Start() raises std::runtime_error with the reason (a program
// missing, a daemon failing) so a test fails, never skips.
//
//   TPrivateSecretService session;
//   session.Start(true);
//   setenv("DBUS_SESSION_BUS_ADDRESS", session.Address().c_str(), 1);

#include <string>
#include <sys/types.h>
#include <vector>

namespace varnok {

class TPrivateSecretService {
  public:
    TPrivateSecretService();
    // Stops the daemons and removes the folder.
    ~TPrivateSecretService();
    TPrivateSecretService(const TPrivateSecretService&) = delete;
    TPrivateSecretService& operator=(const TPrivateSecretService&) = delete;

    // Starts the bus; with `keyring` also gnome-keyring-daemon's secrets
    // component, its login keyring unlocked with a password of this object,
    // and waits until it answers on the bus as org.freedesktop.secrets.
    void Start(bool keyring);
    // Ends the process group and waits for both daemons.
    void Stop();
    // Stops the keyring daemon where it is (SIGSTOP), so that the Secret
    // Service never answers, or lets it go on (SIGCONT).
    void PauseKeyring(bool paused);

    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return address_; }
    // The folder the daemons keep everything in (the keyring's files too).
    const std::string& Folder() const { return dir_; }
    // What the daemons wrote, for failure messages.
    std::string Log() const;

    struct TRun {
        int ExitCode = -1; // -1: killed by a signal or not run
        std::string Output;
    };
    // Runs a program (found in PATH) with the daemons' environment, the bus
    // included, and `input` on its standard input; waits 20 s at most.
    TRun Run(const std::vector<std::string>& argv, const std::string& input = {}) const;

  private:
    // The daemons' environment: the folder's home and XDG folders, PATH,
    // and the bus once it runs.
    std::vector<std::string> Environment() const;
    void StartBus();
    void StartKeyring();
    [[nodiscard]] bool SecretsOnBus() const;

    std::string dir_;
    std::string address_;
    pid_t group_ = -1;
    pid_t busPid_ = -1;
    pid_t keyringPid_ = -1;
};

} // namespace varnok
