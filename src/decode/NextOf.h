// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A search the decoders repeat from ever later places of one text.

#include <cstddef>
#include <string_view>

namespace varnok {

// The next place of a needle in a text searched from ever later places, in
// time linear in the text over all calls. The places asked about must not go
// back.
class TNextOf {
  public:
    TNextOf(std::string_view text, std::string_view needle)
        : text_(text), needle_(needle), at_(text.find(needle)) {}
    size_t From(size_t from) {
        if (at_ != std::string_view::npos && at_ < from)
            at_ = text_.find(needle_, from);
        return at_;
    }

  private:
    std::string_view text_, needle_;
    size_t at_;
};

} // namespace varnok
