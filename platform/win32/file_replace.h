// Replacing a file that Windows or an administrator set up (a local Group Policy file) so that
// only its bytes change: what Windows keeps about the file besides them stays as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/std_files.h"

namespace qm::win32 {

// Writes `bytes` over `path` as every file of ours is written (a temporary file in the same
// folder, flushed and closed, renamed over the target), and the new file keeps the old one's
// attributes (read-only, hidden, system, archive, not indexed) and its owner, group and access
// list (the inherited part of that list stays inherited). A read-only file is replaced too, and
// stays read-only. A missing file is written as a new one. On failure, the old file stays as it
// was in every respect, no temporary file is left, and *error names the file and the system's
// reason.
bool ReplaceKeepingAttributes(const std::string& path, const std::vector<uint8_t>& bytes,
                              std::string* error);

// Writes a new file below `folder` as WriteNewFile does, for a program with more rights than the
// person who owns `folder` (an elevated worker writing into someone's profile): that person can
// put a junction, a symbolic link or a mount point anywhere below it, and the write must never
// follow one to a place they could not write to themselves. So `path` must name a file below
// `folder` (no "." or ".."), `folder` and every folder between it and the file must be plain
// folders (not reparse points) and stay pinned (not renamed) while the file is written, and the
// file, once created and again once renamed to its name, must lie inside `folder` as the system
// resolves both. When any of this fails, the new file is removed through its own handle, nothing
// else is touched, the result is kFailed and *error says why.
NewFileResult WriteNewFileInside(const std::string& folder, const std::string& path,
                                 const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace qm::win32
