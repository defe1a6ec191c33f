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
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

bool HasExtension(const std::string& name) {
    return name.find('.') != std::string::npos;
}

} // namespace

std::string MessageFolderBaseName(const TIdMessage& message, TTextTarget target) {
    const TIdHeaderList& headers = message.Headers();
    std::string name = "_OT_";
    name.append(DecodeAddressList(HeaderValue(headers, "From"), target))
        .append("_O_")
        .append(DecodeMimeWord(HeaderValue(headers, "Subject"), target))
        .append("_DATE_")
        .append(Cp1251InTarget(HeaderValue(headers, "Date"), target));
    return name;
}

std::string TMessageStore::OnDisk(const std::string& name) const {
    return texts_ == TTextTarget::Utf8 ? name : Cp1251ToUtf8(name);
}

std::string TMessageStore::PathOnDisk(const std::string& relative) const {
    return Cp1251ToUtf8(MailDir) + "/" + OnDisk(relative);
}

std::string TMessageStore::FolderOnDisk() const {
    return OnDisk(folder_);
}

std::vector<std::string> TMessageStore::FilesOnDisk() const {
    std::vector<std::string> files;
    files.reserve(files_.size());
    for (const std::string& file : files_)
        files.push_back(OnDisk(file));
    return files;
}

std::string TMessageStore::Shown(const std::string& name) const {
    return texts_ == TTextTarget::Utf8 ? Utf8ToCp1251(name) : name;
}

std::string TMessageStore::FromDisk(const std::string& name) const {
    return texts_ == TTextTarget::Utf8 ? name : Utf8ToCp1251(name);
}

TMessageStore::~TMessageStore() {
    DiscardWorkFolder();
}

void TMessageStore::DiscardWorkFolder() noexcept {
    if (!workFolder_)
        return;
    workFolder_ = false;
    const std::string mailDir = Cp1251ToUtf8(MailDir);
    (void)SetCurrentDir(mailDir);
    (void)RemoveTree(PathOnDisk(folder_));
    // A mail folder made for this message goes with it while it holds
    // nothing else; the current folder is then the one it was made in.
    if (madeMailDir_ && ::rmdir(mailDir.c_str()) == 0)
        (void)SetCurrentDir(std::filesystem::path(mailDir).parent_path().string());
}

void TMessageStore::MakeFolder(const std::string& baseName) {
    baseName_ = baseName;
    // The run's mail folder is made with the first message stored into it:
    // a run that stores nothing leaves no empty one behind.
    const std::string mailDir = Cp1251ToUtf8(MailDir);
    if (!DirectoryExists(mailDir)) {
        if (CreateDir(mailDir)) {
            madeMailDir_ = true;
        } else {
            const int error = errno;
            if (!DirectoryExists(mailDir))
                throw EInOutError("Не могу создать папку \"" + mailDir + "\". " + SystemErrorText(error));
        }
    }
    folder_ = FromDisk(CreateWorkFolder(mailDir));
    workFolder_ = true;
    if (!SetCurrentDir(PathOnDisk(folder_)))
        throw EInOutError(PathOnDisk(folder_) + ": " + SystemErrorText(errno));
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
    if (!RenameFolderNoReplace(PathOnDisk(folder_), PathOnDisk(name)))
        return false;
    folder_ = name;
    return true;
}

void TMessageStore::Publish() {
    auto taken = [this](const std::string& n) { return EntryExists(PathOnDisk(n)); };
    std::string name = MakeDirName(baseName_, texts_);
    if (!UnsafeFolderName(name)) {
        // The rename that never replaces is the look at each candidate name:
        // one step a message, and no other run can take the name in between.
        int candidate = 0;
        bool placed = false;
        bool refused = false;
        const TCollisionName picked = PickCollisionName(name, MaxCollisionNumbers, [&](const std::string& n) {
            if (candidate++ > MaxAcceptedFolderNumbers)
                return DirectoryExists(PathOnDisk(n));
            if (RenameTo(n)) {
                placed = true;
                return false;
            }
            if (errno == EEXIST && DirectoryExists(PathOnDisk(n)))
                return true;
            // A file of the name, or a name the file system refuses.
            refused = true;
            return false;
        });
        if (placed)
            return;
        if (!refused) {
            const std::string text = Cp("Много писем с одинаковым адресом: ") + Shown(picked.Name);
            dialogs_.ShowMessage(text);
            throw TCommandEnded{text};
        }
        name = picked.Name;
    }
    dialogs_.ShowMessage(Cp("Не могу создать папку DirNam= ") + Shown(name));
    // A fallback folder used before stays as it is: this message gets a
    // collision name beside it.
    std::string fallback = "Director_" + IntToStr(static_cast<int64_t>(number_) * 10);
    if (taken(fallback))
        fallback = PickCollisionName(fallback, MaxCollisionNumbers, taken).Name;
    dialogs_.ShowMessage(Cp("Создаю рабочую папку: ") + fallback);
    if (!RenameTo(fallback))
        throw EInOutError(PathOnDisk(fallback) + ": " + SystemErrorText(errno));
}

