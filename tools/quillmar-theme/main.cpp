// quillmar-theme: a tool for theme authors, built on the program's own theme reader and
// stretcher, so what it shows is what Quillmar will show.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_runtime.h"
#include "platform/errors.h"
#include "platform/picture.h"
#include "platform/pixel_budget.h"
#include "platform/std_files.h"
#include "theme/stretch.h"
#include "theme/theme_file.h"
#include "theme/theme_pack.h"

#ifdef _WIN32
#include "platform/win32/dll_safety.h"
#include "platform/win32/win32_base.h"
#endif

namespace qm {
namespace {

// Status 2 covers arguments, input pictures and output files; status 1 covers a theme file that
// cannot be read, is damaged or holds no image. Main also maps memory exhaustion and any other
// escaped std::exception to status 1.
constexpr int kBadUsage = 2;
constexpr int kLoadError = 1;

const char kUsage[] =
    "usage:\n"
    "  quillmar-theme render IN.bmp OUT.bmp --size W H --margins MX MY [--smooth] [--fill C]\n"
    "  quillmar-theme render --theme FILE --image N OUT.bmp --size W H [--margins MX MY]\n"
    "                        [--smooth] [--fill C]\n"
    "  quillmar-theme list FILE\n"
    "  quillmar-theme pack OUT.tsn [--nudge] (--margins V H IMG.bmp)... | --from DIR\n"
    "  quillmar-theme unpack FILE DIR [--force]\n"
    "Sizes and render margins are twips (15 per pixel); theme margins are pixels. C is a\n"
    "colour 0xBBGGRR (default 0x00FFFFFF) or a system colour code 0x800000NN.\n"
    "unpack replaces files already in DIR only with --force. A file is written whole or not\n"
    "at all. Exit status: 0 done; 1 the theme file cannot be read, is damaged or holds no\n"
    "image, or memory ran out; 2 anything else (arguments, input pictures, output files).\n";

// One error line on stderr and the status to exit with.
int Fail(int status, const std::string& message) {
  // Every message gets the same tool prefix, and the status passes through unchanged, so callers
  // can write return Fail(...).
  std::fprintf(stderr, "quillmar-theme: %s\n", message.c_str());
  return status;
}

// Reads a whole string as a number in [lo, hi], or returns nullopt. A leading 0x or 0X switches to
// hex, so "0x800000FF" gives 2147483903. A bare "0x" has no third character, is read as decimal,
// stops after the 0 and is rejected.
std::optional<int64_t> ParseInt(const std::string& s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  int base = 10;
  size_t skip = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    skip = 2;
  }
  const char* first = s.data() + skip;
  const char* last = s.data() + s.size();
  // from_chars skips no whitespace and takes no '+'. The end != last test rejects trailing text
  // such as "12px", and first == last rejects an empty string.
  auto [end, ec] = std::from_chars(first, last, v, base);
  if (ec != std::errc() || end != last || first == last || v < lo || v > hi) return std::nullopt;
  return v;
}

// A starts-with test. It strips the fixed heading that load messages begin with, leaving only the
// description.
std::string DescriptionOf(const std::string& message_text) {
  const std::string prefix = "Error Loading this Theme File! \r\n";
  return message_text.rfind(prefix, 0) == 0 ? message_text.substr(prefix.size()) : message_text;
}

// The whole file, or nullopt with the system's reason ("No such file or directory",
// "Permission denied", ...) in *error.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error) {
  // Any failure leaves the system's message in *error for Fail to print.
  return StdFileSystem().ReadAll(path, error);
}

// Loads a theme file the way Quillmar does; the error description, if the load reported one.
std::optional<std::string> LoadLikeTheProgram(ConsoleRuntime& rt, const std::string& path,
                                              PictureList& pictures) {
  // Dialogs raised during the load are recorded in rt.dialogs.shown. Clearing the list first means
  // only this load's messages count, and only the last one is returned.
  rt.dialogs.quiet = true;
  rt.dialogs.shown.clear();
  LoadThemeFile(path, pictures);
  if (rt.dialogs.shown.empty()) return std::nullopt;
  return DescriptionOf(rt.dialogs.shown.back());
}

