// The offline-hive layer never harms a hive: hives Windows did not finish writing and damaged
// hives are refused with a message that says why (and what to do), with nothing written; a
// read-only partition is found before anything is planned; and a commit either puts the whole
// new hive in place or leaves the old one byte for byte, also when it is cut off halfway.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/hive/hive_file_check.h"
#include "platform/hive/hive_layout.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/offline_windows.h"
#include "tests/hive/hive_fixture.h"
#include "tests/hive/hive_plant.h"

namespace qm::hive {
namespace {

using Bytes = std::vector<uint8_t>;
using test_hive::Put32;

constexpr const char* kValue = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\V";
const RegValue kPlanted{kRegDword, {1, 0, 0, 0}};

// A hive holding kValue, whose sequence numbers are both 40.
Bytes CleanHive(const test_hive::TempFolder& dir) {
  const std::string path = dir / "planting";
  test_hive::WriteBytes(path, test_hive::EmptyHive());
  std::string error;
  EXPECT_TRUE(test_hive::Plant(path, {{"Policies", "V", kRegDword, {1, 0, 0, 0}}}, &error))
      << error;
  Bytes hive = test_hive::ReadBytes(path);
  std::filesystem::remove(path);
  Put32(hive, test_hive::kSequence1, 40);
  Put32(hive, test_hive::kSequence2, 40);
  test_hive::FixChecksum(hive);
  return hive;
}

Bytes WithSequences(Bytes hive, uint32_t first, uint32_t second) {
  Put32(hive, test_hive::kSequence1, first);
  Put32(hive, test_hive::kSequence2, second);
  test_hive::FixChecksum(hive);
  return hive;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ErrorOf(const std::function<void()>& call, long* code) {
  try {
    call();
  } catch (const RegistryError& e) {
    *code = e.code();
    return e.reason();
  }
  *code = 0;
  return "no error";
}

const char* const kBootWindows = "Start Windows and shut it down fully (turn Fast Startup off, or "
                                 "run shutdown /s /t 0), then try again.";

TEST(HiveSafetyTest, HivesThatCannotBeTrustedAreRefusedAndLeftAlone) {
  const struct {
    const char* what;
    // The hive's bytes and the logs beside it (name, bytes).
    std::function<Bytes(const Bytes& clean)> hive;
    std::vector<std::pair<std::string, Bytes>> logs;
    long code;
    std::vector<std::string> says;
    bool force_opens;  // --force may open it anyway
  } cases[] = {
      {"cut off while Windows wrote it",
       [](const Bytes& b) { return WithSequences(b, 41, 40); },
       {},
       kHiveNotClean,
       {"was not saved completely", "41 and 40", kBootWindows},
       true},
      {"a newer .LOG1 beside it, in lower case",
       [](const Bytes& b) { return b; },
       {{"software.log1", test_hive::EmptyHive("ROOT", 41)}},
       kHiveNotClean,
       {"software.log1", "sequence number 41 is newer than the hive's 40", kBootWindows},
       true},
      {"a newer .LOG2 beside it, only its second number newer",
       [](const Bytes& b) { return b; },
       {{"SOFTWARE.LOG2", WithSequences(test_hive::EmptyHive(), 40, 42)}},
       kHiveNotClean,
       {"SOFTWARE.LOG2", "42"},
       true},
      {"cut short",
       [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 6000); },
       {},
       kHiveDamaged,
       {"is damaged", "cut short (6000 bytes of the"},
       false},
      {"its last bin missing",
       [](const Bytes& b) { return Bytes(b.begin(), b.end() - 0x1000); },
       {},
       kHiveDamaged,
       {"is damaged", "cut short"},
       false},
      {"cut short inside its header",
       [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 100); },
       {},
       kHiveDamaged,
       {"is damaged", "cut short (only 100 bytes)"},
       false},
      {"a wrong header checksum",
       [](Bytes b) {
         b[0x30] ^= 0x01;  // in the header's file name field, not fixed up
         return b;
       },
       {},
       kHiveDamaged,
       {"is damaged", "checksum is wrong"},
       false},
      {"not a hive",
       [](const Bytes&) {
         const std::string text = "Windows Registry Editor Version 5.00\r\n";
         return Bytes(text.begin(), text.end());
       },
       {},
       kHiveDamaged,
       {"not a registry hive"},
       false},
      {"empty", [](const Bytes&) { return Bytes{}; }, {}, kHiveDamaged, {"empty"}, false},
      {"a header hivex does not accept (format version 2)",
       [](Bytes b) {
         Put32(b, 0x14, 2);
         test_hive::FixChecksum(b);
         return b;
       },
       {},
       kHiveDamaged,
       {"is damaged: hivex cannot read it"},
       false},
      {"no bins after a sound header",
       [](Bytes b) {
         b[0x1000] = 'x';  // "hbin" -> "xbin"
         return b;
       },
       {},
       kHiveDamaged,
       {"is damaged: hivex cannot read it"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_hive::TempFolder dir;
    const std::string path = dir / "SOFTWARE";
    const Bytes bytes = c.hive(CleanHive(dir));
    test_hive::WriteBytes(path, bytes);
    for (const auto& [name, log] : c.logs) test_hive::WriteBytes(dir / name, log);
    const std::vector<std::string> names_before = Names(dir.path());

    HiveRegistry registry;
    registry.SetSoftwareHive(path);
    const std::vector<RegistryError> refused = registry.OpenAll();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code(), c.code);
    EXPECT_EQ(refused[0].value_name(), "HKEY_LOCAL_MACHINE\\SOFTWARE");
    for (const std::string& words : c.says)
      EXPECT_NE(refused[0].reason().find(words), std::string::npos) << refused[0].reason();
    EXPECT_NE(refused[0].reason().find(path), std::string::npos) << refused[0].reason();
    // Every later call meets the same refusal, and nothing is written.
    long code = 0;
    EXPECT_EQ(ErrorOf([&] { registry.ReadValue(kValue); }, &code), refused[0].reason());
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ErrorOf([&] { registry.WriteString(kValue, "0"); }, &code), refused[0].reason());
    EXPECT_EQ(ErrorOf([&] { registry.DeleteValue(kValue); }, &code), refused[0].reason());
    EXPECT_FALSE(registry.HasChanges());
    registry.Commit();
    EXPECT_EQ(test_hive::ReadBytes(path), bytes);
    EXPECT_EQ(Names(dir.path()), names_before);

    // Forced, a hive Windows did not finish opens; a damaged one is refused all the same.
    HiveOptions force;
    force.force = true;
    HiveRegistry forced(force);
    forced.SetSoftwareHive(path);
    if (c.force_opens) {
      EXPECT_EQ(forced.ReadValue(kValue), kPlanted);
    } else {
      EXPECT_EQ(ErrorOf([&] { forced.ReadValue(kValue); }, &code), refused[0].reason());
    }
  }
}

TEST(HiveSafetyTest, LogsWithNothingNewerDoNotStandInTheWay) {
  Bytes torn = test_hive::EmptyHive("ROOT", 99);
  torn[0x100] ^= 0xFF;  // its header no longer matches its checksum
  const struct {
    const char* name;
    Bytes log;
  } logs[] = {
      {"SOFTWARE.LOG1", test_hive::EmptyHive("ROOT", 39)},  // older
      {"SOFTWARE.LOG2", test_hive::EmptyHive("ROOT", 40)},  // as new as the hive
      {"SOFTWARE.LOG", {}},                                 // empty, as Windows leaves them
      {"software.log2", torn},                              // torn: Windows cannot use it either
      {"SYSTEM.LOG1", test_hive::EmptyHive("ROOT", 99)},    // another hive's
      {"SOFTWARE.LOG1.old", test_hive::EmptyHive("ROOT", 99)},
  };
  for (const auto& l : logs) {
    SCOPED_TRACE(l.name);
    test_hive::TempFolder dir;
    test_hive::WriteBytes(dir / "SOFTWARE", CleanHive(dir));
    test_hive::WriteBytes(dir / l.name, l.log);
    EXPECT_EQ(CheckHiveFile(dir / "SOFTWARE", false), std::nullopt);
  }
}

// A file system mounted for the test (tmpfs); needs root and skips without it.
class TestMount {
 public:
  TestMount(const std::string& folder, const std::string& options) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TestMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(HiveSafetyTest, AReadOnlyPartitionIsReportedFirstAndCanStillBeRead) {
  test_hive::TempFolder dir;
  const std::string config = dir / "config";
  std::filesystem::create_directories(config);
  EXPECT_EQ(WhyNotWritable(config), std::nullopt);
  TestMount mount(config, "size=1m");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a file system for the test needs root";
  const Bytes bytes = CleanHive(dir);
  test_hive::WriteBytes(config + "/SOFTWARE", bytes);
  ASSERT_TRUE(mount.MakeReadOnly());

  const auto why = WhyNotWritable(config);
  ASSERT_TRUE(why);
  for (const char* words : {"mounted read-only", "Fast Startup", "shutdown /s /t 0", "read-write"})
    EXPECT_NE(why->find(words), std::string::npos) << *why;
  EXPECT_NE(why->find(config), std::string::npos) << *why;

  HiveRegistry registry;
  registry.SetSoftwareHive(config + "/SOFTWARE");
  EXPECT_EQ(registry.ReadValue(kValue), kPlanted);
  registry.WriteString(kValue, "0");
  try {
    registry.Commit();
    ADD_FAILURE() << "committed to a read-only partition";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kHiveWriteProtected);
    EXPECT_EQ(e.reason(), *why);
  }
  EXPECT_TRUE(registry.HasChanges());
  EXPECT_EQ(test_hive::ReadBytes(config + "/SOFTWARE"), bytes);
}

TEST(HiveSafetyTest, ACommitThatFailsLeavesTheHiveAndNothingElse) {
  test_hive::TempFolder dir;
  const std::string config = dir / "config";
  std::filesystem::create_directories(config);
  // Room for the hive, not for a second copy of it with a large value.
  TestMount mount(config, "size=16k");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a file system for the test needs root";
  const Bytes bytes = CleanHive(dir);
  test_hive::WriteBytes(config + "/SOFTWARE", bytes);

  HiveRegistry registry;
  registry.SetSoftwareHive(config + "/SOFTWARE");
  registry.WriteValue(kValue, RegValue{kRegBinary, Bytes(64 * 1024, 0xAB)});
  try {
    registry.Commit();
    ADD_FAILURE() << "a copy larger than the file system was written";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kHiveCannotWrite);
    EXPECT_EQ(e.value_name(), "HKEY_LOCAL_MACHINE\\SOFTWARE");
    EXPECT_NE(e.reason().find(config + "/SOFTWARE"), std::string::npos) << e.reason();
    EXPECT_NE(e.reason().find("The hive is as it was"), std::string::npos) << e.reason();
  }
  EXPECT_EQ(test_hive::ReadBytes(config + "/SOFTWARE"), bytes);
  EXPECT_EQ(Names(config), std::vector<std::string>{"SOFTWARE"});
  // The change is still there to be committed once there is room.
  EXPECT_TRUE(registry.HasChanges());
  EXPECT_EQ(registry.ReadValue(kValue), (RegValue{kRegBinary, Bytes(64 * 1024, 0xAB)}));
}

