// FileSystem over the C++ standard library: the backend of the native tools and tests, and
// good enough on Windows too, since paths are converted from UTF-8.
#pragma once
#include "platform/runtime.h"

namespace qm {

class StdFileSystem : public FileSystem {
 public:
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path,
                                              std::string* error) override;
  bool IsFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder,
                                     const std::string& pattern) override;
};

// Case-insensitive (ASCII) match of a name against a pattern of '*' and '?' wildcards.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Writes bytes to a file, replacing it; false with *error set on failure.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace qm
