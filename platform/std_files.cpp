#include "platform/std_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/text_util.h"

namespace qm {
namespace fs = std::filesystem;
namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

std::optional<std::vector<uint8_t>> StdFileSystem::ReadAll(const std::string& path,
                                                           std::string* error) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) {
    if (error) *error = "File not found: " + path;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "Input past end of file: " + path;
    return std::nullopt;
  }
  return bytes;
}

bool StdFileSystem::IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(PathOf(path), ec);
}

bool StdFileSystem::IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(PathOf(path), ec);
}

std::vector<std::string> StdFileSystem::ListFiles(const std::string& folder,
                                                  const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  if (folder.empty()) return names;
  for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = Utf8Of(it->path().filename());
    if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AsciiLower(a) < AsciiLower(b);
  });
  return names;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    if (error) *error = "Cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace qm
