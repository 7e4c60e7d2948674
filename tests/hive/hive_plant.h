// What the offline-hive tests share: a folder of their own, hive files written and read whole,
// values planted with hivex itself (not through our layer, so that the layer's reads are
// checked against another writer's), and the two independent readers of hive files
// (hivexregedit, chntpw's reged) run on what the layer wrote.
#pragma once
#include <hivex.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qm::test_hive {

// A new folder for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm_hive_XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Planted {
  std::string key;   // below the hive's root, "A\B"; empty: the root
  std::string name;  // empty: the key's default value
  uint32_t type;
  std::vector<uint8_t> data;
};

// Adds the keys and values to the hive at `path`; false (and a message) when hivex fails.
inline bool Plant(const std::string& path, const std::vector<Planted>& values,
                  std::string* error) {
  hive_h* h = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
  if (!h) {
    *error = "hivex_open failed";
    return false;
  }
  bool ok = true;
  for (const Planted& p : values) {
    hive_node_h node = hivex_root(h);
    size_t start = 0;
    while (ok && !p.key.empty() && start <= p.key.size()) {
      size_t end = p.key.find('\\', start);
      if (end == std::string::npos) end = p.key.size();
      const std::string part = p.key.substr(start, end - start);
      start = end + 1;
      hive_node_h child = hivex_node_get_child(h, node, part.c_str());
      if (child == 0) child = hivex_node_add_child(h, node, part.c_str());
      ok = child != 0;
      node = child;
    }
    std::string name = p.name;
    std::vector<uint8_t> data = p.data;
    data.push_back(0);  // a buffer to point at, also for empty data
    hive_set_value v{name.data(), static_cast<hive_type>(p.type), p.data.size(),
                     reinterpret_cast<char*>(data.data())};
    ok = ok && hivex_node_set_value(h, node, &v, 0) == 0;
    if (!ok) *error = "hivex could not plant " + p.key + "\\" + p.name;
  }
  ok = ok && hivex_commit(h, nullptr, 0) == 0;
  hivex_close(h);
  return ok;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a program is: on the PATH, or in the administrator's folders where Debian puts chntpw's
// tools; nothing when it is not installed.
inline std::optional<std::string> FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// The hive as hivexregedit exports it (every key from the root, values as hex(TYPE):bytes, but
// DWORDs as dword:); nothing when the tool is missing, and what went wrong when it failed.
inline std::optional<std::string> HivexregeditExport(const std::string& hive,
                                                     const std::string& work_folder) {
  const auto tool = FindTool("hivexregedit");
  if (!tool) return std::nullopt;
  const std::string out = work_folder + "/hivexregedit.reg";
  const std::string command =
      *tool + " --export '" + hive + "' '\\' > '" + out + "' 2>/dev/null";
  if (const int status = std::system(command.c_str()); status != 0)
    return "hivexregedit failed (status " + std::to_string(status) + ")";
  return ReadText(out);
}

// The hive as chntpw's reged exports it under the prefix HKEY_LOCAL_MACHINE\SOFTWARE;
// nothing when the tool is missing, and what went wrong when it failed.
inline std::optional<std::string> RegedExport(const std::string& hive,
                                              const std::string& work_folder) {
  const auto tool = FindTool("reged");
  if (!tool) return std::nullopt;
  const std::string out = work_folder + "/reged.reg";
  const std::string command = *tool + " -x '" + hive + "' 'HKEY_LOCAL_MACHINE\\SOFTWARE' '\\' '" +
                              out + "' >/dev/null 2>&1";
  if (const int status = std::system(command.c_str()); status != 0)
    return "reged failed (status " + std::to_string(status) + ")";
  return ReadText(out);
}

}  // namespace qm::test_hive
