// Reading a hive where it lies: the same keys, names and data as hivex reads (the same handles,
// so that hivex's copy can take over when a hive changes), through the layouts Windows writes and
// hivex does not, and damage said rather than followed.
#include "platform/hive/hive_reader.h"

#include <gtest/gtest.h>
#include <hivex.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hive/hive_registry.h"
#include "tests/hive/hive_fixture.h"
#include "tests/hive/hive_plant.h"

namespace qm::hive {
namespace {

using Bytes = std::vector<uint8_t>;
using test_hive::Put16;
using test_hive::Put32;
using test_hive::ShapedHive;

// A key with its values and subkeys, as one reader sees it.
struct KeyRead {
  // The node or value handle each reader hands out. Since KeyRead compares handles too, both
  // readers must give the same numbers for the same cells.
  size_t handle;
  std::string name;
  // Each value as handle, name, type and data.
  std::vector<std::tuple<size_t, std::string, uint32_t, Bytes>> values;
  std::vector<KeyRead> subkeys;
  // The defaulted comparison runs through the subkeys recursively and in order, so a different
  // order of children counts as a difference.
  bool operator==(const KeyRead&) const = default;
};

// Walks the whole tree depth-first through hivex, freeing each array and string hivex returns. Its
// arrays end at a zero handle.
KeyRead ThroughHivex(hive_h* h, hive_node_h node) {
  KeyRead k{node, {}, {}, {}};
  char* name = hivex_node_name(h, node);
  EXPECT_NE(name, nullptr);
  // A missing name is noted above and stored as empty, so the walk still goes on and the
  // difference shows in the comparison.
  k.name = name ? name : "";
  std::free(name);
  hive_value_h* values = hivex_node_values(h, node);
  for (size_t i = 0; values && values[i]; ++i) {
    char* value_name = hivex_value_key(h, values[i]);
    hive_type type{};
    size_t size = 0;
    char* data = hivex_value_value(h, values[i], &type, &size);
    EXPECT_NE(data, nullptr);
    k.values.emplace_back(values[i], value_name ? value_name : "", static_cast<uint32_t>(type),
                          data ? Bytes(data, data + size) : Bytes{});
    std::free(value_name);
    std::free(data);
  }
  std::free(values);
  hive_node_h* children = hivex_node_children(h, node);
  for (size_t i = 0; children && children[i]; ++i)
    k.subkeys.push_back(ThroughHivex(h, children[i]));
  std::free(children);
  return k;
}

// The same walk through HiveReader, in the same order of calls, so the two KeyReads line up field
// by field.
KeyRead ThroughReader(HiveReader& r, size_t node) {
  KeyRead k{node, {}, {}, {}};
  EXPECT_TRUE(r.KeyName(node, &k.name));
  std::vector<size_t> values, children;
  EXPECT_TRUE(r.Values(node, &values));
  for (size_t v : values) {
    std::string name;
    uint32_t type = 0;
    Bytes data;
    EXPECT_TRUE(r.ValueName(v, &name));
    EXPECT_TRUE(r.ValueData(v, &type, &data));
    k.values.emplace_back(v, name, type, data);
  }
  EXPECT_TRUE(r.Children(node, &children));
  for (size_t c : children) k.subkeys.push_back(ThroughReader(r, c));
  return k;
}

// On failure it prints the error number and reason and returns null, and the caller then stops
// with ASSERT_NE.
std::unique_ptr<HiveReader> OpenReader(const std::string& path) {
  int error = 0;
  std::string why;
  auto reader = HiveReader::Open(path, &error, &why);
  EXPECT_NE(reader, nullptr) << error << " " << why;
  return reader;
}

// Opened with flags 0, so read-only. When hivex refuses the file, an empty KeyRead comes back, and
// it cannot equal our reader's.
KeyRead AllThroughHivex(const std::string& path) {
  hive_h* h = hivex_open(path.c_str(), 0);
  EXPECT_NE(h, nullptr) << "hivex refuses " << path;
  if (!h) return {};
  KeyRead all = ThroughHivex(h, hivex_root(h));
  hivex_close(h);
  return all;
}

TEST(HiveReader, ReadsWhatHivexReadsInTheLayoutsWindowsWrites) {
  test_hive::TempFolder dir;
  const std::string path = dir / "NTUSER.DAT";
  const ShapedHive shaped = test_hive::WindowsShapedHive();
  test_hive::WriteBytes(path, shaped.bytes);
  auto reader = OpenReader(path);
  ASSERT_NE(reader, nullptr);
  // The root's handle is the file offset of its cell's size field, as the fixture recorded it.
  ASSERT_EQ(reader->Root(), shaped.root);
  const KeyRead ours = ThroughReader(*reader, reader->Root());

  // What the hive was made to hold.
  ASSERT_EQ(ours.subkeys.size(), 3u);
  EXPECT_EQ(ours.name, "ROOT");
  // Names come back as UTF-8 whether they were stored as Latin-1 (0xF1 becomes ñ) or as UTF-16LE
  // with a euro sign.
  EXPECT_EQ(ours.subkeys[0].name, "A\u00F1o");
  EXPECT_EQ(ours.subkeys[1].name, "\u00D1and\u00FA\u20AC");
  EXPECT_EQ(ours.subkeys[2].name, "Plain");
  const auto& values = ours.subkeys[0].values;
  ASSERT_EQ(values.size(), 4u);
  // The default value has an empty name, type 1 and the UTF-16LE "x\0" as 'x',0,0,0. The fixture
  // keeps no offset for it, so its handle is taken from what was read.
  EXPECT_EQ(values[0],
            std::make_tuple(std::get<0>(values[0]), std::string(), 1u, Bytes{'x', 0, 0, 0}));
  // Length 0x80000004 has its top bit set, so the four bytes are in the record. The data field 7
  // is itself the data, read as 7,0,0,0.
  EXPECT_EQ(values[1],
            std::make_tuple(shaped.inline_value, std::string("InRecord"), 4u, Bytes{7, 0, 0, 0}));
  // The fixture fills byte n with (n*7) mod 256 across all segments, which are 16344, 16344 and
  // 7312 bytes. A segment out of order or joined at the wrong place changes this.
  Bytes big(ShapedHive::kBigSize);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(values[2], std::make_tuple(shaped.big_value, std::string("Big"), 3u, big));
  // The UTF-16 name is given back as UTF-8, and the DWORD 0x01020304 comes back as bytes 4,3,2,1.
  EXPECT_EQ(values[3], std::make_tuple(shaped.utf16_value, std::string("Gr\u00FC\u00DFe\u20AC"), 4u,
                                       Bytes{4, 3, 2, 1}));

  // And what hivex reads, handle for handle.
  EXPECT_EQ(ours, AllThroughHivex(path));

  // A hive that hivex wrote, with values of several kinds below a few levels of keys.
  const std::string planted = dir / "SOFTWARE";
  // An empty hive from the fixture, which hivex then fills through Plant.
  test_hive::WriteBytes(planted, test_hive::EmptyHive("CMI-CreateHive{SOFTWARE}"));
  std::string error;
  // Plant makes the missing keys along each path. Two values share one key, an empty name is the
  // key's default value, and the last is a 20,000-byte binary.
  ASSERT_TRUE(test_hive::Plant(
      planted,
      {{"Policies\\Microsoft\\Windows\\System", "DisableCMD", kRegDword, {2, 0, 0, 0}},
       {"Policies\\Microsoft\\Windows\\System", "", kRegSz, {}},
       {"Policies\\Explorer", "NoRun", kRegDword, {1, 0, 0, 0}},
       {"Classes\\.exe", "", kRegSz, {'e', 0, 'x', 0, 0, 0}},
       {"Classes\\exefile\\shell\\open\\command",
        "",
        kRegExpandSz,
        {'"', 0, '%', 0, '1', 0, '"', 0, 0, 0}},
       {"Big", "Blob", kRegBinary, Bytes(20000, 0xA5)}},
      &error))
      << error;
  // The file hivex wrote, read again by both readers, must give the same tree, handles included.
  auto again = OpenReader(planted);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ThroughReader(*again, again->Root()), AllThroughHivex(planted));
}

// Each case spoils one field of a fresh copy. The reader must still open it, and then fail, with
// the given errno, on the call that meets the damage. Offsets add 4 to skip a cell's size field.
// In a key's record, 20 is the subkey count, 28 the subkey list, 36 the value count, 72 the name
// length and 76 the name.
TEST(HiveReader, DamageIsSaidAndNotFollowed) {
  const ShapedHive shaped = test_hive::WindowsShapedHive();
  const size_t ano_values = shaped.values_of_ano;
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
    // The call that meets the damage.
    std::function<bool(HiveReader&)> read;
    int error;
  } cases[] = {
      {"a subkey's cell is free", [&](Bytes& b) { Put32(b, shaped.ano, 0x100); },
       [&](HiveReader& r) {
         std::vector<size_t> keys;
         return r.Children(shaped.root, &keys);
       },
       EFAULT},
      {"a list counts more items than its cell holds",
       [&](Bytes& b) { Put16(b, shaped.outer_list + 6, 0xFFFF); },
       [&](HiveReader& r) {
         std::vector<size_t> keys;
         return r.Children(shaped.root, &keys);
       },
       EFAULT},
      {"the key counts another number of subkeys than its lists hold",
       [&](Bytes& b) { Put32(b, shaped.root + 4 + 20, 4); },
       [&](HiveReader& r) {
         std::vector<size_t> keys;
         return r.Children(shaped.root, &keys);
       },
       EFAULT},
      {"lists inside a list inside a list", [&](Bytes& b) { b[shaped.inner_li + 4] = 'r'; },
       [&](HiveReader& r) {
         std::vector<size_t> keys;
         return r.Children(shaped.root, &keys);
       },
       EFAULT},
      {"a list whose offset lies past the file's end",
       [&](Bytes& b) { Put32(b, shaped.root + 4 + 28, 0x7FFFFFF0); },
       [&](HiveReader& r) {
         std::vector<size_t> keys;
         return r.Children(shaped.root, &keys);
       },
       EFAULT},
      {"a name longer than its cell", [&](Bytes& b) { Put16(b, shaped.ano + 4 + 72, 0xFFFF); },
       [&](HiveReader& r) {
         std::string name;
         return r.KeyName(shaped.ano, &name);
       },
       EFAULT},
      {"a UTF-16 name with half a surrogate pair",
       [&](Bytes& b) { Put16(b, shaped.nandu + 4 + 76, 0xD800); },
       [&](HiveReader& r) {
         std::string name;
         return r.KeyName(shaped.nandu, &name);
       },
       EILSEQ},
      {"a value list that holds fewer values than its key counts",
       [&](Bytes& b) { Put32(b, shaped.ano + 4 + 36, 400); },
       [&](HiveReader& r) {
         std::vector<size_t> values;
         return r.Values(shaped.ano, &values);
       },
       EFAULT},
      {"a value list naming a key's cell as a value",
       [&](Bytes& b) {
         // The first entry of the value list now points at the root's key cell. Subtracting the
         // base block's size turns a file offset into a cell offset.
         Put32(b, ano_values + 4, static_cast<uint32_t>(shaped.root - test_hive::kBaseBlockSize));
       },
       [&](HiveReader& r) {
         std::vector<size_t> values;
         return r.Values(shaped.ano, &values);
       },
       EFAULT},
      {"five bytes said to fit in a value's record",
       [&](Bytes& b) { Put32(b, shaped.inline_value + 4 + 4, 0x80000005); },
       [&](HiveReader& r) {
         uint32_t type;
         Bytes data;
         return r.ValueData(shaped.inline_value, &type, &data);
       },
       EFAULT},
      {"segments that hold less than the value's length",
       [&](Bytes& b) { Put32(b, shaped.big_value + 4 + 4, ShapedHive::kBigSize + 100); },
       [&](HiveReader& r) {
         uint32_t type;
         Bytes data;
         return r.ValueData(shaped.big_value, &type, &data);
       },
       EFAULT},
      {"more segments than their list holds",
       [&](Bytes& b) { Put16(b, shaped.big_cell + 4 + 2, 9); },
       [&](HiveReader& r) {
         uint32_t type;
         Bytes data;
         return r.ValueData(shaped.big_value, &type, &data);
       },
       EFAULT},
      {"a cell whose size is the most negative number",
       [&](Bytes& b) { Put32(b, shaped.big_cell, 0x80000000); },
       [&](HiveReader& r) {
         uint32_t type;
         Bytes data;
         return r.ValueData(shaped.big_value, &type, &data);
       },
       EFAULT},
  };
  // Each case gets its own folder and file. errno is reset before the read so that the checked
  // value comes from that read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_hive::TempFolder dir;
    const std::string path = dir / "NTUSER.DAT";
    Bytes bytes = shaped.bytes;
    c.spoil(bytes);
    test_hive::WriteBytes(path, bytes);
    auto reader = OpenReader(path);
    ASSERT_NE(reader, nullptr);
    errno = 0;
    EXPECT_FALSE(c.read(*reader));
    EXPECT_EQ(errno, c.error);
  }
}

