// Writes small starting inputs for the fuzz targets, made here from our own code and bytes:
//   fuzz_seeds DIR  ->  DIR/<target>/<name> for each target
// Bitmaps of every layout the BMP reader knows, theme files of 0 to 1001 images, and form files
// whose buttons carry fonts, theme numbers, skin coordinates and pictures.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/report_documents.h"
#include "platform/bitmap.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "policy/registry_pol.h"
#include "policy/string_values.h"
#include "tests/hive/hive_fixture.h"
#include "tests/hive/hive_plant.h"
#include "tests/platform/bmp_builder.h"
#include "theme/theme_file.h"

namespace {

using qm::test_bmp::Bytes;
using qm::test_bmp::Put32;

// A BMP file: file header, info header of `hsize` bytes (12: OS/2 1.x), tables, pixels.
Bytes Bmp(uint32_t hsize, int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
          const Bytes& tables, const Bytes& pixels, std::vector<uint32_t> header_masks = {}) {
  // Each argument goes to the test BMP builder in turn; only the 32bit_v5_rgba seed passes
  // header_masks, for a header that carries its masks inline.
  return qm::test_bmp::Bmp()
      .Header(hsize)
      .Size(w, h)
      .Bits(bpp, compression)
      .Tables(tables)
      .Pixels(pixels)
      .HeaderMasks(std::move(header_masks));
}

// Makes n colour table entries of three bytes each, plus a zero fourth byte when entry is 4; the
// 12-byte OS/2 header seed uses 3 and the others use 4. Values past 255 wrap in the cast, so entry
// 15 gives 194, 156 and 225.
Bytes Palette(int n, int entry) {
  Bytes b;
  for (int i = 0; i < n; ++i) {
    b.insert(b.end(), {static_cast<uint8_t>(30 * i), static_cast<uint8_t>(200 - 20 * i),
                       static_cast<uint8_t>(60 + 11 * i)});
    if (entry == 4) b.push_back(0);
  }
  return b;
}

// Fills n pixel bytes with varied values below mod, so a palette seed can keep its indexes small;
// byte 5 is (35 + 1) % mod, which is 36 for mod 255.
Bytes Pattern(size_t n, uint8_t mod) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 5) % mod);
  return b;
}

// One seed per BMP layout, named for its file in the picture_fuzz folder. Header sizes 12, 40, 64,
// 108 and 124 cover the OS/2 1.x, Windows info, OS/2 2.x, V4 and V5 headers. Compression 1 and 2
// are the RLE8 and RLE4 codes and 3 is bit-field masks, and a negative height marks top-down rows.
// Themes and Forms reuse these seeds in this order.
std::vector<std::pair<std::string, Bytes>> Bitmaps() {
  return {
      {"1bit", Bmp(40, 9, 3, 1, 0, Palette(2, 4), Pattern(12, 255))},
      {"4bit_os2", Bmp(12, 5, 3, 4, 0, Palette(16, 3), Pattern(12, 255))},
      {"4bit_v4", Bmp(108, 3, 2, 4, 0, Palette(16, 4), Pattern(8, 255))},
      {"8bit", Bmp(40, 3, 3, 8, 0, Palette(6, 4), Pattern(12, 9))},
      {"16bit_555", Bmp(40, 3, 2, 16, 0, {}, Pattern(16, 255))},
      {"16bit_565",
       Bmp(40, 3, 2, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, Pattern(16, 255))},
      {"24bit", qm::EncodeBmp24(qm::Bitmap(5, 3, qm::Rgb(10, 120, 230)))},
      {"24bit_topdown", Bmp(40, 2, -2, 24, 0, {}, Pattern(16, 255))},
      {"24bit_os2_64", Bmp(64, 2, 2, 24, 0, {}, Pattern(16, 255))},
      {"32bit", Bmp(40, 2, 2, 32, 0, {}, Pattern(16, 255))},
      {"32bit_v5_rgba", Bmp(124, 2, 2, 32, 3, {}, Pattern(16, 255),
                            {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000})},
      {"rle8",
       Bmp(40, 4, 3, 8, 1, Palette(4, 4), {2, 1, 0, 2, 1, 1, 1, 3, 0, 0, 0, 3, 2, 0, 3, 0, 0, 1})},
      {"rle4",
       Bmp(40, 4, 2, 4, 2, Palette(4, 4), {0, 3, 0x21, 0x30, 1, 0x00, 0, 0, 3, 0x12, 0, 1})},
      {"wide", Bmp(40, 16385, 1, 8, 1, Palette(2, 4), {255, 1, 255, 0, 0, 1})},
  };
}

