// An in-memory host for a control in tests: a software surface, recorded property-changed
// notifications, size changes and hover timer switching, and a scripted answer to "is the
// pointer over the control's own window".
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/control_host.h"

namespace qm::mem {

class MemoryHost : public ControlHost {
 public:
  // A host of the given size in twips; the surface is that size over the screen's twips per
  // pixel (Rt().screen, else 15).
  MemoryHost(int width_twips = 2160, int height_twips = 870);

  int Width() override { return width; }
  int Height() override { return height; }
  // Records the size, reallocates the surface and runs on_resize (the control's resize
  // handling) before returning, as a window would.
  void SetSize(int width_twips, int height_twips) override;
  void Refresh() override {
    ++refreshes;
    sequence.push_back("refresh");
  }
  Bitmap& SurfacePixels() override { return surface; }
  uint32_t WindowHandle() override { return window_handle; }
  std::string DisplayName() override { return display_name; }
  FontRef AmbientFont() override { return ambient_font; }
  void PropertyChanged(const std::string& name) override {
    announced.push_back(name);
    sequence.push_back("announce " + name);
  }
  bool Enabled() override { return enabled; }
  void SetEnabled(bool value) override { enabled = value; }
  void SetHoverTimer(bool on) override {
    timer_enabled = on;
    timer_calls.push_back(on);
  }
  bool PointerOverOwnWindow() override { return pointer_over_own; }

  int width;
  int height;
  Bitmap surface;
  uint32_t window_handle = 0x00010042;
  std::string display_name = "ctlButton1";
  FontRef ambient_font = MakeFont("MS Sans Serif", 8.25);
  bool enabled = true;
  bool timer_enabled = false;
  bool pointer_over_own = true;
  int refreshes = 0;
  std::vector<std::string> announced;
  // Refreshes ("refresh") and announcements ("announce NAME") in the order they happened.
  std::vector<std::string> sequence;
  std::vector<bool> timer_calls;
  std::vector<std::pair<int, int>> resizes;
  std::function<void()> on_resize;
};

}  // namespace qm::mem
