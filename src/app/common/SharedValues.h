// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Values the two windows share for the whole run. Texts are Windows-1251.

#include <string>

namespace varnok {

// Folder of the executable, without a trailing "/" (the root keeps its "/").
extern std::string ProgramDir;
// The working folder (WorkingFolder: ProgramDir when the program may write
// there, else the user's data folder) + "/mail_" + the start-time text: every
// stored message goes below it, and the first one makes it.
extern std::string MailDir;
// The working folder + "/Ini_Dir": the server and user lists.
extern std::string IniDir;
// The application's help file; relative to the current folder until help is
// first asked for.
extern std::string HelpFile;
// Raw Content-Transfer-Encoding value of the message being stored.
extern std::string BodyTransferEncoding;

} // namespace varnok