// A theme file: the 12-byte header, then (vertical margin, horizontal margin, bitmap) records.
Bytes Theme(const std::vector<Bytes>& images, int margin_seed = 0) {
  // The 12 header bytes stay zero. Each record then gets a vertical margin of 1 to 9 and a
  // horizontal margin of 0 to 11 through Put32, followed by the bitmap bytes as they are.
  Bytes file(12, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    // margin_seed shifts both margins so the n_images seeds differ: with 13 images, record 0 gets
    // 1 + 13 % 9 = 5 and 13 % 12 = 1.
    Put32(file, 1 + (i + margin_seed) % 9);
    Put32(file, (i * 3 + margin_seed) % 12);
    file.insert(file.end(), images[i].begin(), images[i].end());
  }
  // Short files are zero-padded to 100 bytes, the size of the 0_images seed; the record count that
  // main checks must come out the same despite this zero tail.
  if (file.size() < 100) file.resize(100, 0);
  return file;
}

// Each seed name begins with its image count, which main reads back to check that the scanner
// finds that many records. every_layout is the exception: it holds one record per entry of
// Bitmaps().
std::vector<std::pair<std::string, Bytes>> Themes() {
  std::vector<std::pair<std::string, Bytes>> out;
  const Bytes one = qm::EncodeBmp24(qm::Bitmap(1, 1, qm::Rgb(200, 10, 10)));
  const Bytes small = qm::EncodeBmp24(qm::Bitmap(12, 8, qm::Rgb(40, 140, 240)));
  // Zero images is just 100 zero bytes, with no record at all.
  out.push_back({"0_images", Bytes(100, 0)});
  for (int n : {1, 2, 3, 4, 5, 13})
    out.push_back({std::to_string(n) + "_images", Theme(std::vector<Bytes>(n, small), n)});
  // 1000 and 1001 single-pixel images sit on both sides of a thousand; both use margin seed 0.
  out.push_back({"1000_images", Theme(std::vector<Bytes>(1000, one))});
  out.push_back({"1001_images", Theme(std::vector<Bytes>(1001, one))});
  std::vector<Bytes> mixed;
  for (const auto& [name, bmp] : Bitmaps()) mixed.push_back(bmp);
  out.push_back({"every_layout", Theme(mixed)});
  return out;
}

// Base64 with '=' padding: each group of up to three bytes becomes four characters. With two bytes
// left, v holds them in its top 16 bits, the third character still comes from bits 6 to 11, and
// the fourth is '='. With one byte left, the last two characters are both '='.
std::string Base64(const Bytes& b) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < b.size(); i += 3) {
    uint32_t v = b[i] << 16;
    if (i + 1 < b.size()) v |= b[i + 1] << 8;
    if (i + 2 < b.size()) v |= b[i + 2];
    s += k[(v >> 18) & 63];
    s += k[(v >> 12) & 63];
    s += i + 1 < b.size() ? k[(v >> 6) & 63] : '=';
    s += i + 2 < b.size() ? k[v & 63] : '=';
  }
  return s;
}

