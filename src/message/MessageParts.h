// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The text parts and attachments of a message. A text part keeps its lines in
// memory (or, when too large, in a file); an attachment keeps its decoded
// content in a file on disk. The
// collection owns its parts, and a received attachment owns its file: the
// file goes when the part goes, so the user's mail does not pile up in the
// temporary folder.

#include "message/HeaderList.h"
#include "platform/Exceptions.h"
#include "platform/OwnedFile.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class EIdCanNotCreateMessagePart : public EIdException {
  public:
    EIdCanNotCreateMessagePart()
        : EIdException("TIdMessagePart can not be created.  Use descendant classes. ") {}
};

// Base of every part kind. Only the kinds derived from it can be created:
// constructing the base itself raises EIdCanNotCreateMessagePart.
class TIdMessagePart {
  public:
    TIdMessagePart();
    virtual ~TIdMessagePart();
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;

    TIdHeaderList& Headers() { return headers_; }
    const TIdHeaderList& Headers() const { return headers_; }
    TIdHeaderList& ExtraHeaders() { return extraHeaders_; }
    const TIdHeaderList& ExtraHeaders() const { return extraHeaders_; }
    void SetExtraHeaders(const TStringList& lines) { extraHeaders_.Assign(lines); }

    // Kept in Headers: reading unfolds, writing folds, an empty value removes
    // the line.
    std::string ContentType() const { return headers_.ValueOf("Content-Type"); }
    void SetContentType(std::string_view value) { headers_.SetValueOf("Content-Type", value); }
    std::string ContentTransfer() const { return headers_.ValueOf("Content-Transfer-Encoding"); }
    void SetContentTransfer(std::string_view value) {
        headers_.SetValueOf("Content-Transfer-Encoding", value);
    }

  protected:
    struct TDerived {};
    explicit TIdMessagePart(TDerived) {}
    // ContentType, ContentTransfer and ExtraHeaders of another part.
    void AssignCommon(const TIdMessagePart& source);

  private:
    TIdHeaderList headers_;
    TIdHeaderList extraHeaders_;
};

class TIdText : public TIdMessagePart {
  public:
    TIdText() : TIdMessagePart(TDerived{}) {}
    explicit TIdText(const TStringList& lines) : TIdText() { body_.Assign(lines); }

    TStringList& Body() { return body_; }
    const TStringList& Body() const { return body_; }
    void SetBody(const TStringList& lines) { body_.Assign(lines); }

    // A text too large for memory lies in a file instead, which holds what
    // Body().Text() would give (every line ended by CR LF); Body is empty
    // then. The text owns the file and deletes it when destroyed.
    const std::string& StoredFileName() const { return storedFile_.Path(); }
    void SetStoredFileName(std::string path) { storedFile_ = TOwnedFile(std::move(path)); }
    void SetStoredFile(TOwnedFile file) { storedFile_ = std::move(file); }

    // The text, every line ended by CR LF, from memory or from its file, in
    // pieces. Raises EFOpenError or EInOutError when the file cannot be read.
    void WriteText(TStream& destination) const;
    // True when the text holds nothing but blanks and control characters
    // (nothing that Trim would keep).
    [[nodiscard]] bool IsBlank() const;

    // Takes ContentType, ContentTransfer, ExtraHeaders and Body; a stored
    // file stays with the source.
    void Assign(const TIdText& source);

  private:
    TStringList body_;
    TOwnedFile storedFile_;
};

class TIdAttachment : public TIdMessagePart {
  public:
    // StoredFileName is the path, FileName its last component (after the
    // last "/", "\" or ":"); an empty path leaves both empty.
    explicit TIdAttachment(const std::string& path = std::string());
    // Deletes the stored file when the attachment owns it.
    ~TIdAttachment() override;

    const std::string& StoredFileName() const { return storedFileName_; }
    void SetStoredFileName(std::string path) { storedFileName_ = std::move(path); }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    std::string ContentDisposition() const { return Headers().ValueOf("Content-Disposition"); }
    void SetContentDisposition(std::string_view value) { Headers().SetValueOf("Content-Disposition", value); }

    // True when the stored file is the attachment's own (a temporary file
    // made by reception): destroying the attachment deletes it. False for a
    // file the attachment was merely pointed at.
    bool DeleteTempFile() const { return deleteTempFile_; }
    void SetDeleteTempFile(bool value) { deleteTempFile_ = value; }
    // The attachment's own temporary file (named or unnamed), which becomes
    // StoredFileName with DeleteTempFile set.
    void TakeStoredFile(TOwnedFile file);

    // Copies the stored file to `destination`, never replacing a file there.
    // Raises EIdException "Error saving attachment." when the destination
    // exists or the copy fails; the stored file is left as it was.
    void SaveToFile(const std::string& destination) const;
    // Stores the content at `destination` as SaveToFile does, with the same
    // refusals, but a stored file of the attachment's own is moved there
    // rather than copied when both lie on one file system: the file is the
    // destination's from then on, and the attachment has no stored file any
    // more. On another file system, or for a file the attachment was merely
    // pointed at, the content is copied. After a refusal the stored file
    // stays the attachment's.
    void MoveToFile(const std::string& destination);

    // Takes ContentType, ContentTransfer, ExtraHeaders, ContentDisposition and
    // FileName; the stored file stays the attachment's own.
    void Assign(const TIdAttachment& source);

  private:
    std::string storedFileName_;
    std::string fileName_;
    bool deleteTempFile_ = false;
    // Set by TakeStoredFile: removes (or closes) the file in its own way.
    TOwnedFile ownFile_;
};

// The message's parts in the order they were added.
class TIdMessageParts {
  public:
    TIdMessageParts();
    ~TIdMessageParts();
    TIdMessageParts(const TIdMessageParts&) = delete;
    TIdMessageParts& operator=(const TIdMessageParts&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TIdMessagePart& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
    const TIdMessagePart& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TIdMessagePart& operator[](int index) { return Items(index); }
    const TIdMessagePart& operator[](int index) const { return Items(index); }

    // Appends a part and returns it; the collection owns it from here on.
    TIdMessagePart& Add(std::unique_ptr<TIdMessagePart> part);
    TIdText& AddText();
    TIdText& AddText(const TStringList& lines);
    TIdAttachment& AddAttachment(const std::string& path = std::string());
    // Destroys every part (and so every file the attachments own).
    void Clear();

    // Recounts the three totals below.
    void CountParts();
    int AttachmentTotal() const { return attachmentTotal_; }
    // Attachments whose ExtraHeaders carry a non-empty Content-ID.
    int RelatedTotal() const { return relatedTotal_; }
    int TextTotal() const { return textTotal_; }

    // Name of the encoder used for attachments when sending.
    const std::string& AttachmentEncoding() const { return attachmentEncoding_; }
    void SetAttachmentEncoding(std::string name) { attachmentEncoding_ = std::move(name); }

  private:
    std::vector<std::unique_ptr<TIdMessagePart>> items_;
    std::string attachmentEncoding_ = "MIME";
    int attachmentTotal_ = 0;
    int relatedTotal_ = 0;
    int textTotal_ = 0;
};

} // namespace varnok
