// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/StoreNames.h"

#include "app/common/ReplaceBadChars.h"
#include "platform/StrUtils.h"

namespace varnok {

bool IsControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x01 && b <= 0x1F) || b == 0x7F || b == 0x98;
}

std::string MakeDirName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (c == '"' || c == '\'' || c == ':' || c == '<' || c == '>' || IsControlByte(c))
            c = '~';
    return name;
}

bool UnsafeFolderName(std::string_view name) {
    return name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

bool UnsafeFileName(std::string_view name) {
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
}

TCollisionName PickCollisionName(std::string name, int maxNumbers,
                                 const std::function<bool(const std::string&)>& taken) {
    TCollisionName result{std::move(name), 0};
    while (result.NumbersAppended < maxNumbers && taken(result.Name)) {
        result.Name += IntToStr(result.NumbersAppended);
        ++result.NumbersAppended;
    }
    return result;
}

TFolderChoice PickFolderName(std::string name, const std::function<bool(const std::string&)>& exists) {
    TCollisionName picked = PickCollisionName(std::move(name), MaxCollisionNumbers, exists);
    return {std::move(picked.Name), picked.NumbersAppended <= MaxAcceptedFolderNumbers};
}

std::string AttachmentBaseName(std::string_view fileName) {
    // Without a name the attachment would be written over the folder itself.
    if (fileName.empty())
        return "attachment";
    std::string name = ReplaceBadChars(fileName, '_');
    for (char& c : name)
        if (IsControlByte(c))
            c = '_';
    return name;
}

std::string PictureExtension(std::string_view firstBytes) {
    const std::string bytes = UpperCase(firstBytes.substr(0, PictureSniffBytes));
    if (bytes.find("GIF") != std::string::npos)
        return ".GIF";
    if (bytes.find("BM") != std::string::npos)
        return ".BMP";
    if (firstBytes.substr(0, PictureSniffBytes).find("\xFF\xD8\xFF\xE0") != std::string_view::npos)
        return ".JPG";
    return ".dat";
}

bool IsHtmlContentType(std::string_view contentType) {
    return UpperCase(contentType).find("HTM") != std::string::npos;
}

} // namespace varnok