TEST(HiveSafetyTest, ACommitCutOffBeforeTheRenameLeavesTheHiveByteForByte) {
  test_hive::TempFolder dir;
  const std::string path = dir / "SOFTWARE";
  const Bytes bytes = CleanHive(dir);
  test_hive::WriteBytes(path, bytes);

  // The process ends, as in a crash or a pulled plug, once the new copy is complete and flushed.
  constexpr int kCutOff = 42;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HiveOptions options;
    options.before_replace = [](const std::string&, const std::string&) { ::_exit(kCutOff); };
    HiveRegistry registry(options);
    registry.SetSoftwareHive(path);
    try {
      registry.WriteString(kValue, "0");
      registry.WriteString("HKEY_LOCAL_MACHINE\\SOFTWARE\\New\\W", "w");
      registry.Commit();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), kCutOff) << "the commit did not reach the point of the rename";

  EXPECT_EQ(test_hive::ReadBytes(path), bytes);
  HiveRegistry after;
  after.SetSoftwareHive(path);
  EXPECT_EQ(after.ReadValue(kValue), kPlanted);
  // What was cut off is a whole new hive beside it, which takes nothing's place.
  std::vector<std::string> names = Names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "SOFTWARE");
  HiveRegistry copy;
  copy.SetSoftwareHive(dir / names[0]);
  EXPECT_EQ(copy.ReadValue(kValue), (RegValue{kRegSz, {0x30, 0, 0, 0}}));
}

