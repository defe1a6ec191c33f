// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Mail addresses: a display name and an address, parsed from and formatted to
// the value of an address header (From, Sender, To, Cc, Reply-To).

#include "platform/Exceptions.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Raised when a second, bare address follows an angle-bracketed one.
class EIdEmailParseError : public EIdException {
  public:
    EIdEmailParseError() : EIdException("@ Outside address") {}
};

class TIdEMailAddressItem {
  public:
    TIdEMailAddressItem() = default;
    // Copying an item copies Address and Name.
    TIdEMailAddressItem(const TIdEMailAddressItem&) = default;
    TIdEMailAddressItem& operator=(const TIdEMailAddressItem&) = default;
    void Assign(const TIdEMailAddressItem& source) { *this = source; }

    // Local part and domain, without angle brackets.
    const std::string& Address() const { return address_; }
    void SetAddress(std::string_view address) { address_ = address; }
    // Display name, without quotes.
    const std::string& Name() const { return name_; }
    void SetName(std::string_view name) { name_ = name; }

    // The item as written in a header: name (bare or quoted) and address.
    [[nodiscard]] std::string Text() const;
    // Parses one address into Address and Name. Raises EIdEmailParseError on
    // an "@" after a closed angle address; the fields then keep what was
    // parsed up to there.
    void SetText(std::string_view text);

    // The address part alone, as written in a header ("<>" for a name
    // without address; a local part outside the atom set is quoted).
    [[nodiscard]] std::string AddressText() const;

  private:
    std::string address_;
    std::string name_;
};

// An owned, ordered collection of addresses. Items keep their place in
// memory while the list changes, so references from Add stay valid.
class TIdEMailAddressList {
  public:
    TIdEMailAddressList() = default;
    TIdEMailAddressList(const TIdEMailAddressList&) = delete;
    TIdEMailAddressList& operator=(const TIdEMailAddressList&) = delete;

    // A new empty item at the end.
    TIdEMailAddressItem& Add();
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    TIdEMailAddressItem& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
    const TIdEMailAddressItem& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
    TIdEMailAddressItem& Items(int index) { return (*this)[index]; }
    const TIdEMailAddressItem& Items(int index) const { return (*this)[index]; }
    // Frees the item at index, removing it from the list.
    void Delete(int index);
    void Clear() { items_.clear(); }
    // Replaces the items with copies of the source's items.
    void Assign(const TIdEMailAddressList& source);

  private:
    std::vector<std::unique_ptr<TIdEMailAddressItem>> items_;
};

// Clears the list and fills it from a comma-separated header value, with
// groups ("name: a, b;"), comments and quoted names. An item is in the list
// before its text is parsed: when parsing raises EIdEmailParseError, that
// item stays and the rest of the value is left unparsed.
void ParseAddresses(TIdEMailAddressList& list, std::string_view value);

} // namespace varnok
