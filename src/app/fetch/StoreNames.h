// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How a fetched message's folder and files are named inside the mail folder.
// Names are Windows-1251 text; the callers hand the file system their UTF-8
// form.

#include <functional>
#include <string>
#include <string_view>

namespace varnok {

// A control character on disk: listing the folder in a terminal would run
// the sender's escape sequences. The bytes 0x01..0x1F and 0x7F, and 0x98,
// which Windows-1251 leaves undefined (it stands for a control character).
// NUL is no character of a name at all and is refused on its own.
[[nodiscard]] bool IsControlByte(char c);

// Double quote, apostrophe, colon, less-than, greater-than and every control
// byte become "~", one for one; nothing else changes.
[[nodiscard]] std::string MakeDirName(std::string_view text);

// A folder name that could lead outside the mail folder or be cut short by
// the file system: it holds "/", "\" or a NUL byte. Such a name is refused
// as one the file system refuses.
[[nodiscard]] bool UnsafeFolderName(std::string_view name);
// An attachment name that cannot be written as a file of its own in the
// message folder: empty, ".", "..", or holding "/" or a NUL byte.
[[nodiscard]] bool UnsafeFileName(std::string_view name);

// Numbers appended to a name while `taken` says the current candidate is in
// use: name, name0, name01, name012, ... (each number appended to the name as
// it has become), at most `maxNumbers` of them.
struct TCollisionName {
    std::string Name;
    int NumbersAppended = 0;
};
[[nodiscard]] TCollisionName PickCollisionName(std::string name, int maxNumbers,
                                               const std::function<bool(const std::string&)>& taken);

// Candidates a folder name may go through, and how many appended numbers a
// folder name may carry and still be used.
inline constexpr int MaxCollisionNumbers = 250;
inline constexpr int MaxAcceptedFolderNumbers = 248;

// The message folder's name among the folders that `exists`: accepted when
// a free candidate was found with at most MaxAcceptedFolderNumbers numbers
// appended; otherwise Name is the last candidate tried.
struct TFolderChoice {
    std::string Name;
    bool Accepted = false;
};
[[nodiscard]] TFolderChoice PickFolderName(std::string name,
                                           const std::function<bool(const std::string&)>& exists);

// The attachment's name in the message folder before collisions: its file
// name with the characters unfit for file names (ReplaceBadChars) and the
// control bytes replaced by "_", or "attachment" when it came without one.
[[nodiscard]] std::string AttachmentBaseName(std::string_view fileName);

// The extension given to an attachment without one, from up to its first five
// bytes: ".GIF", ".BMP", ".JPG" or ".dat".
inline constexpr size_t PictureSniffBytes = 5;
[[nodiscard]] std::string PictureExtension(std::string_view firstBytes);

// True when a content type names HTML ("HTM" in any letter case).
[[nodiscard]] bool IsHtmlContentType(std::string_view contentType);

} // namespace varnok