// Before a new copy replaces a hive it is read back from bin to bin: a copy whose bins do not
// follow one another to the end the base block gives, or whose root is no key, is refused.
TEST(HiveSafetyTest, ANewCopyIsReadBackFromBinToBinBeforeItIsTrusted) {
  test_hive::TempFolder dir;
  const std::string planting = dir / "planting";
  test_hive::WriteBytes(planting, test_hive::EmptyHive());
  std::string error;
  // Values larger than a bin's 4 KiB: the hive gets bins of other sizes after its first.
  ASSERT_TRUE(test_hive::Plant(planting,
                               {{"Policies", "A", kRegBinary, Bytes(5000, 0xA1)},
                                {"Policies", "B", kRegBinary, Bytes(9000, 0xB2)},
                                {"Policies", "C", kRegDword, {1, 0, 0, 0}}},
                               &error))
      << error;
  const Bytes whole = test_hive::ReadBytes(planting);
  // Where the bins are, found here from their headers: offset in the file and size.
  std::vector<std::pair<size_t, size_t>> bins;
  for (size_t at = test_hive::kBaseBlockSize; at + 12 <= whole.size();) {
    const size_t size = test_hive::Get32(whole, at + 8);
    ASSERT_GE(size, 0x1000u);
    bins.emplace_back(at, size);
    at += size;
  }
  ASSERT_GE(bins.size(), 3u) << "the planted hive has too few bins to spoil one in the middle";
  const size_t second = bins[1].first, last = bins.back().first;

  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"whole", [](Bytes&) {}},
      {"a bin's mark", [&](Bytes& b) { b[second] = 'x'; }},
      {"a bin's own offset", [&](Bytes& b) { Put32(b, second + 4, 0); }},
      {"a bin's size", [&](Bytes& b) { Put32(b, second + 8, bins[1].second + 0x1000); }},
      {"a bin's size, not whole pages", [&](Bytes& b) { Put32(b, second + 8, 0x1800); }},
      {"a page of zeros", [&](Bytes& b) { std::fill_n(b.begin() + last, 0x1000, 0); }},
      {"the last page missing", [](Bytes& b) { b.resize(b.size() - 0x1000); }},
      {"a page more", [](Bytes& b) { b.resize(b.size() + 0x1000, 0); }},
      {"the root not a key", [](Bytes& b) { Put32(b, 0x24, test_hive::Get32(b, 0x24) + 8); }},
      {"the root past the bins", [](Bytes& b) { Put32(b, 0x24, 0x7FFFFF00); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = whole;
    c.spoil(bytes);
    const std::string path = dir / "copy";
    test_hive::WriteBytes(path, bytes);
    const auto wrong = CheckHiveLayout(path);
    if (std::string(c.what) == "whole")
      EXPECT_EQ(wrong, std::nullopt) << *wrong;
    else
      EXPECT_NE(wrong, std::nullopt);
  }
}

}  // namespace
}  // namespace qm::hive
