#include "reception/IdLineSource.h"

#include "platform/Exceptions.h"

#include <cstdint>
#include <cstring>

namespace varnok {

TIdStreamLineSource::TIdStreamLineSource(TStream& stream, int maxLineLength)
    : stream_(stream), maxLineLength_(maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : SIZE_MAX) {}

void TIdStreamLineSource::ReadLine(std::string& line) {
    size_t scanned = pos_;
    for (;;) {
        const char* start = buffer_.data() + scanned;
        // A search for a byte, not a copy of a string: no terminator is meant.
        const void* lf =
            std::memchr(start, '\n', buffer_.size() - scanned); // NOLINT(bugprone-not-null-terminated-result)
        if (lf != nullptr) {
            const auto end = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
            const size_t len = end - pos_; // a CR before the LF counts
            const size_t begin = pos_;
            pos_ = end + 1;
            if (len > maxLineLength_)
                throw EIdReadLnMaxLineLengthExceeded();
            const size_t textLen = (len > 0 && buffer_[end - 1] == '\r') ? len - 1 : len;
            line.assign(buffer_, begin, textLen);
            return;
        }
        if (buffer_.size() - pos_ > maxLineLength_) {
            // Drop the over-long line up to its LF, as the connection does.
            for (;;) {
                buffer_.clear();
                pos_ = 0;
                buffer_.resize(ChunkSize);
                buffer_.resize(stream_.Read(buffer_.data(), ChunkSize));
                if (buffer_.empty())
                    break;
                const size_t at = buffer_.find('\n');
                if (at != std::string::npos) {
                    pos_ = at + 1;
                    break;
                }
            }
            throw EIdReadLnMaxLineLengthExceeded();
        }
        // Keep only the unread tail, then append the next chunk.
        buffer_.erase(0, pos_);
        pos_ = 0;
        scanned = buffer_.size();
        const size_t old = buffer_.size();
        buffer_.resize(old + ChunkSize);
        const size_t got = stream_.Read(buffer_.data() + old, ChunkSize);
        buffer_.resize(old + got);
        if (got == 0)
            throw EIdConnClosedGracefully();
    }
}

} // namespace varnok
