// Replacing a file that Windows or an administrator set up (a local Group Policy file) so that
// only its bytes change: what Windows keeps about the file besides them stays as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace qm::win32
