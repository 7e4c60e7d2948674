// The program's files: reading whole files, listing folders, and the one way every program of
// ours writes a file. Paths are UTF-8 everywhere; on Windows they become UTF-16 for the system.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/runtime.h"

namespace qm {

class StdFileSystem : public FileSystem {
 public:
  // Reads of files larger than `limit` bytes fail with a message that says so.
  explicit StdFileSystem(size_t limit = SIZE_MAX) : limit_(limit) {}

  // On failure *error says which file and why, in the system's words ("Permission denied",
  // "Is a directory", ...).
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, std::string* error) override;
  bool ReadAllInto(const std::string& path, std::vector<uint8_t>& bytes,
                   std::string* error) override;
  bool IsFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder,
                                     const std::string& pattern) override;

 private:
  size_t limit_;
};

// A UTF-8 path as std::filesystem takes it, and back. (A std::string given to std::filesystem
// on Windows is read in the ANSI code page, which cannot hold every name.)
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// Case-insensitive (ASCII) match of a name against a pattern of '*' and '?' wildcards.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Replaces a file with new bytes so that a failure loses nothing: the bytes go to a new
// temporary file in the target's folder, which is flushed to the disk and closed with every
// result checked, and only then renamed over the target. A symbolic link at the target is
// replaced by the file, never written through. On failure the target keeps its old bytes (or
// stays absent), the temporary file is removed, the result is false and *error (when given)
// names the file and the system's reason. Devices and pipes (/dev/null, a FIFO) have no old
// bytes to keep and are written in place, every result still checked.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
bool WriteAll(const std::string& path, std::string_view bytes, std::string* error);

// Writes a new file the same way, except that the last step never replaces a file: when one
// exists at `path` (also one made a moment ago by another process), the result is kExists and
// that file is left as it was.
enum class NewFileResult { kWritten, kExists, kFailed };
NewFileResult WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string* error);

// Adds bytes at the end of a file, creating it when it is missing, in one write: what two
// processes append at the same time lands whole, one after the other, and nothing is read or
// rewritten, so a file of any size takes one more line. False, with *error naming the file and the
// system's reason, when it could not be opened or written. Empty bytes only check that it can be.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace qm
