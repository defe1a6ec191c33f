#include "reception/IdCoderQuotedPrintable.h"

#include <cstring>

namespace varnok {

namespace {

bool IsLineBreakChar(char c) {
    return c == '\r' || c == '\n';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void TIdDecoderQuotedPrintable::Decode(std::string_view text, TStream& destination) {
    // Trailing blanks go; the CRs and LFs among them come back, in order.
    size_t body = text.size();
    while (body > 0 && (text[body - 1] == ' ' || text[body - 1] == '\t' || IsLineBreakChar(text[body - 1])))
        --body;
    std::string_view tail = text.substr(body);
    const bool tailHasBlanks = tail.find_first_of(" \t") != std::string_view::npos;

    // Work on the body followed by the kept line-break characters. Unless the
    // tail holds blanks, that is just the text itself.
    std::string_view rest = text;
    if (tailHasBlanks) {
        trimmed_.assign(text.substr(0, body));
        for (char c : tail)
            if (IsLineBreakChar(c))
                trimmed_ += c;
        rest = trimmed_;
    }

    output_.clear();
    const char* p = rest.data();
    const char* end = p + rest.size();
    auto skipLineBreaks = [&] {
        for (int i = 0; i < 2 && p != end && IsLineBreakChar(*p); ++i)
            ++p;
    };
    while (p != end) {
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
        if (eq == nullptr) {
            output_.append(p, end);
            break;
        }
        output_.append(p, eq);
        p = eq + 1;
        if (p == end)
            break;
        int value = 0;
        int digits = 0;
        for (; digits < 2 && p != end && HexValue(*p) >= 0; ++digits, ++p)
            value = value * 16 + HexValue(*p);
        if (digits == 0) {
            // Soft line break, or "=" before some other character: the "=" goes.
            skipLineBreaks();
        } else if (value == ' ' && p != end && IsLineBreakChar(*p)) {
            // An encoded blank before the break survives the trailing-blank rule.
            output_.append(" \r\n");
            skipLineBreaks();
        } else {
            output_ += static_cast<char>(value);
        }
    }
    if (!output_.empty())
        destination.Write(output_.data(), output_.size());
}

} // namespace varnok
