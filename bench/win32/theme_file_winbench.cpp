// Under Wine (or Windows): a whole load of a 1000-image theme file of 30 x 20 bitmaps,
// decoding included, in the shipped code.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "platform/console_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "theme/pixels.h"
#include "theme/theme_file.h"
#include "theme/theme_pack.h"

int main() {
  using namespace qm;
  ConsoleRuntime rt;
  std::vector<PackImage> images;
  for (int i = 0; i < 1000; ++i) {
    Bitmap b(30, 20, Rgb(i % 200, 120, 60));
    b.SetPixel(0, 0, kMagenta);
    images.push_back({"img", EncodeBmp24(b), 4, 4});
  }
  const PackResult packed = PackTheme(std::move(images), true);
  const std::string path = (std::filesystem::temp_directory_path() / "qm_bench_1000.tsn").string();
  std::string error;
  if (!packed.ok || !WriteAll(path, packed.file, &error)) return 1;

  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  PictureList pics;
  LoadThemeFile(path, pics);
  const int reps = 20;
  QueryPerformanceCounter(&a);
  for (int r = 0; r < reps; ++r) LoadThemeFile(path, pics);
  QueryPerformanceCounter(&b);
  const double ms = static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart / reps;
  std::printf("%-48s %12s\n", "theme file (Quillmar.exe code)", "ms");
  std::printf("%-48s %12.2f   (%zu images)\n", "load 1000 images of 30x20, decoding included", ms,
              pics.size() - 1);
  std::filesystem::remove(path);
  return pics.size() == 1001 ? 0 : 1;
}