// A size or length read from the file is not believed past the file's end: nothing is made of
// it. Run where memory is scarce (2 GiB would not be given), it must not fail for want of it.
TEST(HiveReader, SizesPastTheFileAreNotBelieved) {
  const ShapedHive shaped = test_hive::WindowsShapedHive();
  test_hive::TempFolder dir;
  const std::string cell_path = dir / "cell";
  Bytes bytes = shaped.bytes;
  // As a signed size, 0x80000008 is -2147483640: a cell in use of nearly 2 GiB, in a file of
  // 0x11000 bytes.
  Put32(bytes, shaped.big_cell, 0x80000008);  // a cell of almost 2 GiB, in use
  test_hive::WriteBytes(cell_path, bytes);
  const std::string value_path = dir / "value";
  bytes = shaped.bytes;
  Put32(bytes, shaped.big_value + 4 + 4, 0x7FFFFFF0);  // a value of almost 2 GiB in segments
  test_hive::WriteBytes(value_path, bytes);
  // This runs in EXPECT_EXIT's child process, so the 512 MiB address-space limit binds only there.
  // The child exits with 0 only when the read is refused with EFAULT.
  const auto read_where_memory_is_scarce = [&](const std::string& path) {
    const rlimit scarce{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_AS, &scarce);
    int error = 0;
    std::string why;
    auto reader = HiveReader::Open(path, &error, &why);
    uint32_t type = 0;
    Bytes data;
    const bool read = reader && reader->ValueData(shaped.big_value, &type, &data);
    std::_Exit(!read && errno == EFAULT ? 0 : 1);
  };
  for (const std::string& path : {cell_path, value_path}) {
    SCOPED_TRACE(path);
    // The empty pattern accepts any standard error output, so only the exit code is checked.
    EXPECT_EXIT(read_where_memory_is_scarce(path), ::testing::ExitedWithCode(0), "");
  }
}

