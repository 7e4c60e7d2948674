// In-memory services for tests: a scripted event pump, a fake clock, recorded message boxes,
// fixed screen metrics and system colours, a deterministic text measurer and a settings map.
// TestRuntime installs them all into Rt() for its lifetime.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/console_runtime.h"
#include "platform/runtime.h"
#include "platform/std_files.h"

namespace qm::mem {

// DoEvents runs the callbacks queued so far (not those they queue themselves) and counts passes.
class ScriptedPump : public EventPump {
 public:
  void DoEvents() override;
  void Post(std::function<void()> event) { queue_.push_back(std::move(event)); }
  int passes() const { return passes_; }
  // Called on every pass, before the queued events (a test may advance a clock here).
  std::function<void()> on_pass;

 private:
  std::deque<std::function<void()>> queue_;
  int passes_ = 0;
};

// Time stands still unless advanced; `step` is added after every read.
class FakeClock : public Clock {
 public:
  uint32_t Milliseconds() override {
    uint32_t t = now;
    now += step;
    ++reads;
    return t;
  }
  uint32_t now = 0;
  uint32_t step = 0;
  int reads = 0;
};

struct ShownMessage {
  std::string text;
  std::string title;
  MessageIcon icon;
};

class RecordingDialogs : public Dialogs {
 public:
  void MessageBox(const std::string& text, const std::string& title, MessageIcon icon) override {
    shown.push_back({text, title, icon});
    if (on_show) on_show();
  }
  std::vector<ShownMessage> shown;
  std::function<void()> on_show;
};

class FixedScreen : public Screen {
 public:
  int TwipsPerPixelX() override { return x; }
  int TwipsPerPixelY() override { return y; }
  int x = 15;
  int y = 15;
};

// In an 8.25-point font every character is kCharWidth pixels wide (one more when bold) and
// kLineHeight high; both grow in proportion to the font's size (nearest whole pixel), so a
// 16.5-point character is 12 by 26 pixels. A drawn character is a solid block of its width
// minus 1 by its height minus 4 pixels in the colour, starting 2 pixels below the text's top,
// so tests can find text, and its size, by its pixels.
class FixedMetricsText : public TextRenderer {
 public:
  static constexpr int kCharWidth = 6;
  static constexpr int kLineHeight = 13;
  static constexpr double kPoints = 8.25;
  // One character's width and the line's height in `font`, pixels.
  static int CharWidth(const Font& font);
  static int LineHeight(const Font& font);
  TextSize Measure(const Font& font, std::string_view text) override;
  void Draw(Bitmap& target, int x, int y, const Font& font, Color color,
            std::string_view text) override;
  struct Call {
    int x, y;
    Font font;
    Color color;
    std::string text;
  };
  std::vector<Call> drawn;
};

class MemorySettings : public SettingsStore {
 public:
  std::string Get(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& fallback) override;
  void Save(const std::string& app, const std::string& section, const std::string& key,
            const std::string& value) override;
  std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
  int saves = 0;
};

// Installs the in-memory services (and real files) into Rt(); puts the previous ones back.
class TestRuntime {
 public:
  ScriptedPump pump;
  FakeClock clock;
  RecordingDialogs dialogs;
  FixedScreen screen;
  ClassicSystemColors colors;
  FixedMetricsText text;
  MemorySettings settings;
  StdFileSystem files;

 private:
  ScopedRuntime installed_{{.events = &pump,
                            .clock = &clock,
                            .dialogs = &dialogs,
                            .screen = &screen,
                            .colors = &colors,
                            .text = &text,
                            .settings = &settings,
                            .files = &files,
                            .app_title = "Quillmar",
                            .app_path = {}}};
};

}  // namespace qm::mem
