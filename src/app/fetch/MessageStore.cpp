// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/MessageStore.h"

#include "app/common/SharedValues.h"
#include "app/fetch/StoreNames.h"
#include "app/listing/HeaderValue.h"
#include "decode/BodyTextStream.h"
#include "decode/CharsetToWin.h"
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/LineSplitter.h"
#include "platform/StrUtils.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/WorkFolder.h"

#include <cerrno>
#include <utility>

namespace varnok {

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// A name below the mail folder as the file system takes it.
std::string FsPath(const std::string& relative) {
    return Cp1251ToUtf8(MailDir + "/" + relative);
}

bool HasExtension(const std::string& name) {
    return name.find('.') != std::string::npos;
}

} // namespace

std::string MessageFolderBaseName(const TIdMessage& message) {
    const TIdHeaderList& headers = message.Headers();
    std::string name = "_OT_";
    name.append(DecodeAddressList(HeaderValue(headers, "From")))
        .append("_O_")
        .append(DecodeMimeWord(HeaderValue(headers, "Subject")))
        .append("_DATE_")
        .append(HeaderValue(headers, "Date"));
    return name;
}

TMessageStore::~TMessageStore() {
    DiscardWorkFolder();
}

void TMessageStore::DiscardWorkFolder() noexcept {
    if (!workFolder_)
        return;
    workFolder_ = false;
    (void)SetCurrentDir(Cp1251ToUtf8(MailDir));
    (void)RemoveTree(FsPath(folder_));
}

void TMessageStore::MakeFolder(const std::string& baseName) {
    baseName_ = baseName;
    folder_ = Utf8ToCp1251(CreateWorkFolder(Cp1251ToUtf8(MailDir)));
    workFolder_ = true;
    if (!SetCurrentDir(FsPath(folder_)))
        throw EInOutError(FsPath(folder_) + ": " + SystemErrorText(errno));
}

bool TMessageStore::Finish() {
    if (!shortfall_.empty()) {
        DiscardWorkFolder();
        return false;
    }
    Publish();
    workFolder_ = false;
    return true;
}

bool TMessageStore::RenameTo(const std::string& name) {
    if (!RenameFolderNoReplace(FsPath(folder_), FsPath(name)))
        return false;
    folder_ = name;
    return true;
}

void TMessageStore::Publish() {
    auto taken = [](const std::string& n) { return EntryExists(FsPath(n)); };
    std::string name = MakeDirName(baseName_);
    if (!UnsafeFolderName(name)) {
        // The rename that never replaces is the look at each candidate name:
        // one step a message, and no other run can take the name in between.
        int candidate = 0;
        bool placed = false;
        bool refused = false;
        const TCollisionName picked = PickCollisionName(name, MaxCollisionNumbers, [&](const std::string& n) {
            if (candidate++ > MaxAcceptedFolderNumbers)
                return DirectoryExists(FsPath(n));
            if (RenameTo(n)) {
                placed = true;
                return false;
            }
            if (errno == EEXIST && DirectoryExists(FsPath(n)))
                return true;
            // A file of the name, or a name the file system refuses.
            refused = true;
            return false;
        });
        if (placed)
            return;
        if (!refused) {
            const std::string text = Cp("Много писем с одинаковым адресом: ") + picked.Name;
            dialogs_.ShowMessage(text);
            throw TCommandEnded{text};
        }
        name = picked.Name;
    }
    dialogs_.ShowMessage(Cp("Не могу создать папку DirNam= ") + name);
    // A fallback folder used before stays as it is: this message gets a
    // collision name beside it.
    std::string fallback = "Director_" + IntToStr(static_cast<int64_t>(number_) * 10);
    if (taken(fallback))
        fallback = PickCollisionName(fallback, MaxCollisionNumbers, taken).Name;
    dialogs_.ShowMessage(Cp("Создаю рабочую папку: ") + fallback);
    if (!RenameTo(fallback))
        throw EInOutError(FsPath(fallback) + ": " + SystemErrorText(errno));
}

// The message as received, first of the folder's files, so that it has
// its own name there: an attachment of that name gets a collision name.
void TMessageStore::SaveOriginal(TOriginalCopy& original) {
    const std::string name = TOriginalCopy::FileName;
    if (!original.MoveTo(FsPath(folder_ + "/" + name))) {
        NotWritten(MailDir + "/" + folder_ + "/" + name);
        return;
    }
    files_.push_back(name);
}

// The text files take their names only when written whole
// (TFileReplacement): a disk that fills up half way leaves no piece of
// one that would pass for the message's text.
void TMessageStore::SaveHeaders() {
    TFileReplacement file(FsPath(folder_ + "/Headers.txt"));
    message_.WriteToStream(file.Stream(), true);
    file.Commit();
    files_.emplace_back("Headers.txt");
}

// A message without parts: its body decoded by its transfer encoding
// and charset, one line per line.
void TMessageStore::SaveBody(const std::string& charset, const std::string& transferEncoding) {
    const std::string name = IsHtmlContentType(message_.ContentType()) ? "Body.htm" : "Body.txt";
    if (!message_.BodyFileName().empty()) {
        SaveLargeBody(charset, transferEncoding, name);
    } else {
        TStringList lines;
        lines.SetText(DecodeBodyText(transferEncoding, charset, message_.Body().Text()));
        TFileReplacement file(FsPath(folder_ + "/" + name));
        file.Stream().Write(lines.Text());
        file.Commit();
    }
    files_.push_back(name);
}

