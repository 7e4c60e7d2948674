#include "theme/theme_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory_runtime.h"
#include "platform/std_files.h"
#include "theme/guard.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A 24-bit bitmap of w x h pixels, padded with zero bytes to `size` (trailing bytes the
// decoder must ignore). Colours stay clear of 0x42, so no "BM" pair arises by chance.
Bytes Bmp(int w, int h, size_t size = 0, Color c = Rgb(10, 200, 30)) {
  Bytes b = EncodeBmp24(Bitmap(w, h, c));
  if (size > b.size()) b.resize(size, 0);
  return b;
}

void AddRecord(Bytes& file, uint8_t v, uint8_t h, const Bytes& bmp) {
  const uint8_t prefix[8] = {v, 0, 0, 0, h, 0, 0, 0};
  file.insert(file.end(), prefix, prefix + 8);
  file.insert(file.end(), bmp.begin(), bmp.end());
}

Bytes Header() { return Bytes(12, 0xEE); }

class ThemeFileTest : public ::testing::Test {
 protected:
  ThemeFileTest() {
    dir_ = fs::temp_directory_path() /
           ("qm_theme_file_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  ~ThemeFileTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    GeneralBusy = SubBusy = kFalse;
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    std::string error;
    EXPECT_TRUE(WriteAll(path, bytes, &error)) << error;
    return path;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : rt.dialogs.shown) {
      EXPECT_EQ(m.title, "Quillmar");
      out.push_back(m.text);
    }
    return out;
  }

  mem::TestRuntime rt;
  fs::path dir_;
};

const std::string kPrefix = "Error Loading this Theme File! \r\n";

TEST_F(ThemeFileTest, WorkedExample) {
  Bytes file = Header();
  AddRecord(file, 4, 6, Bmp(12, 26, 1000));
  AddRecord(file, 5, 7, Bmp(10, 24, 824));
  ASSERT_EQ(file.size(), 1852u);

  ThemeScanner scanner(file);
  ThemeRecord r;
  ASSERT_TRUE(scanner.Next(r));
  EXPECT_EQ(r.image_offset, 20u);
  EXPECT_EQ(r.image_size, 1000u);
  ASSERT_TRUE(scanner.Next(r));
  EXPECT_EQ(r.image_offset, 1028u);
  EXPECT_EQ(r.image_size, 824u);
  EXPECT_FALSE(scanner.Next(r));

  PictureList pics{PictureObject::Empty(), nullptr, nullptr, nullptr, nullptr};
  LoadThemeFile(Write("example.tsn", file), pics);
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_EQ(pics[0], nullptr);
  ASSERT_TRUE(pics[1] && pics[2]);
  EXPECT_EQ(pics[1]->GetBitmap()->Width(), 12);
  EXPECT_EQ(pics[1]->GetBitmap()->Height(), 26);
  EXPECT_EQ(pics[2]->GetBitmap()->Width(), 10);
  EXPECT_EQ(CornerHeight[1], 4);
  EXPECT_EQ(CornerWidth[1], 6);
  EXPECT_EQ(CornerHeight[2], 5);
  EXPECT_EQ(CornerWidth[2], 7);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(IsSet(GeneralBusy));
}