TEST(HiveReader, OnlyHivesOfFormatOneAreRead) {
  test_hive::TempFolder dir;
  const std::string path = dir / "SOFTWARE";
  Bytes bytes = test_hive::EmptyHive();
  // The major version becomes 2 while the minor stays 5, so the message reads "2.5".
  Put32(bytes, 0x14, 2);
  test_hive::WriteBytes(path, bytes);
  int error = -1;
  std::string why;
  EXPECT_EQ(HiveReader::Open(path, &error, &why), nullptr);
  // A refused format leaves error at 0, while a missing file gives ENOENT and reuses the same
  // variable.
  EXPECT_EQ(error, 0);
  EXPECT_EQ(why, "its format version is 2.5, not 1.x");
  EXPECT_EQ(HiveReader::Open(dir / "missing", &error, &why), nullptr);
  EXPECT_EQ(error, ENOENT);
}

// Through the registry: a key's name that is not text (half a surrogate pair) is damage, as it is
// to hivex, and a look-up that must pass it says so instead of passing it by.
TEST(HiveReader, ANameThatIsNotTextIsDamageToALookUpThatPassesIt) {
  test_hive::TempFolder dir;
  const std::string path = dir / "NTUSER.DAT";
  ShapedHive shaped = test_hive::WindowsShapedHive();
  // The same lone surrogate as the EILSEQ case, now at the start of "Ñandú€".
  Put16(shaped.bytes, shaped.nandu + 4 + 76, 0xD800);
  test_hive::WriteBytes(path, shaped.bytes);
  const std::string sid = "S-1-5-21-1-2-3-1001";
  HiveRegistry registry;
  registry.AddUserHive(sid, path);
  try {
    // "Ñandú€" sits in the "li" ahead of the "lh" that holds "Plain", so finding "Plain" has to
    // pass the damaged name. The call must throw; returning counts as a failure.
    registry.ReadValue("HKEY_USERS\\" + sid + "\\Plain\\Missing");
    ADD_FAILURE() << "the damaged name was passed by";
  } catch (const RegistryError& e) {
    EXPECT_NE(e.reason().find("is damaged: hivex cannot read the name of a key"), std::string::npos)
        << e.reason();
  }
}

