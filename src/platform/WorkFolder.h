// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Hidden folders a process fills before they take their real names:
// ".varnok-<process id>-<counter>" inside the folder they belong to. A run
// killed half way leaves only such folders, which name the process that
// made them, so a later run can tell the abandoned ones from those of a
// run still going and remove them.

#include <string>
#include <string_view>

namespace varnok {

// Makes a new work folder inside `parent` (UTF-8 path) and returns its name;
// raises EInOutError naming `parent` with the system's reason.
[[nodiscard]] std::string CreateWorkFolder(const std::string& parent);

// The process id a work folder's name carries; 0 for any other name.
[[nodiscard]] long WorkFolderOwner(std::string_view name);

// Whether a process of that id runs on this machine (one of another user
// counts as running).
[[nodiscard]] bool ProcessRuns(long pid);

// Removes, with all they hold, the work folders inside `parent` whose
// process no longer runs; returns how many. What cannot be read or removed
// is left as it is.
int RemoveAbandonedWorkFolders(const std::string& parent);

// Renames a folder to `target` unless something of that name exists there
// (EEXIST then); false with errno set when it cannot.
bool RenameFolderNoReplace(const std::string& source, const std::string& target);

// Removes a folder with everything in it; symbolic links are removed, never
// followed. False when something stayed.
bool RemoveTree(const std::string& path);

} // namespace varnok
