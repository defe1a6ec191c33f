// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Helpers for the fetch tests: a mailbox window with ticks and highlights set
// by the test, messages built from parts, the files a fetch wrote, and the
// scripted session the fetch runs in.

#include "app/fetch/FetchCommand.h"
#include "platform/Cp1251.h"
#include "reception/ReceptionTestSupport.h"
#include "support/ScriptedPop3Session.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace varnok {

class TFakeFetchWindow : public TFetchWindow {
  public:
    std::vector<bool> Ticked;
    std::vector<bool> Highlighted;
    bool SaveHeaders = false;
    bool SaveOriginal = false;
    bool SaveUtf8 = false;
    std::string Caption = "Получить выбранные письма"; // UTF-8
    int Closed = 0;
    std::map<int, int> Images; // row -> image index
    // The sizes the listing found, by row; a row beyond them has none (-1).
    std::vector<int64_t> Sizes;
    // Runs when a row gets its icon: the user may act meanwhile.
    std::function<void(int row)> OnImage;

    // "x" ticks (or highlights) a row, any other character leaves it.
    void SetRows(const std::string& ticks, const std::string& highlights) {
        Ticked.assign(ticks.size(), false);
        Highlighted.assign(ticks.size(), false);
        for (size_t i = 0; i < ticks.size(); ++i) {
            Ticked[i] = ticks[i] == 'x';
            Highlighted[i] = i < highlights.size() && highlights[i] == 'x';
        }
    }

    int MessageRowCount() const override { return static_cast<int>(Ticked.size()); }
    bool RowTicked(int row) const override { return Ticked.at(static_cast<size_t>(row)); }
    bool RowHighlighted(int row) const override { return Highlighted.at(static_cast<size_t>(row)); }
    void SetMessageImage(int row, int imageIndex) override {
        Images[row] = imageIndex;
        if (OnImage)
            OnImage(row);
    }
    bool SaveHeadersTicked() const override { return SaveHeaders; }
    bool SaveOriginalTicked() const override { return SaveOriginal; }
    bool SaveUtf8Ticked() const override { return SaveUtf8; }
    int64_t MessageSize(int row) const override {
        return static_cast<size_t>(row) < Sizes.size() ? Sizes[static_cast<size_t>(row)] : -1;
    }
    void SetFetchCaption(const std::string& caption) override { Caption = Cp1251ToUtf8(caption); }
    void CloseConnectionDialog() override { ++Closed; }
    void AddFetchLine(const std::string& line) override { MemoLines.push_back(Cp1251ToUtf8(line)); }

    std::vector<std::string> MemoLines; // UTF-8
};

// One part of a multipart message: its header lines and its body, both with
// CR LF line ends (every line of the body is the part's own).
struct TTestPart {
    std::string Headers;
    std::string Body;
};

inline TTestPart TextPart(const std::string& contentType, const std::string& text) {
    return {"Content-Type: " + contentType + "\r\n", text};
}

// A base64 attachment; an empty name gives one without a file name.
inline TTestPart AttachmentPart(const std::string& name, const std::string& bytes) {
    const std::string disposition = name.empty() ? "attachment" : "attachment; filename=\"" + name + "\"";
    return {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: " +
                disposition + "\r\n",
            test::Base64Lines(bytes)};
}

inline std::string MultipartMessage(const std::string& headerLines, const std::vector<TTestPart>& parts) {
    std::string m = headerLines +
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n"
                    "Preamble.\r\n";
    for (const TTestPart& part : parts)
        m += "--b-1\r\n" + part.Headers + "\r\n" + part.Body;
    return m + "--b-1--\r\n";
}

// Every file and folder below `root`, as paths relative to it, sorted.
inline std::vector<std::string> TreeOf(const std::string& root) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
        entries.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace varnok