TEST_F(ThemeFileTest, NothingToLoadIsSilent) {
  CornerWidth[1] = 77;
  Bytes tiny = Header();  // a whole record, but the file is one byte short of 100
  AddRecord(tiny, 3, 3, Bmp(1, 1));
  tiny.resize(99, 0);
  Bytes junk(500, 0x11);         // no record signature anywhere
  Bytes zero_margin = Header();  // a vertical margin of 0 hides the record
  AddRecord(zero_margin, 0, 3, Bmp(4, 4, 200));
  for (const std::string& path :
       {Write("tiny.tsn", tiny), Write("junk.tsn", junk), Write("zero.tsn", zero_margin),
        (dir_ / "missing.tsn").string()}) {
    PictureList pics{nullptr, PictureObject::Empty()};
    LoadThemeFile(path, pics);
    EXPECT_EQ(pics.size(), 1u) << path;
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(CornerWidth[1], 77);

  tiny.resize(100, 0);  // at 100 bytes the same record is found
  PictureList pics;
  LoadThemeFile(Write("tiny100.tsn", tiny), pics);
  EXPECT_EQ(pics.size(), 2u);
  EXPECT_EQ(CornerWidth[1], 3);
}

TEST_F(ThemeFileTest, BmInsideABitmap) {
  // A "BM" pair in the bitmap's pixels-per-metre field (record bytes +46, +47), which decoders
  // ignore, or in its reserved field (+14, +15).
  auto with_pair = [](size_t at) {
    Bytes b = Bmp(6, 6, 300);
    b[at - 8] = 'B';
    b[at - 7] = 'M';
    return b;
  };
  struct Case {
    const char* name;
    size_t pair_at;  // record byte of the pair
    bool second_record;
    size_t want_size;  // of the picture list
    bool first_loaded;
    std::string message;
  } cases[] = {
      // No "BM" from +50 on: the image runs to the end of the file and decodes.
      {"alone", 46, false, 2, true, ""},
      // A later record makes the early pair count: the image is cut 9 bytes before it.
      {"cut", 46, true, 2, false, kPrefix + "Invalid picture"},
      // A pair at +10 to +17 leaves fewer than 2 bytes: the load fails before the append.
      {"too short", 14, true, 1, false, kPrefix + "Invalid procedure call or argument"},
  };
  for (const Case& c : cases) {
    rt.dialogs.shown.clear();
    Bytes file = Header();
    AddRecord(file, 3, 4, with_pair(c.pair_at));
    if (c.second_record) AddRecord(file, 3, 4, Bmp(4, 4));
    PictureList pics;
    LoadThemeFile(Write("pair.tsn", file), pics);
    EXPECT_EQ(pics.size(), c.want_size) << c.name;
    if (pics.size() > 1) {
      EXPECT_EQ(pics[1] != nullptr, c.first_loaded) << c.name;
    }
    EXPECT_EQ(Messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.name;
    EXPECT_FALSE(IsSet(GeneralBusy));
  }
}

TEST_F(ThemeFileTest, ARecordInTheLastTwelveBytesIsNotExamined) {
  // A whole record, then the prefix and "BM" of another followed by `tail` more bytes: with
  // 3 of them the second record starts 13 bytes before the end and is found (its image is
  // too short to decode); with 2 it starts 12 before the end and is not looked at.
  struct Case {
    size_t tail;
    size_t records;
  } cases[] = {{3, 2}, {2, 1}, {8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Bytes file = Header();
    AddRecord(file, 3, 4, Bmp(8, 8));
    const size_t second = file.size();
    AddRecord(file, 5, 6, Bytes{'B', 'M'});
    file.insert(file.end(), c.tail, 0x11);
    ASSERT_EQ(file.size() - second, 10 + c.tail);

    ThemeScanner scanner(file);
    ThemeRecord r;
    ASSERT_TRUE(scanner.Next(r));
    EXPECT_EQ(r.image_offset, 20u);
    EXPECT_EQ(r.image_size, second - 20);  // cut 8 bytes before the second "BM" either way
    EXPECT_EQ(scanner.Next(r), c.records == 2);
    if (c.records == 2) {
      EXPECT_EQ(r.image_offset, second + 8);
      EXPECT_EQ(r.image_size, 2 + c.tail);
    }
    EXPECT_FALSE(scanner.Next(r));

    rt.dialogs.shown.clear();
    PictureList pics;
    LoadThemeFile(Write("tail.tsn", file), pics);
    EXPECT_EQ(pics.size(), c.records + 1);
    EXPECT_NE(pics[1], nullptr);
    EXPECT_EQ(Messages().size(), c.records == 2 ? 1u : 0u);
  }
}

TEST_F(ThemeFileTest, ScanResumesFifteenBytesBeforeTheNextBm) {
  // Record 1 at offset 12. Its image is cut by a second record whose prefix starts at offset 50
  // ("BM" at 58), before record 1's byte +50; that second bitmap holds another "BM" at 64, the
  // first pair from record 1's byte +50 on. The scan goes on at 64 - 15 = 49, so it finds the
  // prefix at 50; resuming any later than 50 it would miss it.
  Bytes file = Header();
  const uint8_t first[8] = {3, 0, 0, 0, 4, 0, 0, 0};
  file.insert(file.end(), first, first + 8);  // 12 to 19
  file.push_back('B');                        // 20: record 1's bitmap
  file.push_back('M');
  file.resize(50, 0x11);  // the rest of record 1's 30 image bytes, 22 to 49
  const uint8_t second[8] = {5, 0, 0, 0, 6, 0, 0, 0};
  file.insert(file.end(), second, second + 8);  // 50 to 57
  file.push_back('B');                          // 58
  file.push_back('M');
  file.resize(64, 0x11);
  file.push_back('B');  // 64: inside the second bitmap (its reserved field)
  file.push_back('M');
  file.resize(120, 0x11);

  ThemeScanner scanner(file);
  ThemeRecord r;
  ASSERT_TRUE(scanner.Next(r));
  EXPECT_EQ(r.image_offset, 20u);
  EXPECT_EQ(r.image_size, 30u);  // to offset 49, 9 bytes before the pair at 58
  EXPECT_EQ(r.vertical_margin, 3);
  ASSERT_TRUE(scanner.Next(r));
  EXPECT_EQ(r.image_offset, 58u);
  EXPECT_EQ(r.image_size, 120u - 58u);  // no "BM" from its byte +50 on: to the end
  EXPECT_EQ(r.vertical_margin, 5);
  EXPECT_EQ(r.horizontal_margin, 6);
  EXPECT_FALSE(scanner.Next(r));
}

TEST_F(ThemeFileTest, BadRecordAfterGoodOnesKeepsThemAndNamesTheFault) {
  Bytes file = Header();
  AddRecord(file, 2, 3, Bmp(4, 4));
  AddRecord(file, 4, 5, Bmp(5, 5));
  Bytes garbage = {'B', 'M'};
  garbage.resize(80, 0x33);
  AddRecord(file, 9, 8, garbage);
  AddRecord(file, 2, 3, Bmp(4, 4));  // never reached
  bool busy_during_message = true;
  rt.dialogs.on_show = [&] { busy_during_message = IsSet(GeneralBusy); };
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  PictureList pics;
  LoadThemeFile(Write("bad.tsn", file), pics);
  fs::current_path(cwd);
  ASSERT_EQ(pics.size(), 4u);
  EXPECT_TRUE(pics[1] && pics[2]);
  EXPECT_EQ(pics[3], nullptr);
  EXPECT_EQ(CornerHeight[3], 9);  // written before the decode failed
  EXPECT_EQ(CornerWidth[3], 8);
  EXPECT_EQ(Messages(), std::vector<std::string>{kPrefix + "Invalid picture"});
  EXPECT_FALSE(busy_during_message);
  EXPECT_FALSE(fs::exists(dir_ / "Button.tmp"));  // images never pass through a file
}

TEST_F(ThemeFileTest, BitmapClaimingMorePixelsThanItHoldsIsRefusedAtOnce) {
  // 16384 x 16384 pixels declared in a 200-byte bitmap: refused, not decoded as a gigabyte of
  // zeros.
  Bytes huge = Bmp(2, 2, 200);
  for (int at : {18, 22}) {
    huge[at] = 0x00;
    huge[at + 1] = 0x40;
  }
  Bytes file = Header();
  AddRecord(file, 2, 3, Bmp(4, 4));
  AddRecord(file, 2, 3, huge);
  PictureList pics;
  LoadThemeFile(Write("huge.tsn", file), pics);
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_EQ(pics[2], nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{kPrefix + "Invalid picture"});
}

TEST_F(ThemeFileTest, ThousandImagesAtMost) {
  Bytes file = Header();
  for (int i = 1; i <= 1001; ++i) AddRecord(file, static_cast<uint8_t>(i % 200 + 1), 7, Bmp(1, 1));
  PictureList pics;
  LoadThemeFile(Write("many.tsn", file), pics);
  ASSERT_EQ(pics.size(), 1002u);
  EXPECT_NE(pics[1000], nullptr);
  EXPECT_EQ(pics[1001], nullptr);
  EXPECT_EQ(CornerHeight[1000], 1000 % 200 + 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{kPrefix + "Subscript out of range"});
}

TEST_F(ThemeFileTest, LaterLoadsKeepHigherTableEntries) {
  Bytes nine = Header(), three = Header();
  for (int i = 1; i <= 9; ++i)
    AddRecord(nine, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 20), Bmp(2, 2));
  for (int i = 1; i <= 3; ++i) AddRecord(three, 100, 100, Bmp(2, 2));
  PictureList pics;
  LoadThemeFile(Write("nine.tsn", nine), pics);
  LoadThemeFile(Write("three.tsn", three), pics);
  EXPECT_EQ(pics.size(), 4u);
  EXPECT_EQ(CornerHeight[3], 100);
  EXPECT_EQ(CornerHeight[4], 4);
  EXPECT_EQ(CornerWidth[9], 29);
}

// Records whether the theme load was marked busy while the file was read.
class SpyFiles : public StdFileSystem {
 public:
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path,
                                              std::string* error) override {
    busy_when_read.push_back(IsSet(GeneralBusy));
    return StdFileSystem::ReadAll(path, error);
  }
  bool ReadAllInto(const std::string& path, std::vector<uint8_t>& bytes,
                   std::string* error) override {
    busy_when_read.push_back(IsSet(GeneralBusy));
    return StdFileSystem::ReadAllInto(path, bytes, error);
  }
  std::vector<bool> busy_when_read;
};

TEST_F(ThemeFileTest, SecondLoadInsideTheFirstsGuardRunsFirstWithoutWaiting) {
  SpyFiles spy;
  Rt().files = &spy;
  Bytes a = Header(), b = Header();
  for (int i = 0; i < 2; ++i) AddRecord(a, 1, 1, Bmp(2, 2));
  for (int i = 0; i < 5; ++i) AddRecord(b, 50, 60, Bmp(3, 3));
  const std::string path_a = Write("a.tsn", a), path_b = Write("b.tsn", b);
  rt.clock.step = 1;  // a full 2-second wait would show as 2000 clock reads
  PictureList first, second;
  rt.pump.Post([&] { LoadThemeFile(path_b, second); });
  LoadThemeFile(path_a, first);
  EXPECT_EQ(second.size(), 6u);
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(CornerHeight[2], 1);   // the first load wrote last
  EXPECT_EQ(CornerHeight[5], 50);  // ... and left the second's higher entries
  EXPECT_LT(rt.clock.reads, 20);
  EXPECT_EQ(spy.busy_when_read, (std::vector<bool>{true, true}));
  EXPECT_FALSE(IsSet(GeneralBusy));
}

TEST_F(ThemeFileTest, WaitsForADrawingInProgress) {
  SubBusy = kTrue;
  rt.clock.step = 10;
  Bytes a = Header();
  AddRecord(a, 1, 1, Bmp(2, 2, 100));
  PictureList pics;
  LoadThemeFile(Write("a.tsn", a), pics);
  EXPECT_GE(rt.clock.now, 2000u);  // the full 2 seconds, then it loads regardless
  EXPECT_EQ(pics.size(), 2u);
}

}  // namespace
}  // namespace qm
