// Feeds random bytes to the offline-hive layer as a SOFTWARE hive: checked, opened (forced, so
// that unfinished hives are read too), and every key and value listed and read where it lies,
// down to a bounded depth (a hive's subkey lists can be made to loop); then a value is written,
// which takes the hive into hivex's copy, and read back through it. No crash, no read outside
// the bytes; the file itself is never written.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/hive/hive_file_check.h"
#include "platform/hive/hive_registry.h"

namespace {

constexpr int kMaxDepth = 16;
constexpr int kMaxKeys = 2000;

void Walk(qm::hive::HiveRegistry& registry, const std::string& key, int depth, int* keys) {
  if (depth > kMaxDepth || ++*keys > kMaxKeys) return;
  for (const std::string& value : registry.ValueNames(key)) registry.ReadValue(key + "\\" + value);
  for (const std::string& subkey : registry.SubkeyNames(key))
    Walk(registry, key + "\\" + subkey, depth + 1, keys);
}

// One file for the whole run, in the temporary folder, rewritten for each input.
const std::string& HivePath() {
  static const std::string path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "qm_hive_fuzz_XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    return folder + "/SOFTWARE";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = HivePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();

  qm::hive::CheckHiveFile(path, false);
  qm::hive::HiveOptions options;
  options.force = true;
  qm::hive::HiveRegistry registry(options);
  registry.SetSoftwareHive(path);
  int keys = 0;
  try {
    Walk(registry, "HKEY_LOCAL_MACHINE\\SOFTWARE", 0, &keys);
  } catch (const qm::RegistryError&) {
    // A refused or damaged hive: a clear message, nothing more.
  }
  try {
    const std::string value = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Fuzz\\V";
    registry.WriteString(value, "1");
    registry.ReadValue(value);
  } catch (const qm::RegistryError&) {
    // A refused or damaged hive: a clear message, nothing more.
  }
  return 0;
}
