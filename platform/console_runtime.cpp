/*
 * Implements the console tool services: a message box printed as one line on stderr and kept in
 * `shown`, a millisecond clock read from the steady clock, and a fixed table that turns system
 * colour codes into plain colours.
 */
#include "platform/console_runtime.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace qm {

void StderrDialogs::MessageBox(const std::string& text, const std::string& title,
                               MessageIcon /*icon*/) {
  // Recorded before the quiet check, so a quiet tool still has every text to report.
  shown.push_back(text);
  if (quiet) return;
  std::string line;
  for (char c : text) {
    // Line breaks fold to one space, so "a\r\nb" prints as "a b".
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), line.c_str());
}

uint32_t SteadyClock::Milliseconds() {
  using namespace std::chrono;
  // The count is cut to 32 bits, so it wraps about every 49.7 days.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Color ClassicSystemColors::Resolve(Color c) {
  if (!IsSystemColor(c)) return c;
  // COLOR_SCROLLBAR .. COLOR_MENUBAR as Windows 2000 and later ship them by default.
  static constexpr Color kTable[] = {
      Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219),
      Rgb(240, 240, 240), Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),
      Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(180, 180, 180), Rgb(244, 247, 252),
      Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255), Rgb(240, 240, 240),
      Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
      Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),
      Rgb(255, 255, 225), Rgb(0, 0, 0),       Rgb(0, 102, 204),   Rgb(185, 209, 234),
      Rgb(215, 228, 242), Rgb(0, 120, 215),   Rgb(240, 240, 240),
  };
  // The low 24 bits index the table: kSysButtonFace (0x8000000F) gives index 15, which is Rgb(240,
  // 240, 240); index 31 or above gives black.
  const uint32_t index = c & 0xFFFFFFu;
  return index < sizeof(kTable) / sizeof(kTable[0]) ? kTable[index] : Rgb(0, 0, 0);
}


}  // namespace qm
