#include "platform/memory/memory_runtime.h"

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

Color FixedSystemColors::Resolve(Color c) {
  if (!IsSystemColor(c)) return c;
  switch (c & 0xFF) {
    case 5:  // window background
      return Rgb(255, 255, 255);
    case 8:  // window text
      return Rgb(0, 0, 0);
    case 15:  // button face
      return Rgb(240, 240, 240);
    case 16:  // button shadow
      return Rgb(160, 160, 160);
    case 18:  // button text
      return Rgb(0, 0, 0);
    default:
      return Rgb(128, 128, 128);
  }
}

TextSize FixedMetricsText::Measure(const Font& font, std::string_view text) {
  const int n = static_cast<int>(CountChars(text));
  return {n * (kCharWidth + (font.bold ? 1 : 0)), kLineHeight};
}

void FixedMetricsText::Draw(Bitmap& target, int x, int y, const Font& font, Color color,
                            std::string_view text) {
  drawn.push_back({x, y, font, color, std::string(text)});
  const int cw = kCharWidth + (font.bold ? 1 : 0);
  const int n = static_cast<int>(CountChars(text));
  for (int i = 0; i < n; ++i)
    for (int dy = 2; dy < kLineHeight - 2; ++dy)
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

TestRuntime::TestRuntime() : saved_(Rt()) {
  Runtime& rt = Rt();
  rt.events = &pump;
  rt.clock = &clock;
  rt.dialogs = &dialogs;
  rt.screen = &screen;
  rt.colors = &colors;
  rt.text = &text;
  rt.settings = &settings;
  rt.files = &files;
  rt.app_title = "Quillmar";
}

TestRuntime::~TestRuntime() { Rt() = saved_; }

}  // namespace qm::mem
