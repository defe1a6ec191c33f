// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Windows-1251 texts of the program to and from the toolkit's strings; the
// only place where they cross.

#include <QString>
#include <string>

namespace varnok {

QString ToQString(const std::string& cp1251);
std::string FromQString(const QString& text);

} // namespace varnok