// The message as received, first of the folder's files, so that it has
// its own name there: an attachment of that name gets a collision name.
void TMessageStore::SaveOriginal(TOriginalCopy& original) {
    const std::string name = TOriginalCopy::FileName;
    if (!original.MoveTo(PathOnDisk(folder_ + "/" + name))) {
        NotWritten(folder_ + "/" + name);
        return;
    }
    files_.push_back(name);
}

// The text files take their names only when written whole
// (TFileReplacement): a disk that fills up half way leaves no piece of
// one that would pass for the message's text.
void TMessageStore::SaveHeaders() {
    TFileReplacement file(PathOnDisk(folder_ + "/Headers.txt"));
    message_.WriteToStream(file.Stream(), true);
    file.Commit();
    files_.emplace_back("Headers.txt");
}

// A message without parts: its body decoded by its transfer encoding
// and charset, one line per line.
void TMessageStore::SaveBody(const std::string& charset, const std::string& transferEncoding) {
    const bool html = IsHtmlContentType(message_.ContentType());
    const std::string name = html ? "Body.htm" : "Body.txt";
    // Stored in UTF-8, HTML stays in the charset its markup names.
    const bool asItCame = html && texts_ == TTextTarget::Utf8;
    const std::string& textCharset = asItCame ? std::string() : charset;
    const TTextTarget target = asItCame ? TTextTarget::Cp1251 : texts_;
    if (!message_.BodyFileName().empty()) {
        SaveLargeBody(textCharset, transferEncoding, name, target);
    } else {
        TStringList lines;
        lines.SetText(DecodeBodyText(transferEncoding, textCharset, message_.Body().Text(), target));
        TFileReplacement file(PathOnDisk(folder_ + "/" + name));
        file.Stream().Write(lines.Text());
        file.Commit();
    }
    files_.push_back(name);
}

// The same for a body that reception kept in a file, piece by piece. A
// quoted-printable body is read once first for an escape that is no
// number, which fails the message before the file is made.
void TMessageStore::SaveLargeBody(const std::string& charset, const std::string& transferEncoding,
                                  const std::string& name, TTextTarget target) {
    auto decodeFile = [this, &charset, &transferEncoding, target](const TBodyTextDecoder::TOutput& output) {
        TBodyTextDecoder decoder(transferEncoding, charset, target, output);
        ForEachFilePiece(message_.BodyFileName(), [&](std::string_view piece) {
            decoder.Write(piece);
            return true;
        });
        decoder.Finish();
    };
    if (TBodyTextDecoder(transferEncoding, charset, {}).MayFail())
        decodeFile([](std::string_view) {});

    TFileReplacement file(PathOnDisk(folder_ + "/" + name));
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
    std::string name = AttachmentBaseName(AttachmentFileName(attachment, texts_), texts_);
    if (UnsafeFileName(name)) {
        NotWritten(folder_ + "/" + name);
        return;
    }
    if (!FileExists(PathOnDisk(folder_ + "/" + name))) {
        try {
            attachment.MoveToFile(PathOnDisk(folder_ + "/" + name));
        } catch (const std::exception&) {
            NotWritten(folder_ + "/" + name);
            if (HasExtension(name))
                return;
        }
    } else {
        // Every candidate is tried; when the last is taken too, storing
        // refuses it and the command ends.
        name = PickCollisionName(name, MaxCollisionNumbers, [this](const std::string& n) {
                   return FileExists(PathOnDisk(folder_ + "/" + n));
               }).Name;
        attachment.MoveToFile(PathOnDisk(folder_ + "/" + name));
    }
    if (!HasExtension(name))
        name = AddPictureExtension(name);
    files_.push_back(name);
}

// The type test and the rename that never replaces; the name the file
// has afterwards.
std::string TMessageStore::AddPictureExtension(const std::string& name) {
    const std::string path = PathOnDisk(folder_ + "/" + name);
    std::string extended = name + PictureExtension(ReadFileHead(path, PictureSniffBytes));
    if (RenameNoReplace(path, PathOnDisk(folder_ + "/" + extended)))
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
    TFileReplacement file(PathOnDisk(folder_ + "/" + name));
    const std::string contentType = TextContentType(text);
    if (IsHtmlContentType(contentType)) {
        text.WriteText(file.Stream());
    } else {
        TCharsetStream converted(GetCharset(contentType), file.Stream(), texts_);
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

void TMessageStore::NotWritten(const std::string& relative) {
    const std::string text = Cp("НЕ записал файл ") + MailDir + "/" + Shown(relative);
    dialogs_.ShowMessage(text);
    if (shortfall_.empty())
        shortfall_ = text;
}

} // namespace varnok
