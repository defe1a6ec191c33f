// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The connection dialog's boxes as a test types them: a scripted server on
// the loopback with user "me" and password "secret" unless a test says
// otherwise; the port is the test's server's.

#include "app/connect/ConnectionCommands.h"

#include <string>

namespace varnok {

class TTypedFields : public TConnectionFields {
  public:
    std::string Host = "127.0.0.1";
    std::string Port;
    std::string User = "me";
    std::string Password = "secret";

    std::string HostText() const override { return Host; }
    std::string PortText() const override { return Port; }
    std::string UserText() const override { return User; }
    std::string PasswordText() const override { return Password; }
};

} // namespace varnok
