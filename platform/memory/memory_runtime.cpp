/*
 * Implements the in-memory test services that need more than a line: a pump pass that runs only
 * the events queued before it began, a text measurer that scales fixed character metrics by font
 * size and paints each character as a solid block while recording the call, and a settings map
 * keyed by app, section and key.
 */
#include "platform/memory/memory_runtime.h"

#include <cmath>

#include "platform/text_util.h"

namespace qm::mem {

void ScriptedPump::DoEvents() {
  ++passes_;
  if (on_pass) on_pass();
  // Only what was pending when the pass began: events posted by handlers wait for the next one.
  size_t pending = queue_.size();
  while (pending-- > 0 && !queue_.empty()) {
    auto event = std::move(queue_.front());
    queue_.pop_front();
    event();
  }
}

namespace {

int Scaled(int pixels, double points) {
  // A size that is not positive, is NaN (which fails points > 0) or is above 1000 keeps the
  // 8.25-point metrics as they are.
  if (!(points > 0) || points > 1000) return pixels;
  return static_cast<int>(std::nearbyint(pixels * points / FixedMetricsText::kPoints));
}

}  // namespace

int FixedMetricsText::CharWidth(const Font& font) {
  return Scaled(kCharWidth, font.size) + (font.bold ? 1 : 0);
}

int FixedMetricsText::LineHeight(const Font& font) { return Scaled(kLineHeight, font.size); }

TextSize FixedMetricsText::Measure(const Font& font, std::string_view text) {
  const int n = static_cast<int>(CountChars(text));
  return {n * CharWidth(font), LineHeight(font)};
}

void FixedMetricsText::Draw(Bitmap& target, int x, int y, const Font& font, Color color,
                            std::string_view text) {
  drawn.push_back({x, y, font, color, std::string(text)});
  const int cw = CharWidth(font);
  const int lh = LineHeight(font);
  const int n = static_cast<int>(CountChars(text));
  // Each character fills rows 2 to lh-3 and columns 0 to cw-2 of its cell, so at 8.25 points it is
  // 9 rows by 5 columns.
  for (int i = 0; i < n; ++i)
    for (int dy = 2; dy < lh - 2; ++dy)
      for (int dx = 0; dx < cw - 1; ++dx) target.SetPixel(x + i * cw + dx, y + dy, color);
}

std::string MemorySettings::Get(const std::string& app, const std::string& section,
                                const std::string& key, const std::string& fallback) {
  auto it = values.find({app, section, key});
  return it == values.end() ? fallback : it->second;
}

void MemorySettings::Save(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& value) {
  values[{app, section, key}] = value;
  ++saves;
}

}  // namespace qm::mem
