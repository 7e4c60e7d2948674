// Group Policy registry files: a file written out byte by byte here, every value type read and
// written back unchanged, and damaged files refused with what is wrong and where.
#include "policy/registry_pol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/policy/pol_for_tests.h"

namespace qm {
namespace {

using pol_fixtures::Bytes;
using pol_fixtures::Entry;
using pol_fixtures::Header;

// The header, then [K;V;REG_DWORD;4;01 00 00 00], every byte written out.
const Bytes kOneDword = {
    0x50, 0x52, 0x65, 0x67, 0x01, 0x00, 0x00, 0x00,  // "PReg", version 1
    0x5B, 0x00,                                      // [      offset 8
    0x4B, 0x00, 0x00, 0x00,                          // "K"    offset 10
    0x3B, 0x00,                                      // ;      offset 14
    0x56, 0x00, 0x00, 0x00,                          // "V"    offset 16
    0x3B, 0x00,                                      // ;      offset 20
    0x04, 0x00, 0x00, 0x00,                          // type   offset 22
    0x3B, 0x00,                                      // ;      offset 26
    0x04, 0x00, 0x00, 0x00,                          // size   offset 28
    0x3B, 0x00,                                      // ;      offset 32
    0x01, 0x00, 0x00, 0x00,                          // data   offset 34
    0x5D, 0x00,                                      // ]      offset 38
};

// The bytes are written out by hand, so reader and writer are each held to a fixed layout rather
// than only to each other: reading gives one entry, and writing the same fields gives back all 40
// bytes.
TEST(RegistryPol, ReadsAndWritesAFileWrittenOutByHand) {
  PolError error{};
  const auto entries = ReadRegistryPol(kOneDword, &error);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  const PolEntry& e = (*entries)[0];
  EXPECT_EQ(e.key, u"K");
  EXPECT_EQ(e.value, u"V");
  EXPECT_EQ(e.type, 4u);
  EXPECT_EQ(e.data, (Bytes{1, 0, 0, 0}));
  // The offset is where the entry's opening bracket sits, 8, straight after the four magic bytes
  // and the four version bytes.
  EXPECT_EQ(e.offset, 8u);

  PolEntry made;
  made.key = u"K";
  made.value = u"V";
  made.type = 4;
  made.data = {1, 0, 0, 0};
  // made never sets offset, yet the written bytes must still match, so the writer lays entries out
  // from key, value, type and data alone.
  EXPECT_EQ(WriteRegistryPol({made}), kOneDword);
}

TEST(RegistryPol, AHeaderAloneHoldsNoEntries) {
  PolError error{};
  // A header with nothing after it is a valid file with no entries, not an error, and writing no
  // entries gives back exactly that header.
  const auto entries = ReadRegistryPol(Header(), &error);
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty());
  EXPECT_EQ(WriteRegistryPol({}), Header());
}

// The rows cover the listed value types, a type number outside them, empty data, data holding the
// bracket and semicolon bytes, non-ASCII names, deletion markers and an empty key and value; the
// size field alone decides where each data block ends.
TEST(RegistryPol, EveryTypeComesBackByteForByte) {
  const struct {
    std::u16string key, value;
    uint32_t type;
    Bytes data;
  } rows[] = {
      {u"Software\\Policies\\A", u"Sz", 1, {'x', 0, 0, 0}},
      {u"Software\\Policies\\A", u"Expand", 2, {'%', 0, 'a', 0, '%', 0, 0, 0}},
      {u"Software\\Policies\\A", u"Bin", 3, {0x00, 0xFF, 0x7F}},
      {u"Software\\Policies\\A", u"Dword", 4, {0x78, 0x56, 0x34, 0x12}},
      {u"Software\\Policies\\A", u"BigEndian", 5, {0x12, 0x34, 0x56, 0x78}},
      {u"Software\\Policies\\A", u"Link", 6, {'L', 0}},
      {u"Software\\Policies\\A", u"Multi", 7, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
      {u"Software\\Policies\\A", u"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Software\\Policies\\A", u"None", 0, {}},
      {u"Software\\Policies\\A", u"Odd type", 0x1F, {0xAB}},
      // The separators' bytes inside data: the size decides where data ends.
      {u"Software\\Policies\\A", u"Brackets", 3, {0x5D, 0x00, 0x3B, 0x00, 0x5B, 0x00}},
      // Not ASCII, and markers as Group Policy writes them.
      {u"Software\\Pol\u00edticas\\\u00d1", u"\u00e9", 1, {0xE9, 0, 0, 0}},
      {u"Software\\Policies\\A", u"**del.Sz", 1, {' ', 0, 0, 0}},
      {u"Software\\Policies\\A", u"**delvals.", 1, {' ', 0, 0, 0}},
      {u"", u"", 4, {0, 0, 0, 0}},
  };
  Bytes file = Header();
  for (const auto& r : rows) pol_fixtures::Append(file, Entry(r.key, r.value, r.type, r.data));
  PolError error{};
  const auto entries = ReadRegistryPol(file, &error);
  // On a refusal the problem number and offset are printed, since the assertion alone would not
  // say which row broke the file.
  ASSERT_TRUE(entries.has_value()) << int(error.problem) << " at " << error.offset;
  ASSERT_EQ(entries->size(), std::size(rows));
  // The first entry starts right after the 8-byte header; each later one starts where the previous
  // row's encoding ends.
  size_t offset = 8;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*entries)[i].key, rows[i].key);
    EXPECT_EQ((*entries)[i].value, rows[i].value);
    EXPECT_EQ((*entries)[i].type, rows[i].type);
    EXPECT_EQ((*entries)[i].data, rows[i].data);
    EXPECT_EQ((*entries)[i].offset, offset);
    offset += Entry(rows[i].key, rows[i].value, rows[i].type, rows[i].data).size();
  }
  // Writing back the entries just read must rebuild the file byte for byte.
  EXPECT_EQ(WriteRegistryPol(*entries), file);
}

