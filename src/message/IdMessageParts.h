#pragma once
// The text parts and attachments of a message. Only the collection exists so
// far: body reception adds the part kinds and fills it.

#include <memory>
#include <string>
#include <vector>

namespace varnok {

// Base of every part kind; parts are owned by the collection.
class TIdMessagePart {
  public:
    virtual ~TIdMessagePart() = default;
};

class TIdMessageParts {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Destroys every part.
    void Clear() { items_.clear(); }

    // Name of the encoder used for attachments when sending.
    const std::string& AttachmentEncoding() const { return attachmentEncoding_; }
    void SetAttachmentEncoding(std::string name) { attachmentEncoding_ = std::move(name); }

  private:
    std::vector<std::unique_ptr<TIdMessagePart>> items_;
    std::string attachmentEncoding_ = "MIME";
};

} // namespace varnok
