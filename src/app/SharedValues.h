#pragma once
// Values the two windows share for the whole run. Texts are Windows-1251.

#include <cstdint>
#include <string>

namespace varnok {

// Folder of the executable, without a trailing "/" (the root keeps its "/").
extern std::string ProgramDir;
// ProgramDir + "/mail_" + the start-time text: every stored message goes below it.
extern std::string MailDir;
// ProgramDir + "/Ini_Dir": the server and user lists.
extern std::string IniDir;
// Number of messages at the last successful count; kept when a later count fails.
extern int32_t MessageCount;
// The application's help file; relative to the current folder until help is
// first asked for.
extern std::string HelpFile;
// Raw Content-Transfer-Encoding value of the message being stored.
extern std::string BodyTransferEncoding;

} // namespace varnok
