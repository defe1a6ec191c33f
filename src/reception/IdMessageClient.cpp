/*
 * Reads a received message off the line source: header lines until a terminator, then body lines.
 * Body lines are either plain lines, stored with a doubled leading dot halved, or the start of a
 * part found by a decoder. Each decoder reads its part's header and body and hands back the
 * decoder for the next part, if any. Text parts are buffered in memory. Attachments are written to
 * a temporary file whose ownership passes to the attachment only once it has been flushed.
 */
#include "reception/IdMessageClient.h"

#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"

namespace varnok {

namespace {

bool StartsWithTwoDots(const std::string& line) {
    return line.size() >= 2 && line[0] == '.' && line[1] == '.';
}

// Deletes a temporary file unless something took it over, so that a part
// whose reception failed leaves nothing behind.
class TTempFileGuard {
  public:
    explicit TTempFileGuard(std::string path) : path_(std::move(path)) {}
    ~TTempFileGuard() {
        if (!path_.empty())
            DeleteFile(path_);
    }
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

} // namespace

TIdMessageClient::TIdMessageClient() = default;
TIdMessageClient::~TIdMessageClient() = default;

std::string TIdMessageClient::ReceiveMsgHeader(TIdMessage& message,
                                               const std::string& alternativeTerminator) {
    std::string line;
    for (;;) {
        input_->ReadLine(line);
        // With no alternative terminator a lone "." ends the header; with one, only that exact
        // line does, and "." is kept as a header line. Either way the terminating line is
        // returned, so the caller can tell which one ended it.
        if (alternativeTerminator.empty() && line == ".")
            break;
        if (line == alternativeTerminator)
            break;
        // Blank lines, such as the one separating header from body, are skipped rather than added.
        if (!line.empty())
            message.Headers().Add(line);
    }
    message.ApplyHeaders();
    return line;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::FindDecoder(TIdMessage& message,
                                                                 const std::string& line) const {
    // A decoder finder set on the client takes precedence over the client's own FindPartDecoder.
    if (decoders_ != nullptr)
        return decoders_->FindPartDecoder(message, line);
    return FindPartDecoder(message, line);
}

void TIdMessageClient::ReceiveMsgBody(TIdMessage& message, const std::string& delimiter) {
    TIdLineSource& input = *input_;
    std::string line;
    // Without decoding, every line up to the delimiter goes to the body, and only ".." lines lose
    // their first dot.
    if (message.NoDecode()) {
        for (;;) {
            input.ReadLine(line);
            if (line == delimiter)
                return;
            if (StartsWithTwoDots(line))
                line.erase(0, 1);
            message.Body().Add(line);
        }
    }

    bool messageEnd = false;
    while (!messageEnd) {
        input.ReadLine(line);
        if (line == delimiter)
            break;
        std::unique_ptr<TIdMessageDecoder> decoder = FindDecoder(message, line);
        // No decoder for this line means it is an ordinary body line outside any part.
        if (!decoder) {
            if (StartsWithTwoDots(line))
                line.erase(0, 1);
            message.Body().Add(line);
            continue;
        }
        // ReadPartBody returns the decoder of the following part, so back-to-back parts are
        // chained here. A null decoder resumes line-by-line scanning unless messageEnd was set.
        while (decoder) {
            decoder->SetLineSource(input);
            decoder->ReadPartHeader();
            switch (decoder->PartKind()) {
            case TIdPartKind::PartUnknown:
                // Parts stored before this throw stay in the message.
                throw EIdException("Unknown Message Part Type.");
            case TIdPartKind::PartText:
                decoder = StoreTextPart(message, std::move(decoder), messageEnd);
                break;
            case TIdPartKind::PartAttachment:
                decoder = StoreAttachmentPart(message, std::move(decoder), messageEnd);
                break;
            }
        }
    }
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreTextPart(TIdMessage& message,
                                                                   std::unique_ptr<TIdMessageDecoder> decoder,
                                                                   bool& messageEnd) {
    TMemoryStream buffer;
    std::unique_ptr<TIdMessageDecoder> next = decoder->ReadPartBody(buffer, messageEnd);
    auto part = std::make_unique<TIdText>();
    part->SetContentType(decoder->PartHeaders().Values("Content-Type"));
    part->SetContentTransfer(decoder->PartHeaders().Values("Content-Transfer-Encoding"));
    // Splits at CR LF, lone CR or lone LF; a NUL byte ends the text.
    part->Body().SetText(buffer.DataString());
    message.MessageParts().Add(std::move(part));
    return next;
}

std::unique_ptr<TIdMessageDecoder>
TIdMessageClient::StoreAttachmentPart(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> decoder,
                                      bool& messageEnd) {
    // Written through the descriptor that created it, never opened by name.
    std::unique_ptr<TFileStream> file = CreateTempFileStream();
    const std::string path = file->FileName();
    // If ReadPartBody or Flush throws, the guard deletes the partial file on unwinding.
    TTempFileGuard guard(path);
    std::unique_ptr<TIdMessageDecoder> next = decoder->ReadPartBody(*file, messageEnd);
    // The destructor cannot report a failed write; a part whose content did
    // not reach the disk must fail here.
    file->Flush();
    // The stream is closed before its path is handed to the attachment.
    file.reset();
    auto part = std::make_unique<TIdAttachment>();
    part->SetContentType(decoder->PartHeaders().Values("Content-Type"));
    part->SetContentTransfer(decoder->PartHeaders().Values("Content-Transfer-Encoding"));
    part->SetContentDisposition(decoder->PartHeaders().Values("Content-Disposition"));
    part->SetFileName(decoder->PartFileName());
    part->SetStoredFileName(path);
    // From here the attachment owns its file and deletes it when destroyed.
    part->SetDeleteTempFile(true);
    // Released only after the attachment has taken over deletion, so exactly one owner deletes the
    // file.
    guard.Release();
    message.MessageParts().Add(std::move(part));
    return next;
}

} // namespace varnok
