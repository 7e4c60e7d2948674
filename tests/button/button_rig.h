// A ctlButton on an in-memory host with the test runtime installed, and small picture makers.
#pragma once
#include <string>

#include "button/ctl_button.h"
#include "platform/memory/memory_host.h"
#include "platform/memory/memory_runtime.h"
#include "theme/guard.h"

namespace qm::testing {

struct ButtonRig {
  explicit ButtonRig(int width_twips = 2655, int height_twips = 375)
      : host(width_twips, height_twips), button(host) {
    host.on_resize = [this] { button.Resize(); };
    SubBusy = kFalse;
    GeneralBusy = kFalse;
  }
  // Forgets what construction and set-up recorded.
  void ClearRecords() {
    host.announced.clear();
    host.sequence.clear();
    host.timer_calls.clear();
    host.refreshes = 0;
    rt.text.drawn.clear();
  }
  Color Pixel(int x, int y) { return host.surface.GetPixel(x, y); }

  mem::TestRuntime rt;  // first: the host sizes its surface with the runtime's screen
  mem::MemoryHost host;
  ctlButton button;
};

inline Picture SolidPicture(int w, int h, Color c) {
  return PictureObject::FromBitmap(Bitmap(w, h, c));
}

}  // namespace qm::testing
