// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/common/ErrorText.h"

#include "oauth/OAuthErrors.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"

namespace varnok {

// These four kinds carry UTF-8 messages and are converted. Other exceptions of the platform's own
// kind are already Windows-1251 and pass as they are. A plain standard exception gives what().
std::string ErrorBoxText(const std::exception& e) {
    if (dynamic_cast<const EFOpenError*>(&e) != nullptr ||
        dynamic_cast<const EFCreateError*>(&e) != nullptr ||
        dynamic_cast<const EInOutError*>(&e) != nullptr || dynamic_cast<const EOAuthError*>(&e) != nullptr)
        return Utf8ToCp1251(static_cast<const Exception&>(e).Message());
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return e.what();
}

} // namespace varnok
