// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Header lists: received lines of any shape looked up and unfolded, and a
// value written with folding that reads back as it was written.

#include "fuzz/FuzzSupport.h"
#include "message/HeaderList.h"

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// The value as folding keeps it: words of visible characters (and bytes
// from 0x80 up) between single blanks. Folding breaks at blanks, TABs and
// commas and unfolding joins with one blank, so only such a value comes back
// byte for byte.
std::string FoldableValue(std::string_view raw) {
    std::string value;
    bool gap = false;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || c == ',') {
            gap = !value.empty();
            continue;
        }
        if (gap)
            value += ' ';
        gap = false;
        value += c;
    }
    // An empty value would remove the header instead.
    return value.empty() ? std::string("-") : value;
}

void ReadReceived(std::string_view raw) {
    TIdHeaderList headers;
    TStringList lines;
    lines.SetText(raw);
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines[i].empty())
            headers.Add(lines[i]);
    for (int i = 0; i < headers.Count(); ++i) {
        const std::string name = headers.NameAt(i);
        const int first = headers.IndexOfHeader(name);
        Check(first >= 0 && first <= i, "a line's name is found at or before it", headers[i]);
        (void)headers.ValueAt(i);
    }
    TStringList copy;
    headers.ToNameValueList(copy);
    Check(copy.Count() == headers.Count(), "the name=value copy has a line per entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw = AsText(data, size);
    ReadReceived(raw);

    if (size < 1)
        return 0;
    // The first byte picks the fold width; the rest gives two values, the
    // second replacing the first.
    const int width = data[0] % 100 + 1;
    const std::string_view rest = raw.substr(1);
    const std::string first = FoldableValue(rest.substr(0, rest.size() / 2));
    const std::string second = FoldableValue(rest.substr(rest.size() / 2));

    TIdHeaderList headers;
    headers.SetFoldWidth(width);
    headers.Add("From: a@example.org");
    headers.Add("Subject: old");
    headers.Add(" continued");
    headers.Add("To: b@example.org");
    headers.SetValueOf("Subject", first);
    Check(headers.ValueOf("Subject") == first, "a folded value unfolds to itself", first);
    Check(headers.ValueOf("From") == "a@example.org" && headers.ValueOf("To") == "b@example.org",
          "the neighbours stay");
    headers.SetValueOf("Subject", second);
    Check(headers.ValueOf("Subject") == second, "a replacing value unfolds to itself", second);
    Check(headers.ValueOf("To") == "b@example.org", "the old continuation lines go");
    Check(headers.IndexOfHeader("To") == headers.Count() - 1, "nothing is left between Subject and To");
    for (int i = 1; i + 1 < headers.Count(); ++i)
        Check(i == headers.IndexOfHeader("Subject") || TIdHeaderList::IsContinuation(headers[i]),
              "a folded value's further lines are continuations");
    return 0;
}