// Two modes: stretch a picture file, or stretch one image from a theme file. Options may appear
// anywhere among the positional file names.
int Render(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::optional<int64_t> w, h, mx, my, image;
  std::optional<std::string> theme;
  bool smooth = false;
  Color fill = 0x00FFFFFFu;
  constexpr int64_t kI32Min = INT32_MIN, kI32Max = INT32_MAX;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // True when at least n more arguments follow position i.
    auto need = [&](size_t n) { return i + n < args.size(); };
    if (a == "--size" || a == "--margins") {
      if (!need(2)) return Fail(kBadUsage, a + " needs two numbers");
      auto x = ParseInt(args[i + 1], kI32Min, kI32Max), y = ParseInt(args[i + 2], kI32Min, kI32Max);
      if (!x || !y)
        return Fail(kBadUsage, a + ": not a 32-bit number: " + args[i + 1] + " " + args[i + 2]);
      (a == "--size" ? w : mx) = x;
      (a == "--size" ? h : my) = y;
      i += 2;
    } else if (a == "--smooth") {
      smooth = true;
    } else if (a == "--fill") {
      if (!need(1)) return Fail(kBadUsage, "--fill needs a colour");
      auto c = ParseInt(args[i + 1], 0, 0xFFFFFFFFll);
      if (!c) return Fail(kBadUsage, "--fill: not a colour: " + args[i + 1]);
      fill = static_cast<Color>(*c);
      ++i;
    } else if (a == "--theme") {
      if (!need(1)) return Fail(kBadUsage, "--theme needs a file");
      theme = args[++i];
    } else if (a == "--image") {
      if (!need(1)) return Fail(kBadUsage, "--image needs a number");
      image = ParseInt(args[i + 1], 1, kMaxThemeImages);
      if (!image) return Fail(kBadUsage, "--image: not an image number 1 to 1000: " + args[i + 1]);
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail(kBadUsage, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  // With --theme the only positional is the output file; otherwise the input comes first and the
  // output last.
  const size_t want_positional = theme ? 1 : 2;
  if (positional.size() != want_positional)
    return Fail(kBadUsage, theme ? "render --theme takes one output file"
                                 : "render takes an input and an output file");
  // Either both --theme and --image are given or neither is.
  if (theme.has_value() != image.has_value())
    return Fail(kBadUsage, "--theme and --image go together");
  if (!w) return Fail(kBadUsage, "--size W H is required");
  if (!theme && !mx) return Fail(kBadUsage, "--margins MX MY is required");

  ConsoleRuntime rt;
  Picture picture;
  if (theme) {
    PictureList pictures;
    std::string read_error;
    // The file is read once up front so that a missing or unreadable path reports the system's
    // reason, not a load message. The bytes themselves are not used.
    if (!ReadFile(*theme, &read_error)) return Fail(kBadUsage, read_error);
    std::optional<std::string> load_error = LoadLikeTheProgram(rt, *theme, pictures);
    // The image number indexes the list directly, so slot 0 is never picked. A null slot, or a
    // number past the end, means that image did not load.
    if (*image >= static_cast<int64_t>(pictures.size()) || !pictures[*image])
      return Fail(kBadUsage, *theme + ": no image " + std::to_string(*image) +
                                 (load_error ? " (" + *load_error + ")" : ""));
    picture = pictures[*image];
    if (!mx) {
      // Without --margins the theme's own corner sizes are used. They are in pixels, so each is
      // multiplied by 15 twips: mx comes from CornerWidth and my from CornerHeight.
      mx = int64_t{CornerWidth[*image]} * 15;
      my = int64_t{CornerHeight[*image]} * 15;
    }
  } else {
    std::string error;
    auto bytes = ReadFile(positional[0], &error);
    if (!bytes) return Fail(kBadUsage, error);
    DecodedPicture decoded = DecodePicture(*bytes);
    if (!decoded.picture) return Fail(kBadUsage, positional[0] + ": " + decoded.error);
    picture = decoded.picture;
  }

  // The int32 range checks in ParseInt make these casts exact for values taken from the command
  // line.
  int32_t MarginX = static_cast<int32_t>(*mx), MarginY = static_cast<int32_t>(*my);
  int32_t TargetWidth = static_cast<int32_t>(*w), TargetHeight = static_cast<int32_t>(*h);
  // The target is made for the size the stretcher will draw (a width below 1 means 1000 x 300).
  const int64_t tw = TargetWidth < 1 ? 1000 : TargetWidth;
  const int64_t th = TargetWidth < 1 ? 300 : TargetHeight;
  // Twips are rounded to the nearest pixel, so 2655 x 375 gives 177 x 25. A height of 7 twips
  // rounds to 0 and is rejected just below.
  const double pw = std::nearbyint(tw / 15.0), ph = std::nearbyint(th / 15.0);
  if (pw < 1 || ph < 1)
    return Fail(kBadUsage, "--size must come to at least 1 pixel a side (15 twips each)");
  // The size is checked before the Bitmap is allocated, so an oversized request fails with status
  // 2 instead of running out of memory.
  if (!FitsPixelBudget(static_cast<int64_t>(pw), static_cast<int64_t>(ph)))
    return Fail(kBadUsage, "--size comes to " + std::to_string(static_cast<int64_t>(pw)) + " x " +
                               std::to_string(static_cast<int64_t>(ph)) +
                               " pixels, more than the " + std::to_string(kPixelBudgetBytes >> 20) +
                               " MB a picture may take");
  // The background is pre-filled with the resolved fill colour. The mask keeps only the low 24
  // bits, so the high byte of a system colour code does not reach the pixels.
  Bitmap target(static_cast<int>(pw), static_cast<int>(ph), ResolveColor(fill) & 0xFFFFFFu);
  try {
    // PaintSkin receives the raw twip size and the original fill code, not the pixel size computed
    // above. Any RuntimeError it throws becomes status 2.
    PaintSkin(picture, target, MarginX, MarginY, TargetWidth, TargetHeight, smooth ? kTrue : kFalse,
              fill);
  } catch (const RuntimeError& e) {
    return Fail(kBadUsage, "cannot render: " + e.description());
  }
  std::string error;
  if (!WriteAll(positional.back(), EncodeBmp24(target), &error)) return Fail(kBadUsage, error);
  // Prints the values actually used, including margins taken from the theme.
  std::printf("margins %d %d size %d %d\n", MarginX, MarginY, TargetWidth, TargetHeight);
  return 0;
}

// Reads a theme file the way Quillmar does; its error, or that it yields no image, goes to
// stderr and the result is false.
bool LoadForTool(ConsoleRuntime& rt, const std::string& path, PictureList& pictures,
                 std::optional<std::string>* load_error) {
  // The file is read first for the same reason as in Render: the system's reason is reported when
  // the path itself fails.
  std::string read_error;
  if (!ReadFile(path, &read_error)) {
    // Fail prints the message; its return value is dropped because the caller returns kLoadError
    // itself.
    Fail(kLoadError, read_error);
    return false;
  }
  *load_error = LoadLikeTheProgram(rt, path, pictures);
  return true;
}

// A load message, or fewer than two slots (slot 0 plus at least one image), counts as a failure.
bool ReportLoad(const std::string& path, const PictureList& pictures,
                const std::optional<std::string>& load_error) {
  if (load_error) {
    Fail(kLoadError, path + ": " + *load_error);
    return false;
  }
  if (pictures.size() < 2) {
    Fail(kLoadError, path + ": no image (not a theme file, or shorter than 100 bytes)");
    return false;
  }
  return true;
}

// Prints one line per slot from 1 upward: number, vertical then horizontal margin, then size or
// error. This is the same V H order that pack takes.
int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(kBadUsage, "list takes one theme file");
  ConsoleRuntime rt;
  PictureList pictures;
  std::optional<std::string> load_error;
  if (!LoadForTool(rt, args[0], pictures, &load_error)) return kLoadError;
  for (size_t n = 1; n < pictures.size(); ++n) {
    std::string margins = "- -";
    // The corner arrays are read only for slot numbers up to kMaxThemeImages; later slots show "-
    // -".
    if (n <= static_cast<size_t>(kMaxThemeImages))
      margins = std::to_string(CornerHeight[n]) + " " + std::to_string(CornerWidth[n]);
    if (pictures[n] && pictures[n]->GetBitmap()) {
      const Bitmap& b = *pictures[n]->GetBitmap();
      std::printf("%zu %s %dx%d\n", n, margins.c_str(), b.Width(), b.Height());
    } else {
      // A null slot repeats the load's error description, if there was one.
      std::printf("%zu %s error: %s\n", n, margins.c_str(),
                  load_error ? load_error->c_str() : "no picture");
    }
  }
  // Stdout is flushed before ReportLoad writes to stderr, so the listing comes out ahead of any
  // error line.
  std::fflush(stdout);
  // The listing is printed even when the load failed; the status still reports the failure.
  return ReportLoad(args[0], pictures, load_error) ? 0 : kLoadError;
}

// args[0] is the output file. Images are packed in the order they are named, whether given by
// --margins or by --from listings.
int Pack(const std::vector<std::string>& args) {
  if (args.empty()) return Fail(kBadUsage, "pack needs an output file");
  const std::string out = args[0];
  bool nudge = false;
  std::vector<PackImage> images;
  std::string error;
  // Margins are checked before the picture is read. On a read failure, ReadFile has already put
  // the reason into error.
  auto add = [&](const std::string& path, const std::string& v, const std::string& h) {
    auto vm = ParseInt(v, -1000000, 1000000), hm = ParseInt(h, -1000000, 1000000);
    if (!vm || !hm) {
      error = "margins of " + path + " are not numbers: " + v + " " + h;
      return false;
    }
    auto bytes = ReadFile(path, &error);
    if (!bytes) return false;
    images.push_back({path, std::move(*bytes), static_cast<int>(*vm), static_cast<int>(*hm)});
    return true;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--nudge") {
      nudge = true;
    } else if (a == "--margins") {
      // Three values must follow --margins: V, H and the picture path.
      if (i + 3 >= args.size()) return Fail(kBadUsage, "--margins needs V H IMG.bmp");
      if (!add(args[i + 3], args[i + 1], args[i + 2])) return Fail(kBadUsage, error);
      i += 3;
    } else if (a == "--from") {
      if (i + 1 >= args.size()) return Fail(kBadUsage, "--from needs a folder");
      const std::string dir = args[++i];
      // The folder must hold margins.txt, where each line reads "name V H".
      const std::string listing_path = Utf8FromPath(PathFromUtf8(dir) / "margins.txt");
      auto listing_bytes = ReadFile(listing_path, &error);
      if (!listing_bytes) return Fail(kBadUsage, error);
      std::istringstream listing(std::string(listing_bytes->begin(), listing_bytes->end()));
      std::string line;
      while (std::getline(listing, line)) {
        std::istringstream fields(line);
        std::string name, v, h;
        // Lines with fewer than three fields, blank ones among them, are skipped; fields after the
        // third are ignored.
        if (!(fields >> name >> v >> h)) continue;
        // The listing names pictures in its own folder, nothing elsewhere.
        if (name.find_first_of("/\\:") != std::string::npos)
          return Fail(kBadUsage, listing_path + ": " + name +
                                     ": a name with a folder part; only names of files in " + dir +
                                     " are taken");
        if (!add(Utf8FromPath(PathFromUtf8(dir) / name), v, h)) return Fail(kBadUsage, error);
      }
    } else {
      return Fail(kBadUsage, "unexpected argument " + a);
    }
  }
  PackResult packed = PackTheme(std::move(images), nudge);
  // Warnings are printed even when packing fails.
  for (const std::string& w : packed.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  if (!packed.ok) return Fail(kBadUsage, packed.error);
  if (!WriteAll(out, packed.file, &error)) return Fail(kBadUsage, error);
  // The count of nudged pixel bytes is printed only with --nudge.
  if (nudge) std::printf("nudged %d pixel byte%s\n", packed.nudged, packed.nudged == 1 ? "" : "s");
  return 0;
}

// Only --force is an option here; exactly a theme file and a folder must remain.
int Unpack(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool force = false;
  for (const std::string& a : args) {
    if (a == "--force") {
      force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail(kBadUsage, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Fail(kBadUsage, "unpack takes a theme file and a folder");
  const std::string& theme = positional[0];
  std::string error;
  // The bytes read here are kept; the records are later sliced straight out of them.
  auto bytes = ReadFile(theme, &error);
  if (!bytes) return Fail(kLoadError, error);
  {
    // Only what the program itself would load is unpacked.
    ConsoleRuntime rt;
    PictureList pictures;
    std::optional<std::string> load_error;
    // The program-style load runs in its own scope, so its runtime and picture list are released
    // before extraction begins.
    if (!LoadForTool(rt, theme, pictures, &load_error)) return kLoadError;
    if (!ReportLoad(theme, pictures, load_error)) return kLoadError;
  }

  struct Output {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Output> outputs;
  std::string listing;
  try {
    // Every record's image bytes are copied out whole, named 0001.bmp, 0002.bmp and so on. All
    // outputs are gathered in memory before anything touches the folder.
    ThemeScanner scanner(*bytes);
    ThemeRecord rec;
    while (scanner.Next(rec)) {
      char name[16];
      std::snprintf(name, sizeof name, "%04zu.bmp", outputs.size() + 1);
      outputs.push_back(
          {name, std::vector<uint8_t>(
                     bytes->begin() + static_cast<ptrdiff_t>(rec.image_offset),
                     bytes->begin() + static_cast<ptrdiff_t>(rec.image_offset + rec.image_size))});
      // The listing uses the same "name V H" lines that pack --from reads, so an unpacked folder
      // can be packed again.
      listing += std::string(name) + " " + std::to_string(rec.vertical_margin) + " " +
                 std::to_string(rec.horizontal_margin) + "\n";
    }
  } catch (const RuntimeError& e) {
    // A scan error happens before any file is written, and it exits with status 1.
    return Fail(kLoadError, theme + ": " + e.description());
  }
  const size_t images = outputs.size();
  // margins.txt goes last in the list, so it is written only after every image has been written.
  // The count printed at the end excludes it.
  outputs.push_back({"margins.txt", std::vector<uint8_t>(listing.begin(), listing.end())});

  const std::filesystem::path dir = PathFromUtf8(positional[1]);
  std::error_code ec;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail(kBadUsage, positional[1] + ": " + ec.message());
  // Files (or links, or anything else) already there are replaced only when asked to.
  std::vector<bool> existed;
  std::vector<std::string> present;
  for (const Output& out : outputs) {
    std::error_code status_ec;
    // symlink_status looks at a link itself, so even a dangling link counts as present. A status
    // error yields an unknown status, which counts as absent.
    existed.push_back(
        std::filesystem::exists(std::filesystem::symlink_status(dir / out.name, status_ec)));
    if (existed.back()) present.push_back(out.name);
  }
  if (!present.empty() && !force) {
    std::string names;
    // Names at most three entries and then a count. With five present the message reads "0001.bmp,
    // 0002.bmp, 0003.bmp and 2 more".
    for (size_t i = 0; i < present.size() && i < 3; ++i) names += (i ? ", " : "") + present[i];
    if (present.size() > 3) names += " and " + std::to_string(present.size() - 3) + " more";
    return Fail(kBadUsage, positional[1] + " already holds " + names +
                               "; nothing was written (--force replaces them)");
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!WriteAll(Utf8FromPath(dir / outputs[i].name), outputs[i].bytes, &error)) {
      // The files this run added go again; replaced ones cannot have their old bytes back.
      for (size_t k = 0; k < i; ++k) {
        std::error_code remove_ec;
        // Only files that did not exist before this run are removed; removal errors are ignored.
        if (!existed[k]) std::filesystem::remove(dir / outputs[k].name, remove_ec);
      }
      return Fail(kBadUsage, error);
    }
  }
  std::printf("unpacked %zu images\n", images);
  return 0;
}

// The arguments in UTF-8, as every path of ours is.
int Main(std::vector<std::string> args) {
  // With no arguments the usage goes to stderr with status 2. With --help or -h it goes to stdout
  // with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? kBadUsage : 0;
  }
  const std::string command = args[0];
  // The command word is dropped, so each handler sees only its own arguments.
  args.erase(args.begin());
  try {
    if (command == "render") return Render(args);
    if (command == "list") return List(args);
    if (command == "pack") return Pack(args);
    if (command == "unpack") return Unpack(args);
  } catch (const std::bad_alloc&) {
    return Fail(kLoadError, "out of memory");
  } catch (const std::exception& e) {
    return Fail(kLoadError, e.what());
  }
  // Reached only when no command name matched, since each handler returns.
  return Fail(kBadUsage, "unknown command " + command + "\n" + kUsage);
}

}  // namespace
}  // namespace qm

#ifdef _WIN32
// The wide arguments: the narrow ones come in the ANSI code page, which cannot hold every name.
int wmain(int argc, wchar_t** argv) {
  // Called first, before any argument is handled.
  qm::win32::RestrictDllSearchToSystem32();
  std::vector<std::string> args;
  // The program name in argv[0] is skipped; each wide argument is converted with Narrow.
  for (int i = 1; i < argc; ++i) args.push_back(qm::win32::Narrow(argv[i]));
  return qm::Main(std::move(args));
}
#else
int main(int argc, char** argv) {
  // Elsewhere the narrow arguments are passed through unchanged, skipping the program name.
  return qm::Main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
