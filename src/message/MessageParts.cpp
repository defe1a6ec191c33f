// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/MessageParts.h"

#include "platform/FileUtils.h"

namespace varnok {

TIdMessagePart::TIdMessagePart() {
    // The base cannot be built on its own, so this always throws; each derived kind calls the
    // protected TDerived constructor instead.
    throw EIdCanNotCreateMessagePart();
}

TIdMessagePart::~TIdMessagePart() = default;

// Only these three values are copied; any other line in the source's Headers, such as
// Content-Disposition, is left for the derived Assign.
void TIdMessagePart::AssignCommon(const TIdMessagePart& source) {
    SetContentTransfer(source.ContentTransfer());
    SetContentType(source.ContentType());
    SetExtraHeaders(source.ExtraHeaders());
}

void TIdText::Assign(const TIdText& source) {
    AssignCommon(source);
    // The stored file is not copied, so a source whose text lives in a file gives this part an
    // empty body.
    body_.Assign(source.body_);
}

namespace {

// Any byte above space makes the text non-blank, so bytes of 0x80 and up count as text, while an
// empty string counts as blank.
bool AllBlank(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

} // namespace

void TIdText::WriteText(TStream& destination) const {
    if (StoredFileName().empty()) {
        // Lines in memory get CR LF appended here, while a file's bytes already carry their line
        // ends and are written as they are.
        for (const std::string& line : body_.Lines()) {
            destination.Write(line);
            destination.Write("\r\n", 2);
        }
        return;
    }
    ForEachFilePiece(StoredFileName(), [&](std::string_view piece) {
        destination.Write(piece);
        return true;
    });
}

bool TIdText::IsBlank() const {
    if (StoredFileName().empty()) {
        for (const std::string& line : body_.Lines())
            if (!AllBlank(line))
                return false;
        return true;
    }
    bool blank = true;
    // The callback returns false at the first piece that holds a non-blank byte; an empty file
    // never calls it, so the text counts as blank.
    ForEachFilePiece(StoredFileName(), [&](std::string_view piece) {
        blank = AllBlank(piece);
        return blank;
    });
    return blank;
}

namespace {

std::string LastPathComponent(const std::string& path) {
    // For example, "C:\mail\a.txt" gives "a.txt", and "dir/" gives an empty name.
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

TIdAttachment::TIdAttachment(const std::string& path)
    : TIdMessagePart(TDerived{}), storedFileName_(path), fileName_(LastPathComponent(path)) {}

TIdAttachment::~TIdAttachment() {
    // A file whose path is held by ownFile_ is left to that object to remove; only a name marked
    // with SetDeleteTempFile and not held by ownFile_ is deleted here.
    if (deleteTempFile_ && !storedFileName_.empty() && ownFile_.Path().empty())
        DeleteFile(storedFileName_);
}

void TIdAttachment::TakeStoredFile(TOwnedFile file) {
    // The path is read before the move, because afterwards the file object is left empty.
    storedFileName_ = file.Path();
    ownFile_ = std::move(file);
    deleteTempFile_ = true;
}

void TIdAttachment::SaveToFile(const std::string& destination) const {
    if (!CopyFileNoReplace(storedFileName_, destination))
        throw EIdException("Error saving attachment.");
}

void TIdAttachment::MoveToFile(const std::string& destination) {
    if (deleteTempFile_ && !storedFileName_.empty()) {
        switch (MoveFileNoReplace(storedFileName_, destination)) {
        case TMoveOutcome::Moved:
            storedFileName_.clear();
            deleteTempFile_ = false;
            // ownFile_ must forget the file, or its destruction would remove the content that now
            // lies at the destination.
            ownFile_.Forget();
            return;
        case TMoveOutcome::TargetExists:
            throw EIdException("Error saving attachment.");
        // Across file systems, or when the move fails, the copy in SaveToFile decides the outcome.
        case TMoveOutcome::OtherFileSystem:
        case TMoveOutcome::Failed:
            // The copy gives the answer a copy would have given.
            break;
        }
    }
    SaveToFile(destination);
}

void TIdAttachment::Assign(const TIdAttachment& source) {
    AssignCommon(source);
    SetContentDisposition(source.ContentDisposition());
    fileName_ = source.fileName_;
}

TIdMessageParts::TIdMessageParts() = default;
TIdMessageParts::~TIdMessageParts() = default;

TIdMessagePart& TIdMessageParts::Add(std::unique_ptr<TIdMessagePart> part) {
    items_.push_back(std::move(part));
    return *items_.back();
}

TIdText& TIdMessageParts::AddText() {
    auto part = std::make_unique<TIdText>();
    // The reference is taken before the move, because the pointer is null afterwards; the object
    // itself stays in place inside the vector.
    TIdText& text = *part;
    Add(std::move(part));
    return text;
}

TIdText& TIdMessageParts::AddText(const TStringList& lines) {
    auto part = std::make_unique<TIdText>(lines);
    TIdText& text = *part;
    Add(std::move(part));
    return text;
}

TIdAttachment& TIdMessageParts::AddAttachment(const std::string& path) {
    auto part = std::make_unique<TIdAttachment>(path);
    TIdAttachment& attachment = *part;
    Add(std::move(part));
    return attachment;
}

void TIdMessageParts::Clear() {
    items_.clear();
}

void TIdMessageParts::CountParts() {
    attachmentTotal_ = 0;
    relatedTotal_ = 0;
    textTotal_ = 0;
    for (const auto& part : items_) {
        // Text is tested first, and a part of any other kind is counted in no total; Content-ID is
        // read from ExtraHeaders, not from Headers.
        if (dynamic_cast<const TIdText*>(part.get()) != nullptr) {
            ++textTotal_;
        } else if (dynamic_cast<const TIdAttachment*>(part.get()) != nullptr) {
            ++attachmentTotal_;
            if (!part->ExtraHeaders().ValueOf("Content-ID").empty())
                ++relatedTotal_;
        }
    }
}

} // namespace varnok
