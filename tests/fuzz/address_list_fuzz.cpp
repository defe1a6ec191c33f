// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Address headers (To, Cc, Reply-To, From) as any server may send them:
// parsed as a list and as one item, then written back as the header file
// writes them.

#include "fuzz/FuzzSupport.h"
#include "message/EmailAddress.h"
#include "message/EncodedWords.h"

using namespace varnok;
using namespace varnok::fuzz;

namespace {

void Format(const TIdEMailAddressItem& item) {
    const std::string text = item.Text();
    const std::string address = item.AddressText();
    // Text is the address part, alone or after the name.
    Check(text.ends_with(address), "Text ends with AddressText", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value = AsText(data, size);

    TIdEMailAddressList list;
    try {
        ParseAddresses(list, value);
    } catch (const EIdEmailParseError&) {
        // The item that raised stays in the list; it formats like any other.
    }
    for (int i = 0; i < list.Count(); ++i)
        Format(list[i]);
    (void)EncodeAddressListForHeader(list, 'Q', TTransfer::bit8, "ISO-8859-1");
    (void)EncodeAddressListForHeader(list, 'B', TTransfer::bit8, "windows-1251");

    TIdEMailAddressItem item;
    try {
        item.SetText(value);
    } catch (const EIdEmailParseError&) {
    }
    Format(item);
    (void)EncodeAddressForHeader(item, 'Q', TTransfer::bit8, "ISO-8859-1");
    return 0;
}
