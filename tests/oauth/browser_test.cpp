// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Opening the browser: how $BROWSER is read, the address handed over as one
// argument whatever it holds (no shell in between), the next command tried
// when one cannot start, and the message when none can.

#include "oauth/Browser.h"
#include "oauth/OAuthErrors.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varnok {
namespace {

using TCommands = std::vector<std::vector<std::string>>;

TEST(BrowserTest, BrowserVariableIsAListOfCommands) {
    const std::string url = "https://id.example/auth?a=1&b=2";
    const struct {
        const char* variable;
        TCommands commands;
    } cases[] = {
        {nullptr, {{"xdg-open", url}}},
        {"", {{"xdg-open", url}}},
        {" : :", {{"xdg-open", url}}},
        {"firefox", {{"firefox", url}}},
        {"firefox --new-window:w3m", {{"firefox", "--new-window", url}, {"w3m", url}}},
        {"  chromium\t%s --incognito  ", {{"chromium", url, "--incognito"}}},
        {"%s", {{"%s", url}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserCommands(c.variable, url), c.commands) << (c.variable ? c.variable : "(unset)");
}

TEST(BrowserTest, AddressIsOneArgumentAndTheNextCommandIsTried) {
    TTempFolder folder;
    const std::string source = folder.Path() + "/page";
    std::filesystem::create_directory(source);
    // cp -r <folder> <address>: the copy lands at a path spelt exactly as the
    // address, blanks and shell characters included.
    const std::string url = folder.Path() + "/a b;$(touch pwned)&c=`x`'\"";
    TScopedEnvironment browser("BROWSER", "varnok-no-such-browser --new:cp -r " + source + " %s");
    OpenBrowser(url);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_directory(url); }));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/pwned"));
}

TEST(BrowserTest, NoBrowserThatStartsIsAClearMessage) {
    TScopedEnvironment browser("BROWSER", "varnok-no-such-browser:/nonexistent/browser");
    try {
        OpenBrowser("https://id.example/auth");
        FAIL() << "no error";
    } catch (const EOAuthError& e) {
        const std::string& text = e.Message();
        EXPECT_EQ(text.rfind("Не удалось открыть браузер (varnok-no-such-browser: ", 0), 0u) << text;
        EXPECT_NE(text.find("; /nonexistent/browser: "), std::string::npos) << text;
        EXPECT_NE(text.find("). Откройте адрес входа вручную."), std::string::npos) << text;
    }
}

} // namespace
} // namespace varnok
