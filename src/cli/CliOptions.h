#pragma once
// The command line of varnok-cli. Texts are as given (UTF-8).

#include <string>
#include <vector>

namespace varnok {

struct TCliOptions {
    // The command word ("list" or "fetch"); empty when only --help was asked for.
    std::string Command;
    std::string Host;
    // Kept as text: the connect command reads it as the window's port box.
    std::string Port = "110";
    std::string User;
    bool Verbose = false;
    // fetch: the mail folder, the messages to store and to delete (as
    // written: "all" or numbers and ranges), and whether to save headers.
    std::string MailDir;
    std::string FetchList = "all";
    std::string DeleteList;
    bool SaveHeaders = false;
    bool Help = false;
};

// Reads the arguments after the program name. Raises std::invalid_argument
// with a message for the user on an unknown command or option, a missing
// value, or (unless --help is given) a missing host or user, or for fetch a
// missing --mail-dir; options of fetch given to list are refused too.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// The --help text.
std::string CliHelpText();

} // namespace varnok