// Each case breaks kOneDword in one way and expects a refusal with a problem and the offset where
// reading stopped: for a field cut short that is where the field starts, and for a wrong separator
// it is where the separator was expected.
TEST(RegistryPol, DamagedFilesAreRefusedWithWhatAndWhere) {
  // with overwrites bytes from the given offset and keeps the length of 40.
  auto with = [](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = kOneDword;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // first keeps only the first n bytes; plus appends bytes after the complete entry.
  auto first = [](size_t n) { return Bytes(kOneDword.begin(), kOneDword.begin() + n); };
  auto plus = [](Bytes tail) {
    Bytes b = kOneDword;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // Worked through: "size past the end" writes 00 01 at offset 28, a size of 256, while only 6
  // bytes follow the semicolon at 32, so kSizePastEnd points at the size field; a size of 6
  // instead swallows the closing bracket as data, and the missing bracket is reported at 40.
  const struct {
    const char* what;
    Bytes bytes;
    PolProblem problem;
    size_t offset;
  } cases[] = {
      {"empty", {}, PolProblem::kBadHeader, 0},
      {"not PReg", with(3, {'G'}), PolProblem::kBadHeader, 0},
      {"a .reg file", {0xFF, 0xFE, 'W', 0, 'i', 0, 'n', 0}, PolProblem::kBadHeader, 0},
      {"no version", first(4), PolProblem::kBadHeader, 4},
      {"half a version", first(6), PolProblem::kBadHeader, 4},
      {"version 2", with(4, {2}), PolProblem::kBadHeader, 4},
      {"half a bracket", first(9), PolProblem::kTruncated, 8},
      {"no bracket", with(8, {'K'}), PolProblem::kMissingSeparator, 8},
      {"key without its zero", first(12), PolProblem::kTruncated, 12},
      {"no ; after the key", with(14, {':'}), PolProblem::kMissingSeparator, 14},
      {"no ; after the value", with(20, {0x5D}), PolProblem::kMissingSeparator, 20},
      {"type cut short", first(24), PolProblem::kTruncated, 22},
      {"no ; after the type", with(26, {0, 0}), PolProblem::kMissingSeparator, 26},
      {"no ; after the size", with(32, {0x5D}), PolProblem::kMissingSeparator, 32},
      {"size past the end", with(28, {0x00, 0x01}), PolProblem::kSizePastEnd, 28},
      {"size of all that is left", with(28, {6}), PolProblem::kTruncated, 40},
      {"data without its bracket", first(38), PolProblem::kTruncated, 38},
      {"half a closing bracket", first(39), PolProblem::kTruncated, 38},
      {"wrong closing bracket", with(38, {')'}), PolProblem::kMissingSeparator, 38},
      {"a stray byte after an entry", plus({0x5B}), PolProblem::kTruncated, 40},
      {"a second entry without its bracket", plus({0x3B, 0x00}), PolProblem::kMissingSeparator, 40},
      {"a second entry cut short", plus(Bytes(kOneDword.begin() + 8, kOneDword.end() - 1)),
       PolProblem::kTruncated, 70},
  };
  // "a second entry cut short" appends kOneDword's entry without its last byte at offset 40, so
  // its closing bracket would start at 40 + 30 = 70, the offset expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The offset starts at 999, which no case expects, so every refusal must set it rather than
    // leave the old value.
    PolError error{PolProblem::kMissingSeparator, 999};
    EXPECT_FALSE(ReadRegistryPol(c.bytes, &error).has_value());
    EXPECT_EQ(error.problem, c.problem);
    EXPECT_EQ(error.offset, c.offset);
  }
}

}  // namespace
}  // namespace qm
