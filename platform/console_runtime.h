// Services for command-line tools: real files, a screen of a fixed 15 twips per pixel, message
// boxes written to standard error, a steady millisecond clock and no window events. Tools that
// call the program's own code (the theme reader, the stretcher) install it for their lifetime.
#pragma once
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/std_files.h"

namespace qm {

// Prints each message box as "TITLE: TEXT" (line breaks folded to spaces) on stderr, and keeps
// the texts so a tool can tell the user what went wrong in its own words.
class StderrDialogs : public Dialogs {
 public:
  void MessageBox(const std::string& text, const std::string& title, MessageIcon icon) override;
  bool quiet = false;  // keep the texts without printing them
  std::vector<std::string> shown;
};

class FixedTwipsScreen : public Screen {
 public:
  explicit FixedTwipsScreen(int twips_per_pixel = 15) : tpp_(twips_per_pixel) {}
  int TwipsPerPixelX() override { return tpp_; }
  int TwipsPerPixelY() override { return tpp_; }

 private:
  int tpp_;
};

class SteadyClock : public Clock {
 public:
  uint32_t Milliseconds() override;
};

// A tool has no window, so there is never anything pending.
class NoEvents : public EventPump {
 public:
  void DoEvents() override {}
};

// The classic Windows colours for the system colour codes.
class ClassicSystemColors : public SystemColors {
 public:
  Color Resolve(Color c) override;
};

// Installs the services above into Rt() and restores the previous ones when it goes.
class ConsoleRuntime {
 public:

  StdFileSystem files;
  FixedTwipsScreen screen;
  StderrDialogs dialogs;
  SteadyClock clock;
  NoEvents events;
  ClassicSystemColors colors;

 private:
  ScopedRuntime installed_{{.events = &events,
                            .clock = &clock,
                            .dialogs = &dialogs,
                            .screen = &screen,
                            .colors = &colors,
                            .files = &files,
                            .app_title = "Quillmar",
                            .app_path = {}}};
};

}  // namespace qm
