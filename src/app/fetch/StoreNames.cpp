// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/StoreNames.h"

#include "app/common/ReplaceBadChars.h"
#include "decode/MimeParameters.h"
#include "platform/Cp1251.h"
#include "platform/StrUtils.h"
#include "platform/Utf8.h"

#include <optional>

namespace varnok {

bool IsControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x01 && b <= 0x1F) || b == 0x7F || b == 0x98;
}

bool IsControlCharacter(char32_t c) {
    return (c >= 0x01 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

namespace {

// Each control character of a UTF-8 name (and each byte that is no UTF-8)
// becomes one `replacement`.
std::string ReplaceUtf8Controls(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    // Each step copies or replaces one whole sequence, so a multi-byte character is never split:
    // "a\x01b" becomes "a~b", and a two-byte Cyrillic letter is copied as its two bytes.
    while (!text.empty()) {
        const TUtf8Sequence s = ReadUtf8Sequence(text);
        if (s.Kind != TUtf8Sequence::TKind::Character || IsControlCharacter(s.CodePoint))
            out += replacement;
        else
            out.append(text.substr(0, s.Length));
        text.remove_prefix(s.Length);
    }
    return out;
}

} // namespace

std::string MakeDirName(std::string_view text, TTextTarget target) {
    // In UTF-8 the controls are replaced by character first; the byte loop below then only matches
    // ASCII punctuation, which never occurs inside a multi-byte UTF-8 sequence, so it cannot
    // damage a character.
    std::string name = target == TTextTarget::Utf8 ? ReplaceUtf8Controls(text, '~') : std::string(text);
    for (char& c : name)
        if (c == '"' || c == '\'' || c == ':' || c == '<' || c == '>' ||
            (target == TTextTarget::Cp1251 && IsControlByte(c)))
            c = '~';
    return name;
}

bool UnsafeFolderName(std::string_view name) {
    // The explicit length 3 keeps the NUL byte in the set; built from the plain literal, the view
    // would end at the NUL and miss it.
    return name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

bool UnsafeFileName(std::string_view name) {
    // Length 2 for the same reason. A backslash is allowed here, unlike in folder names.
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
}

TCollisionName PickCollisionName(std::string name, int maxNumbers,
                                 const std::function<bool(const std::string&)>& taken) {
    TCollisionName result{std::move(name), 0};
    // The count is tested before `taken`, so the last candidate is never checked. With "A" and
    // "A0" taken: "A" becomes "A0" (1 number), then "A01" (2), which is free, giving {"A01", 2}.
    // After maxNumbers appends the name may still be in use.
    while (result.NumbersAppended < maxNumbers && taken(result.Name)) {
        result.Name += IntToStr(result.NumbersAppended);
        ++result.NumbersAppended;
    }
    return result;
}

TFolderChoice PickFolderName(std::string name, const std::function<bool(const std::string&)>& exists) {
    TCollisionName picked = PickCollisionName(std::move(name), MaxCollisionNumbers, exists);
    // With 249 or 250 numbers appended the name is not accepted; with 250 it was never looked at.
    return {std::move(picked.Name), picked.NumbersAppended <= MaxAcceptedFolderNumbers};
}

std::string AttachmentBaseName(std::string_view fileName, TTextTarget target) {
    // Without a name the attachment would be written over the folder itself.
    if (fileName.empty())
        return "attachment";
    // UTF-8 controls go first, per character, and ReplaceBadChars then sees no control sequences;
    // in Windows-1251 the order does not matter, since both work per byte.
    if (target == TTextTarget::Utf8)
        return ReplaceBadChars(ReplaceUtf8Controls(fileName, '_'), '_');
    std::string name = ReplaceBadChars(fileName, '_');
    for (char& c : name)
        if (IsControlByte(c))
            c = '_';
    return name;
}

std::string AttachmentFileName(const TIdAttachment& attachment, TTextTarget target) {
    if (target == TTextTarget::Cp1251)
        return attachment.FileName();
    // The parameters reception named the attachment by, in its order.
    std::optional<std::string> name = MimeParameterText(attachment.ContentDisposition(), "filename", target);
    // An empty filename parameter counts as none and falls through to the Content-Type's name.
    if (!name || name->empty())
        name = MimeParameterText(attachment.ContentType(), "name", target);
    if (name && !name->empty())
        return *name;
    return Cp1251ToUtf8(attachment.FileName());
}

std::string PictureExtension(std::string_view firstBytes) {
    // Only the first five bytes are looked at, upper-cased, so "gif89" also gives ".GIF". GIF is
    // tested before BM, and "BM" matches anywhere in those bytes.
    const std::string bytes = UpperCase(firstBytes.substr(0, PictureSniffBytes));
    if (bytes.find("GIF") != std::string::npos)
        return ".GIF";
    if (bytes.find("BM") != std::string::npos)
        return ".BMP";
    // This match uses the bytes as they came, not the upper-cased copy.
    if (firstBytes.substr(0, PictureSniffBytes).find("\xFF\xD8\xFF\xE0") != std::string_view::npos)
        return ".JPG";
    return ".dat";
}

bool IsHtmlContentType(std::string_view contentType) {
    // A plain substring search, so "text/html" matches, and so does "HTM" anywhere in the value,
    // parameters included.
    return UpperCase(contentType).find("HTM") != std::string::npos;
}

} // namespace varnok