// Five ctlButton forms that differ only in skin_cords and theme_no, plus a bare one; the five
// share the same font, colours, caption and flags.
std::vector<std::pair<std::string, Bytes>> Forms() {
  const auto bitmaps = Bitmaps();
  // Pictures cycle through the bitmap seeds by index. The five buttons take 20 pictures, so p runs
  // from 0 to 19 and the last six reuse bitmaps 0 to 5.
  auto pic = [&](size_t i) { return "picture bmp " + Base64(bitmaps[i % bitmaps.size()].second); };
  const struct {
    const char* name;
    const char* cords;
    const char* numbers;
  } buttons[] = {
      {"skinned", "2655,375,60,60,60,60,60,60", "int16 19"},
      {"chooser_style", "1000,300,90,60,90,60,105,75", "int16 40"},
      {"no_cords", "", "int16 0"},
      {"odd_cords", "-1,99999999,0,-60,,7", "text \"seven\""},
      {"short_cords", "12,4", "int16 -32768"},
  };
  std::vector<std::pair<std::string, Bytes>> out;
  size_t p = 0;
  for (const auto& b : buttons) {
    // Each form is built line by line: a version line, a blank line, a control section, then
    // class, geometry and prop lines.
    std::string t = "quillmar-form 1\n\n[control " + std::string(b.name) + "]\n";
    t += "class = Quillmar.ctlButton\nleft = 120\ntop = 3000\nwidth = 2655\nheight = 375\n";
    t += "prop _extentx = int32 4683\nprop _extenty = int32 661\n";
    t += "prop font = font \"Tahoma\" 8.25 bold\n";
    t += "prop theme_file_no = int16 2\nprop theme_no = " + std::string(b.numbers) + "\n";
    t += "prop forecolor = int32 -2147483630\nprop backcolor = int32 16777215\n";
    t += "prop caption = text \"Go\"\nprop enabled = int32 -1\nprop toolbarmode = bool false\n";
    // picstate1 to picstate3 take three consecutive pictures and btnpicture takes the fourth, so p
    // advances by four per button.
    for (int s = 1; s <= 3; ++s) t += "prop picstate" + std::to_string(s) + " = " + pic(p++) + "\n";
    t += "prop skin_cords = text \"" + std::string(b.cords) + "\"\n";
    t += "prop btnpicture = " + pic(p++) + "\n";
    out.push_back({b.name, Bytes(t.begin(), t.end())});
  }
  // The bare control has zero size, no blank line after the version line, an icon picture and an
  // empty picture, and none of the other props.
  const std::string plain =
      "quillmar-form 1\n[control bare]\nclass = Quillmar.ctlButton\nwidth = 0\nheight = 0\n"
      "prop btnpicture = picture icon 794 529\nprop picstate1 = picture empty\n";
  out.push_back({"bare", Bytes(plain.begin(), plain.end())});
  return out;
}

// Hives: an empty one, one laid out as Windows lays out large keys and values, and one holding
// keys and values of several types planted with hivex (which needs a file to work on: `scratch`).
std::vector<std::pair<std::string, Bytes>> Hives(const std::string& scratch) {
  // empty and shaped come straight from the test fixtures; the values seed is added only if
  // planting succeeds.
  std::vector<std::pair<std::string, Bytes>> out = {
      {"empty", qm::test_hive::EmptyHive()}, {"shaped", qm::test_hive::WindowsShapedHive().bytes}};
  std::error_code ec;
  // The error code is not checked here; the parent folder is made only so that WriteBytes and
  // Plant have a place for the scratch file.
  std::filesystem::create_directories(std::filesystem::path(scratch).parent_path(), ec);
  qm::test_hive::WriteBytes(scratch, qm::test_hive::EmptyHive());
  std::string error;
  // Each planted entry gives a key, a value name, a type number and data. On failure, the message
  // Plant returned is printed and the values seed is left out, without stopping the run.
  if (qm::test_hive::Plant(scratch,
                           {{"Policies\\Explorer", "NoRun", 4, {1, 0, 0, 0}},
                            {"Policies\\Explorer", "", 1, {0x41, 0, 0, 0}},
                            {"Policies\\System", "List", 7, {0x61, 0, 0, 0, 0, 0}},
                            {"Policies\\System", "Blob", 3, Bytes(40, 0x5A)},
                            {"Other", "Q", 11, {1, 2, 3, 4, 5, 6, 7, 8}}},
                           &error))
    out.push_back({"values", qm::test_hive::ReadBytes(scratch)});
  else
    std::fprintf(stderr, "hive seed: %s\n", error.c_str());
  // The scratch file is removed once read, so only seed folders remain in DIR.
  std::filesystem::remove(scratch);
  return out;
}

