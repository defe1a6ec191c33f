// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Opening the sign-in's address in the user's browser, never through a
// shell: the address is one argument of the program started.
//
// $BROWSER, when set and not empty, is a list of commands separated by ":"
// (the convention of sensible-browser and Python's webbrowser), tried in
// order until one starts; a command is a program (looked up in PATH) and
// its arguments separated by blanks, and the address replaces an argument
// "%s" or, without one, follows the last. Otherwise xdg-open opens it with
// the desktop's default browser.
//
// The browser runs on its own: the program does not wait for it (a thread
// collects it when it ends). Its standard input and output are /dev/null, so
// its chatter never mixes with varnok-cli's; its errors still reach standard
// error.

#include <string>
#include <vector>

namespace varnok {

// The argument lists OpenBrowser tries for `url`, in order, for the given
// value of $BROWSER (nullptr: unset).
std::vector<std::vector<std::string>> BrowserCommands(const char* browserVariable, const std::string& url);

// Starts the first of BrowserCommands(getenv("BROWSER"), url) that can be
// started. Raises EOAuthError naming the programs tried when none could; the
// caller then shows the address for the user to open.
void OpenBrowser(const std::string& url);

} // namespace varnok
