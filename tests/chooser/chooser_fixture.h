// Shared fixture of the chooser tests: a temp folder with theme files written by the test, the
// in-memory runtime, the page with a recording view, and controls that record SetSkin calls.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chooser/sht_styles.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "chooser/chooser_memory_view.h"
#include "platform/memory/memory_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"

namespace qm::chooser_test {

namespace fs = std::filesystem;

struct Margins {
  int vertical;
  int horizontal;
};

// A theme file of `images` images; image n is a 12 x 8 bitmap of the colour ImageColor(n, seed),
// with the margins `margins(n)`.
inline Color ImageColor(int n, int seed) { return Rgb(10 + n % 200, 30 + seed, 60); }
inline std::vector<uint8_t> ThemeBytes(int images, std::function<Margins(int)> margins = nullptr,
                                       int seed = 0) {
  std::vector<uint8_t> bytes(12, 0);
  for (int n = 1; n <= images; ++n) {
    const Margins m = margins ? margins(n) : Margins{2, 3};
    const uint8_t prefix[8] = {static_cast<uint8_t>(m.vertical),   0, 0, 0,
                               static_cast<uint8_t>(m.horizontal), 0, 0, 0};
    bytes.insert(bytes.end(), prefix, prefix + 8);
    const std::vector<uint8_t> bmp = EncodeBmp24(Bitmap(12, 8, ImageColor(n, seed)));
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  }
  return bytes;
}

class FakeControl : public Dispatchable {
 public:
  struct Call {
    std::string name;
    std::vector<Variant> args;
  };
  Variant GetByName(const std::string& name) override {
    if (name == "theme_file_no") return theme_file_no;
    if (name == "theme_no") return theme_no;
    throw RuntimeError(438, "Object doesn't support this property or method");
  }
  void CallByName(const std::string& name, std::vector<Variant> args) override {
    calls.push_back({name, std::move(args)});
  }
  int16_t theme_file_no = 0;
  int16_t theme_no = 0;
  std::vector<Call> calls;
};

class ChooserTest : public ::testing::Test {
 protected:
  ChooserTest() {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("qm_chooser_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + std::to_string(counter++) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    page.SetView(&view);
  }
  ~ChooserTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A folder below the test's temp folder (created), as a UTF-8 path.
  std::string Folder(const std::string& name) {
    const fs::path p = root_ / name;
    fs::create_directories(p);
    return p.string();
  }
  void WriteFile(const std::string& folder, const std::string& name,
                 const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(WriteAll((fs::path(folder) / name).string(), bytes, &error)) << error;
  }
  void WriteTheme(const std::string& folder, const std::string& name, int styles, int seed = 0) {
    WriteFile(folder, name, ThemeBytes(styles * 3, nullptr, seed));
  }
  // Types `folder` into the path box and clicks the file `name` in the list.
  void Show(const std::string& folder, const std::string& name) {
    page.Text1_KeyUp(folder);
    Pick(name);
  }
  void Pick(const std::string& name) {
    const auto& files = page.Files();
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i] == name) return page.File1_UserSelect(static_cast<int>(i));
    }
    FAIL() << name << " is not listed";
  }

  mem::TestRuntime rt;
  ShtStyles page;
  mem::ChooserMemoryView view;

 private:
  fs::path root_;
};

}  // namespace qm::chooser_test
