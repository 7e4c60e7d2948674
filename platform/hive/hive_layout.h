// Whether a hive file is laid out whole, read quickly enough to check every hive we write before
// it replaces the old one. After the base block (its first 4 KiB) a hive is a chain of bins,
// each starting with "hbin", its own offset and its size, and each filled end to end with cells
// whose sizes come first (negative while in use).
#pragma once
#include <optional>
#include <string>

namespace qm::hive {

// Walks the hive file at `path` from bin to bin: every bin is where the one before it ends,
// begins with "hbin" and its own offset, and lies inside the file; the bins end exactly where
// the base block says, which is the file's end; and the root key the base block names is a key
// cell in use. Why not, or nullopt when all holds. The base block's own checks are
// CheckHiveFile's. Bins are mostly 4 KiB, so a page of the file that did not reach the disk as
// written (zeros, another file's bytes, a shifted run) breaks the chain; the cells inside a bin
// are hivex's (a walk through them too would cost three times as much).
// The file is read a megabyte at a time, so that checking a large hive costs little memory.
std::optional<std::string> CheckHiveLayout(const std::string& path);

}  // namespace qm::hive
