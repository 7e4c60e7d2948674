// What a custom control needs from the window that hosts it. The Windows backend makes the
// control a child window; tests use an in-memory host.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/font.h"

namespace qm {

class ControlHost {
 public:
  virtual ~ControlHost() = default;

  // The control's size in twips.
  virtual int Width() = 0;
  virtual int Height() = 0;
  // Changes the size; the host then runs the control's resize handling before returning.
  virtual void SetSize(int width_twips, int height_twips) = 0;
  // Shows the surface's current content on screen.
  virtual void Refresh() = 0;

  // The persistent drawing surface: pixels of the control's size (twips divided by the
  // screen's twips per pixel). The host reallocates it on a size change; never keep the
  // reference across a resize.
  virtual Bitmap& SurfacePixels() = 0;

  virtual uint32_t WindowHandle() = 0;
  virtual std::string DisplayName() = 0;
  virtual FontRef AmbientFont() = 0;
  // The stored property `name` changed: the hosting form is modified.
  virtual void PropertyChanged(const std::string& name) = 0;
  virtual bool Enabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;

  // The 50 ms hover timer of the control.
  virtual void SetHoverTimer(bool enabled) = 0;
  // Whether the window under the mouse pointer is the control's own window.
  virtual bool PointerOverOwnWindow() = 0;
};

}  // namespace qm