// Through the registry: a hive is read in place until it changes, taken into hivex's copy for
// the change, and read from its new file once written, by the same offsets.
TEST(HiveReader, AHiveWrittenIsReadFromItsNewFileAndCanChangeAgain) {
  test_hive::TempFolder dir;
  const std::string path = dir / "NTUSER.DAT";
  test_hive::WriteBytes(path, test_hive::WindowsShapedHive().bytes);
  const std::string sid = "S-1-5-21-1-2-3-1001";
  const std::string ano_key = "HKEY_USERS\\" + sid + "\\A\u00F1o";
  const std::string ano = ano_key + "\\";
  HiveRegistry registry;
  registry.AddUserHive(sid, path);
  // The first read is made from the file as it lies, before any change.
  EXPECT_EQ(registry.ReadValue(ano + "InRecord"), (RegValue{kRegDword, {7, 0, 0, 0}}));

  // Three changes at once: the in-record DWORD is overwritten, a key path Plain\New is made with a
  // value V, and the segmented value is deleted.
  registry.WriteValue(ano + "InRecord", RegValue{kRegDword, {0, 0, 0, 0}});
  registry.WriteValue("HKEY_USERS\\" + sid + "\\Plain\\New\\V", RegValue{kRegDword, {1, 0, 0, 0}});
  registry.DeleteValue(ano + "Big");
  // An empty result from CommitEach is expected after the write.
  EXPECT_TRUE(registry.CommitEach().empty());
  EXPECT_EQ(registry.ReadValue(ano + "InRecord"), (RegValue{kRegDword, {0, 0, 0, 0}}));
  EXPECT_EQ(registry.ReadValue("HKEY_USERS\\" + sid + "\\Plain\\New\\V"),
            (RegValue{kRegDword, {1, 0, 0, 0}}));
  EXPECT_EQ(registry.ReadValue(ano + "Big"), std::nullopt);
  // What remains keeps its order, with "Big" gone.
  EXPECT_EQ(registry.ValueNames(ano_key),
            (std::vector<std::string>{"", "InRecord", "Gr\u00FC\u00DFe\u20AC"}));

  // Changed again after it was written: the second change goes into a new copy of the new file.
  registry.DeleteValue(ano + "InRecord");
  // New still holds V, so it is not deleted.
  EXPECT_TRUE(registry.DeleteKeyIfEmpty("HKEY_USERS\\" + sid + "\\Plain\\New") == false);
  registry.DeleteValue("HKEY_USERS\\" + sid + "\\Plain\\New\\V");
  EXPECT_TRUE(registry.DeleteKeyIfEmpty("HKEY_USERS\\" + sid + "\\Plain\\New"));
  EXPECT_TRUE(registry.CommitEach().empty());

  // A new registry on the same file shows that both commits reached the file.
  HiveRegistry fresh;
  fresh.AddUserHive(sid, path);
  EXPECT_EQ(fresh.ValueNames(ano_key), (std::vector<std::string>{"", "Gr\u00FC\u00DFe\u20AC"}));
  EXPECT_EQ(fresh.SubkeyNames("HKEY_USERS\\" + sid + "\\Plain"), std::vector<std::string>{});
  EXPECT_EQ(fresh.SubkeyNames("HKEY_USERS\\" + sid),
            (std::vector<std::string>{"A\u00F1o", "\u00D1and\u00FA\u20AC", "Plain"}));

  // A value that is there already as it would be written changes nothing: nothing to write.
  fresh.WriteValue(ano + "Gr\u00FC\u00DFe\u20AC", RegValue{kRegDword, {4, 3, 2, 1}});
  EXPECT_FALSE(fresh.HasChanges());
}

}  // namespace
}  // namespace qm::hive
