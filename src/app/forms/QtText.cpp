// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/QtText.h"

#include "platform/Cp1251.h"

namespace varnok {

QString ToQString(const std::string& cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

std::string FromQString(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

} // namespace varnok