// Group Policy registry files: the header alone, and one with our settings, markers and others.
std::vector<std::pair<std::string, Bytes>> RegistryPols() {
  // sz yields the bytes StringValue holds for a text, used as the data of the string entries.
  auto sz = [](const char* text) { return qm::StringValue(text).data; };
  const std::u16string cv = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";
  // Value names beginning with ** are the registry.pol delete-values, delete and soft markers.
  // They stand beside plain values, a value under another key path, and values of other types.
  const std::vector<qm::PolEntry> entries = {
      {cv + u"System", u"**delvals.", 1, sz(" "), 0},
      {cv + u"System", u"DisableTaskMgr", 4, {1, 0, 0, 0}, 0},
      {cv + u"System", u"**del.DisableRegistryTools", 1, sz(" "), 0},
      {cv + u"Explorer", u"**soft.NoRun", 4, {1, 0, 0, 0}, 0},
      {cv + u"Explorer\\DisallowRun", u"1", 1, sz("regedit.exe"), 0},
      {cv + u"Explorer\\DisallowRun", u"2", 1, sz("game.exe"), 0},
      {u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
       u"Options\\taskmgr.exe",
       u"Debugger", 1, sz("x.exe"), 0},
      {u"Software\\Classes\\.exe", u"", 1, sz("virfile"), 0},
      {u"Software\\Policies\\Other", u"Data", 3, {0x5D, 0, 0x3B, 0, 0x5B, 0}, 0},
      {u"Software\\Policies\\Other", u"Q", 11, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
  };
  // header_only is WriteRegistryPol given an empty list.
  return {{"header_only", qm::WriteRegistryPol({})}, {"settings", qm::WriteRegistryPol(entries)}};
}

// Creates dir and writes each seed as dir/name. It prints the error and returns false at the first
// folder or file that cannot be written, which makes main end with 1.
bool WriteSeeds(const std::filesystem::path& dir,
                const std::vector<std::pair<std::string, Bytes>>& seeds) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", dir.string().c_str(), ec.message().c_str());
    return false;
  }
  for (const auto& [name, bytes] : seeds) {
    std::string error;
    if (!qm::WriteAll((dir / name).string(), bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Real fix documents of a few made-up PCs, and a status document's head.
std::vector<std::pair<std::string, Bytes>> Reports() {
  // Fix documents come from the bench generator for three PC numbers and are named fix_0, fix_5
  // and fix_22.
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (int pc : {0, 5, 22}) {
    const std::string doc = qm::bench::FixDocument(pc);
    seeds.push_back({"fix_" + std::to_string(pc), Bytes(doc.begin(), doc.end())});
  }
  // The status seed is one JSON document with a single feature and location; its data field holds
  // angle brackets.
  const std::string status =
      R"({"tool": "quillmar-cli", "command": "status", "computer": "PC", "exit_code": 1,)"
      R"( "features": [{"number": 1, "judged": true, "blockers": [], "group_policy_entries": [],)"
      R"( "locations": [{"root": "HKEY_CURRENT_USER", "key": "K", "value": "V", "user": null,)"
      R"( "type": "REG_SZ", "data": "<b>", "verdict": "unusual", "error": null}]}]})";
  seeds.push_back({"status", Bytes(status.begin(), status.end())});
  return seeds;
}

// Nothing is written unless every theme seed passes the record check; the targets are then written
// in order.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const auto bitmaps = Bitmaps(), themes = Themes(), forms = Forms();
  // The theme seeds must hold the records they were made of: no image may contain a "BM" pair
  // that the reader would take for the start of the next one.
  for (const auto& [name, file] : themes) {
    qm::ThemeScanner scanner(file);
    qm::ThemeRecord r;
    size_t n = 0;
    while (scanner.Next(r)) ++n;
    // stoul reads the leading number of the seed name and stops at the underscore, so 13_images
    // gives 13.
    const size_t want = name.starts_with("every_layout") ? bitmaps.size() : std::stoul(name);
    if (n != want) {
      std::fprintf(stderr, "theme seed %s: %zu records found, %zu made\n", name.c_str(), n, want);
      return 1;
    }
  }
  const Bytes stretch = {0, 12, 8, 200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The && chain stops at the first failing write. Themes go to both theme_file_fuzz and
  // chooser_fuzz, and forms go to both stored_properties_fuzz and form_data_fuzz. Hives runs, with
  // its scratch file inside DIR, only after every earlier write has succeeded.
  bool ok = WriteSeeds(dir / "picture_fuzz", bitmaps) &&
            WriteSeeds(dir / "theme_file_fuzz", themes) &&
            WriteSeeds(dir / "chooser_fuzz", themes) &&
            WriteSeeds(dir / "stored_properties_fuzz", forms) &&
            WriteSeeds(dir / "form_data_fuzz", forms) &&
            WriteSeeds(dir / "stretch_fuzz", {{"small", stretch}}) &&
            WriteSeeds(dir / "hive_fuzz", Hives((dir / "hive_seed.tmp").string())) &&
            WriteSeeds(dir / "registry_pol_fuzz", RegistryPols()) &&
            WriteSeeds(dir / "report_fuzz", Reports());
  return ok ? 0 : 1;
}