// The same for a body that reception kept in a file, piece by piece. A
// quoted-printable body is read once first for an escape that is no
// number, which fails the message before the file is made.
void TMessageStore::SaveLargeBody(const std::string& charset, const std::string& transferEncoding,
                                  const std::string& name) {
    auto decodeFile = [this, &charset, &transferEncoding](const TBodyTextDecoder::TOutput& output) {
        TBodyTextDecoder decoder(transferEncoding, charset, output);
        ForEachFilePiece(message_.BodyFileName(), [&](std::string_view piece) {
            decoder.Write(piece);
            return true;
        });
        decoder.Finish();
    };
    if (TBodyTextDecoder(transferEncoding, charset, {}).MayFail())
        decodeFile([](std::string_view) {});

    TFileReplacement file(FsPath(folder_ + "/" + name));
    TLineSplitter lines([&](std::string_view piece, bool lineEnd) {
        file.Stream().Write(piece);
        if (lineEnd)
            file.Stream().Write("\r\n");
    });
    decodeFile([&](std::string_view text) { lines.Write(text); });
    lines.Finish();
    file.Commit();
}

void TMessageStore::SaveParts() {
    TIdMessageParts& parts = message_.MessageParts();
    for (int i = 0; i < parts.Count(); ++i) {
        const int partNumber = i + 1;
        if (auto* attachment = dynamic_cast<TIdAttachment*>(&parts[i]))
            SaveAttachment(*attachment);
        else if (auto* text = dynamic_cast<TIdText*>(&parts[i]))
            SaveText(*text, partNumber);
    }
}

// The attachment's temporary file becomes the stored file (moved when it
// can be, else copied); either way a file already there is never replaced.
void TMessageStore::SaveAttachment(TIdAttachment& attachment) {
    std::string name = AttachmentBaseName(attachment.FileName());
    const std::string fullPath = MailDir + "/" + folder_ + "/" + name;
    if (UnsafeFileName(name)) {
        NotWritten(fullPath);
        return;
    }
    if (!FileExists(FsPath(folder_ + "/" + name))) {
        try {
            attachment.MoveToFile(FsPath(folder_ + "/" + name));
        } catch (const std::exception&) {
            NotWritten(fullPath);
            if (HasExtension(name))
                return;
        }
    } else {
        // Every candidate is tried; when the last is taken too, storing
        // refuses it and the command ends.
        name = PickCollisionName(name, MaxCollisionNumbers, [this](const std::string& n) {
                   return FileExists(FsPath(folder_ + "/" + n));
               }).Name;
        attachment.MoveToFile(FsPath(folder_ + "/" + name));
    }
    if (!HasExtension(name))
        name = AddPictureExtension(name);
    files_.push_back(name);
}

// The type test and the rename that never replaces; the name the file
// has afterwards.
std::string TMessageStore::AddPictureExtension(const std::string& name) {
    const std::string path = FsPath(folder_ + "/" + name);
    std::string extended = name + PictureExtension(ReadFileHead(path, PictureSniffBytes));
    if (RenameNoReplace(path, FsPath(folder_ + "/" + extended)))
        return extended;
    dialogs_.ShowMessage("ERR= " + IntToStr(errno) + Cp(" - Ошибка переименования прикрепленного файла"));
    return name;
}

void TMessageStore::SaveText(const TIdText& text, int partNumber) {
    if (text.IsBlank())
        return;
    const std::string name = "Text" +
                             IntToStr(static_cast<int64_t>(number_) * 1000 + int64_t{partNumber} * 10) +
                             (IsHtmlContentType(text.ContentType()) ? ".htm" : ".txt");
    // From memory or, for a text too large for it, from its file. A
    // plain text is read by its own charset into the program's
    // Windows-1251, as a body is; HTML names its charset in its markup
    // and stays as it came.
    TFileReplacement file(FsPath(folder_ + "/" + name));
    const std::string contentType = TextContentType(text);
    if (IsHtmlContentType(contentType)) {
        text.WriteText(file.Stream());
    } else {
        TCharsetStream converted(GetCharset(contentType), file.Stream());
        text.WriteText(converted);
        converted.Finish();
    }
    file.Commit();
    files_.push_back(name);
}

// A part's own Content-Type; the body of a single-part base64 or
// quoted-printable message, a part without headers, has the message's.
std::string TMessageStore::TextContentType(const TIdText& text) const {
    std::string contentType = text.ContentType();
    if (contentType.empty() && UpperCase(message_.ContentType()).find("MULTIPART") == std::string::npos)
        contentType = message_.ContentType();
    return contentType;
}

void TMessageStore::NotWritten(const std::string& fullPath) {
    const std::string text = Cp("НЕ записал файл ") + fullPath;
    dialogs_.ShowMessage(text);
    if (shortfall_.empty())
        shortfall_ = text;
}

} // namespace varnok
