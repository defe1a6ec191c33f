// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/common/SharedValues.h"

namespace varnok {

std::string ProgramDir;
std::string MailDir;
std::string IniDir;
std::string HelpFile = "./VARNOK.HLP";
std::string BodyTransferEncoding;

} // namespace varnok
