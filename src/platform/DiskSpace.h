// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Room on the disks the fetch writes to: the mail folder's and the temporary
// folder's, where a message's attachments wait while it arrives.

#include <cstdint>
#include <string>

namespace varnok {

// Bytes an ordinary user may still write on the file system that holds
// `path` (UTF-8); -1 when the system cannot tell.
[[nodiscard]] int64_t FreeBytes(const std::string& path);

// The folder temporary files go to: $TMPDIR, else /tmp.
[[nodiscard]] std::string TemporaryFolder();

} // namespace varnok
