// Backup files: the exact text the registry editor imports, every type, the escapes, the
// wrapping of long data, a round trip of awkward values, and refusal of anything else.
#include "policy/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// A registry editor file in memory: the byte-order mark FF FE, then each UTF-16 unit low byte
// first, with no terminator added. WriteRegFile produces this form, and ReadRegFile refuses UTF-8
// without the mark.
std::vector<uint8_t> Utf16File(const std::u16string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// Each int is cut to its low byte, so values such as 0xA0 and 0xFF fit in an initializer list of
// ints.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(RegFile, WritesTheEditorsFormatForEveryType) {
  const std::vector<RegFileEntry> entries = {
      {"HKEY_CURRENT_USER\\Software\\Test", "Plain", {kRegSz, Bytes({'1', 0, 0, 0})}},
      {"HKEY_CURRENT_USER\\Software\\Test",
       "Q\"B\\",
       {kRegSz, Bytes({'a', 0, '"', 0, 'b', 0, '\\', 0, 'c', 0, 0, 0})}},
      {"HKEY_CURRENT_USER\\Software\\Test", "D", {kRegDword, Bytes({0x01, 0x02, 0x00, 0xA0})}},
      {"HKEY_CURRENT_USER\\Software\\Test", "B", {kRegBinary, Bytes({0x01, 0x00})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "E", {kRegExpandSz, Bytes({'%', 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "M", {kRegMultiSz, Bytes({'a', 0, 0, 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Q", {kRegQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0})}},
      // A string without its terminator, and a DWORD of two bytes, keep their exact bytes.
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Odd", {kRegSz, Bytes({'1', 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Short", {kRegDword, Bytes({1, 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Empty", {kRegBinary, {}}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Nul", {kRegSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "CR", {kRegSz, Bytes({'a', 0, '\r', 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "Big", {kRegNone + 0x1F, Bytes({0xAB})}},
      {"HKEY_LOCAL_MACHINE\\Software\\T2", "", {kRegSz, Bytes({'x', 0, 0, 0})}},
  };
  // Consecutive entries with the same key share one bracketed key line, and each group ends with a
  // blank line. Other types use hex(n) with n in lower-case hex (2, 7, b, 1f), REG_BINARY uses
  // plain hex:, and an empty value name is written as @.
  const std::u16string expected =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Test]\r\n"
      u"\"Plain\"=\"1\"\r\n"
      u"\"Q\\\"B\\\\\"=\"a\\\"b\\\\c\"\r\n"
      u"\"D\"=dword:a0000201\r\n"
      u"\"B\"=hex:01,00\r\n"
      u"\r\n"
      u"[HKEY_LOCAL_MACHINE\\Software\\T2]\r\n"
      u"\"E\"=hex(2):25,00,00,00\r\n"
      u"\"M\"=hex(7):61,00,00,00,00,00\r\n"
      u"\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      u"\"Odd\"=hex(1):31,00\r\n"
      u"\"Short\"=hex(4):01,00\r\n"
      u"\"Empty\"=hex:\r\n"
      u"\"Nul\"=hex(1):61,00,00,00,62,00,00,00\r\n"
      u"\"CR\"=hex(1):61,00,0d,00,00,00\r\n"
      u"\"Big\"=hex(1f):ab\r\n"
      u"@=\"x\"\r\n"
      u"\r\n";
  EXPECT_EQ(WriteRegFile(entries), Utf16File(expected));
}

// key_only entries write their bracketed key line and a blank line with no value. Reading back
// returns value entries only, so these three entries read as one.
TEST(RegFile, AKeyWithNoValueIsAKeyLineAloneAndReadsAsNothingToSet) {
  const std::string classes = "HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile";
  const std::vector<RegFileEntry> entries = {
      {classes, {}, {}, true},
      {classes + "\\shell", {}, {}, true},
      {classes + "\\shell\\open\\command", "", {kRegSz, Bytes({'x', 0, 0, 0})}},
  };
  const std::vector<uint8_t> bytes = WriteRegFile(entries);
  EXPECT_EQ(
      bytes,
      Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                u"\r\n"
                u"[HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile]\r\n"
                u"\r\n"
                u"[HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell]\r\n"
                u"\r\n"
                u"[HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell\\open\\command]\r\n"
                u"@=\"x\"\r\n"
                u"\r\n"));
  RegFileError error{};
  const auto read = ReadRegFile(bytes, &error);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].key, classes + "\\shell\\open\\command");
  EXPECT_FALSE((*read)[0].key_only);
}

// Each byte takes three characters "xx," and continued lines start with two blanks. The 60 bytes
// split 23, 25 and 12, and the last line has no comma and no backslash.
TEST(RegFile, LongDataWrapsAtEightyColumnsLikeTheEditor) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 60; ++i) data.push_back(static_cast<uint8_t>(i));
  const std::vector<uint8_t> file =
      WriteRegFile({{"HKEY_CURRENT_USER\\K", "Big", {kRegBinary, data}}});
  // 23 bytes after "Big"=hex: make 79 characters and the backslash; then 25 bytes a line.
  std::u16string expected =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
      u"\"Big\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,"
      u"12,13,14,15,16,\\\r\n"
      u"  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,"
      u"2c,2d,2e,2f,\\\r\n"
      u"  30,31,32,33,34,35,36,37,38,39,3a,3b\r\n\r\n";
  EXPECT_EQ(file, Utf16File(expected));
}

// Every value must come back with the same key, name, type and bytes, in the written order. This
// includes strings of odd length, with a lone surrogate or with no bytes at all, and the return to
// key A after B\C.
TEST(RegFile, EveryValueComesBackByteForByte) {
  std::vector<uint8_t> long_binary;
  // i * 7 is cut to a byte; the 300 bytes span several wrapped lines.
  for (int i = 0; i < 300; ++i) long_binary.push_back(static_cast<uint8_t>(i * 7));
  const std::vector<RegFileEntry> entries = {
      {"HKEY_CURRENT_USER\\A", "dword1", {kRegDword, Bytes({1, 0, 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "dword0", {kRegDword, Bytes({0, 0, 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "text1", {kRegSz, Bytes({'1', 0, 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "empty text", {kRegSz, Bytes({0, 0})}},
      {"HKEY_CURRENT_USER\\A", "no bytes", {kRegSz, {}}},
      {"HKEY_CURRENT_USER\\A", "odd bytes", {kRegSz, Bytes({'1', 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "accents", {kRegSz, Bytes({0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "lone surrogate", {kRegSz, Bytes({0x00, 0xD8, 0, 0})}},
      {"HKEY_CURRENT_USER\\A", "escapes \\ \"", {kRegSz, Bytes({'\\', 0, '"', 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\B\\C", "binary", {kRegBinary, long_binary}},
      {"HKEY_LOCAL_MACHINE\\B\\C", "expand", {kRegExpandSz, Bytes({'%', 0, 'X', 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\B\\C",
       "multi",
       {kRegMultiSz, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})}},
      {"HKEY_LOCAL_MACHINE\\B\\C", "qword", {kRegQword, Bytes({9, 8, 7, 6, 5, 4, 3, 2})}},
      {"HKEY_LOCAL_MACHINE\\B\\C", "none", {kRegNone, Bytes({1})}},
      {"HKEY_CURRENT_USER\\A", "back in A", {kRegDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF})}},
      {"HKEY_LOCAL_MACHINE\\Software\\Classes\\.exe", "", {kRegSz, Bytes({'x', 0, 0, 0})}},
      {"HKEY_USERS\\S-1-5-21-1-2-3-1001\\D", "", {kRegExpandSz, Bytes({'y', 0})}},
  };
  RegFileError error{};
  const auto read = ReadRegFile(WriteRegFile(entries), &error);
  // On failure the message gives the reader's problem code and the line it stopped at.
  ASSERT_TRUE(read) << "problem " << static_cast<int>(error.problem) << " at line " << error.line;
  ASSERT_EQ(read->size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*read)[i].key, entries[i].key) << entries[i].value;
    EXPECT_EQ((*read)[i].value, entries[i].value);
    EXPECT_EQ((*read)[i].data.type, entries[i].data.type) << entries[i].value;
    EXPECT_EQ((*read)[i].data.data, entries[i].data.data) << entries[i].value;
  }
}

// A value near the registry's limit spans thousands of continued lines; and a file far larger
// than any backup is refused before it is looked at.
TEST(RegFile, LargeValuesComeBackAndHugeFilesAreRefused) {
  // One mebibyte whose bytes vary with position, so a lost or repeated continued line changes the
  // data compared.
  std::vector<uint8_t> big(1 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  const std::vector<RegFileEntry> entries = {{"HKEY_CURRENT_USER\\A", "big", {kRegBinary, big}}};
  // A null error pointer is accepted when the caller needs no details.
  const auto read = ReadRegFile(WriteRegFile(entries), nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].data.data, big);

  std::vector<uint8_t> huge = WriteRegFile(entries);
  // resize pads with 0x20 bytes to 16 MiB plus 2, an even length, so the refusal must be
  // kTooLarge, not a fault of encoding. The limit lies above the first file's size and below this
  // one.
  huge.resize(16 * 1024 * 1024 + 2, ' ');
  RegFileError error{};
  EXPECT_FALSE(ReadRegFile(huge, &error));
  EXPECT_EQ(error.problem, RegFileProblem::kTooLarge);
}

// The reader accepts an empty line before the header, LF line ends, comment lines, a lower-case
// root kept as written, upper-case hex, blanks around "=" and between bytes, hex(B) as a QWORD,
// and a value continued on the next line.
TEST(RegFile, ReadsTheEditorsOwnSpellings) {
  // LF line ends, a comment, upper-case hex, blanks around the bytes, a continued line.
  const auto read = ReadRegFile(Utf16File(u"\nWindows Registry Editor Version 5.00\n"
                                          u"; made by hand\n"
                                          u"[hkey_local_machine\\Software\\X]\n"
                                          u"\"A\"=dword:0000FFFF\n"
                                          u"\"B\" = hex(B): 01, 02 ,\\\n"
                                          u"    03,04,05,06,07,08\n"
                                          u"\"C\"=\"\"\n"),
                                nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].key, "hkey_local_machine\\Software\\X");
  // dword:0000FFFF is stored little-endian, as FF FF 00 00.
  EXPECT_EQ((*read)[0].data, (RegValue{kRegDword, Bytes({0xFF, 0xFF, 0, 0})}));
  EXPECT_EQ((*read)[1].data, (RegValue{kRegQword, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}));
  // An empty quoted string reads as just its two-byte terminator.
  EXPECT_EQ((*read)[2].data, (RegValue{kRegSz, Bytes({0, 0})}));
}

// The backup names the copies of the Group Policy files in comment lines, which the registry
// editor skips: written after the header, read back in order, with the ';' and its blanks gone.
TEST(RegFile, CommentsAfterTheHeaderComeBackInOrder) {
  const std::vector<RegFileEntry> entries = {
      {"HKEY_CURRENT_USER\\Software\\X", "A", RegValue{kRegDword, Bytes({1, 0, 0, 0})}}};
  // Each comment is written as "; " and its text, right after the header and before the blank line
  // that opens the first key.
  EXPECT_EQ(WriteRegFile(entries, {"first | one", "C:\\b.pol"}),
            Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                      u"; first | one\r\n"
                      u"; C:\\b.pol\r\n"
                      u"\r\n"
                      u"[HKEY_CURRENT_USER\\Software\\X]\r\n"
                      u"\"A\"=dword:00000001\r\n"
                      u"\r\n"));
  std::vector<std::string> comments;
  // Comments are collected wherever they stand, before or after a key line. The ";" and the blanks
  // are trimmed from both ends, and a lone ";" still yields an empty comment.
  const auto read = ReadRegFile(Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                                          u";no blank\r\n"
                                          u"[HKEY_CURRENT_USER\\Software\\X]\r\n"
                                          u"  ;   indented, ñ \r\n"
                                          u"\"A\"=dword:00000001\r\n"
                                          u";\r\n"),
                                nullptr, &comments);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 1u);
  EXPECT_EQ(comments, (std::vector<std::string>{"no blank", "indented, ñ", ""}));
}

TEST(RegFile, RefusesWhatIsNotOurSubsetAndSaysWhere) {
  const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::u16string key = u"[HKEY_CURRENT_USER\\Software\\X]\r\n";
  std::vector<uint8_t> utf8_file;
  for (char c : std::string("Windows Registry Editor Version 5.00\r\n")) utf8_file.push_back(c);
  std::vector<uint8_t> odd = Utf16File(head + key);
  // One extra byte leaves half a UTF-16 unit, refused as kNotUnicode like a file without the mark
  // or with no bytes.
  odd.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    RegFileProblem problem;
    int line;
  } cases[] = {
      {"UTF-8, no byte-order mark", utf8_file, RegFileProblem::kNotUnicode, 1},
      {"an odd number of bytes", odd, RegFileProblem::kNotUnicode, 1},
      {"empty", {}, RegFileProblem::kNotUnicode, 1},
      {"only the mark", Utf16File(u""), RegFileProblem::kNoHeader, 1},
      {"version 4", Utf16File(u"REGEDIT4\r\n" + key), RegFileProblem::kNoHeader, 1},
      {"another root", Utf16File(head + u"[HKEY_CLASSES_ROOT\\x]\r\n"), RegFileProblem::kBadKey, 3},
      {"a root alone", Utf16File(head + u"[HKEY_CURRENT_USER]\r\n"), RegFileProblem::kBadKey, 3},
      {"abbreviated root", Utf16File(head + u"[HKCU\\Software]\r\n"), RegFileProblem::kBadKey, 3},
      {"an unclosed key", Utf16File(head + u"[HKEY_CURRENT_USER\\x\r\n"), RegFileProblem::kBadKey,
       3},
      {"a key deletion", Utf16File(head + u"[-HKEY_CURRENT_USER\\x]\r\n"),
       RegFileProblem::kDeletion, 3},
      {"a value deletion", Utf16File(head + key + u"\"a\"=-\r\n"), RegFileProblem::kDeletion, 4},
      {"a value before any key", Utf16File(head + u"\"a\"=dword:00000001\r\n"),
       RegFileProblem::kOutsideKey, 3},
      {"a default value with a name", Utf16File(head + key + u"@\"a\"=\"x\"\r\n"),
       RegFileProblem::kBadLine, 4},
      {"a default value without data", Utf16File(head + key + u"@=\r\n"), RegFileProblem::kBadData,
       4},
      {"a stray line", Utf16File(head + key + u"hello\r\n"), RegFileProblem::kBadLine, 4},
      {"no equals sign", Utf16File(head + key + u"\"a\" dword:1\r\n"), RegFileProblem::kBadLine, 4},
      {"nine hex digits", Utf16File(head + key + u"\"a\"=dword:000000001\r\n"),
       RegFileProblem::kBadData, 4},
      {"a dword of no digits", Utf16File(head + key + u"\"a\"=dword:\r\n"),
       RegFileProblem::kBadData, 4},
      {"a bad byte", Utf16File(head + key + u"\"a\"=hex:01,zz\r\n"), RegFileProblem::kBadData, 4},
      {"a byte of three digits", Utf16File(head + key + u"\"a\"=hex:100\r\n"),
       RegFileProblem::kBadData, 4},
      {"a trailing comma", Utf16File(head + key + u"\"a\"=hex:01,\r\n"), RegFileProblem::kBadData,
       4},
      {"a continuation at the end", Utf16File(head + key + u"\"a\"=hex:01,\\"),
       RegFileProblem::kBadData, 4},
      {"an unknown escape", Utf16File(head + key + u"\"a\"=\"x\\n\"\r\n"), RegFileProblem::kBadData,
       4},
      {"an unterminated string", Utf16File(head + key + u"\"a\"=\"x\r\n"), RegFileProblem::kBadData,
       4},
      {"text after the string", Utf16File(head + key + u"\"a\"=\"x\"y\r\n"),
       RegFileProblem::kBadData, 4},
      {"an unknown form", Utf16File(head + key + u"\"a\"=qword:1\r\n"), RegFileProblem::kBadData,
       4},
      {"the same value twice", Utf16File(head + key + u"\"a\"=dword:1\r\n\"A\"=dword:2\r\n"),
       RegFileProblem::kDuplicate, 5},
  };
  for (const auto& c : cases) {
    // The error is preset to kBadLine and -1, so a reader that fails without setting both fields
    // shows up.
    RegFileError error{RegFileProblem::kBadLine, -1};
    EXPECT_FALSE(ReadRegFile(c.bytes, &error)) << c.what;
    EXPECT_EQ(error.problem, c.problem) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
  }
}

}  // namespace
}  // namespace qm
