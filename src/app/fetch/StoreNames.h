// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How a fetched message's folder and files are named inside the mail folder.
// Names are Windows-1251 text, whose UTF-8 form the callers hand the file
// system; or, for texts stored in UTF-8, UTF-8 text with every character the
// sender wrote. The rules work on characters: a multi-byte character is
// never changed or cut by them.

#include "decode/TextTarget.h"
#include "message/MessageParts.h"

#include <functional>
#include <string>
#include <string_view>

namespace varnok {

// A control character on disk: listing the folder in a terminal would run
// the sender's escape sequences. The bytes 0x01..0x1F and 0x7F, and 0x98,
// which Windows-1251 leaves undefined (it stands for a control character).
// NUL is no character of a name at all and is refused on its own.
[[nodiscard]] bool IsControlByte(char c);

// A control character of a UTF-8 name: U+0001..U+001F, U+007F and the C1
// controls U+0080..U+009F (U+0098 among them, as 0x98 above).
[[nodiscard]] bool IsControlCharacter(char32_t c);

// Double quote, apostrophe, colon, less-than, greater-than and every control
// character become "~", one for one; nothing else changes. `text` is in the
// target's encoding.
[[nodiscard]] std::string MakeDirName(std::string_view text, TTextTarget target = TTextTarget::Cp1251);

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
[[nodiscard]] std::string AttachmentBaseName(std::string_view fileName,
                                             TTextTarget target = TTextTarget::Cp1251);

// The attachment's file name in the target's encoding: FileName as
// reception read it, or, into UTF-8, the same parameter (the disposition's
// filename, else the Content-Type's name) read again with every character
// kept; a name that came from elsewhere (uuencode) as Windows-1251.
[[nodiscard]] std::string AttachmentFileName(const TIdAttachment& attachment, TTextTarget target);

// The extension given to an attachment without one, from up to its first five
// bytes: ".GIF", ".BMP", ".JPG" or ".dat".
inline constexpr size_t PictureSniffBytes = 5;
[[nodiscard]] std::string PictureExtension(std::string_view firstBytes);

// True when a content type names HTML ("HTM" in any letter case).
[[nodiscard]] bool IsHtmlContentType(std::string_view contentType);

} // namespace varnok
