// The services the program needs from its surroundings. Each is a small interface with a
// Windows backend (platform/win32) and an in-memory one for tests (platform/memory). The
// program reaches them through Rt(), which start-up (or a test) fills in once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/font.h"

namespace qm {

// Lets the window system deliver what is pending, once. Event handlers may run inside.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void DoEvents() = 0;
};

// Milliseconds since some start, an unsigned 32-bit count that wraps.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Milliseconds() = 0;
};

enum class MessageIcon { kNone, kCritical, kExclamation, kInformation };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box with a single OK button.
  virtual void MessageBox(const std::string& text, const std::string& title, MessageIcon icon) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int TwipsPerPixelX() = 0;
  virtual int TwipsPerPixelY() = 0;
};

class SystemColors {
 public:
  virtual ~SystemColors() = default;
  // The colour a system colour code stands for; any other value comes back unchanged.
  virtual Color Resolve(Color c) = 0;
};

struct TextSize {
  int width = 0;  // pixels
  int height = 0;
};

// Measures and draws one line of text (UTF-8) in a font.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  virtual TextSize Measure(const Font& font, std::string_view text) = 0;
  // Draws without a background box, the text's top-left corner at (x, y) pixels.
  virtual void Draw(Bitmap& target, int x, int y, const Font& font, Color color,
                    std::string_view text) = 0;
};

// The per-user settings store: text values by application, section and key.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string Get(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& fallback) = 0;
  virtual void Save(const std::string& app, const std::string& section, const std::string& key,
                    const std::string& value) = 0;
};

// Files by UTF-8 path.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Whole-file read; nullopt with *error set when the file cannot be read.
  virtual std::optional<std::vector<uint8_t>> ReadAll(const std::string& path,
                                                      std::string* error) = 0;
  // The same into a buffer the caller keeps, which then holds exactly the file's bytes; false
  // with *error set when the file cannot be read. A buffer used again keeps its memory, so a
  // reader of large files does not ask the system for fresh pages every time.
  virtual bool ReadAllInto(const std::string& path, std::vector<uint8_t>& bytes,
                           std::string* error) {
    std::optional<std::vector<uint8_t>> read = ReadAll(path, error);
    if (!read) return false;
    bytes = std::move(*read);
    return true;
  }
  virtual bool IsFile(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // Names (without folder) of the normal files in `folder` matching a "*.ext" style pattern,
  // sorted case-insensitively; empty when the folder cannot be listed.
  virtual std::vector<std::string> ListFiles(const std::string& folder,
                                             const std::string& pattern) = 0;
};

struct Runtime {
  EventPump* events = nullptr;
  Clock* clock = nullptr;
  Dialogs* dialogs = nullptr;
  Screen* screen = nullptr;
  SystemColors* colors = nullptr;
  TextRenderer* text = nullptr;
  SettingsStore* settings = nullptr;
  FileSystem* files = nullptr;
  std::string app_title = "Quillmar";
  std::string app_path;  // the program's folder
};

// The process's services. Start-up and tests fill it in; everything else only reads it.
Runtime& Rt();

// A size in twips as whole pixels of Rt()'s screen (15 twips a pixel without one): the
// nearest, halves to even, as the painting and the skin stretcher convert (truncating would cut
// off the last row and column they draw). 0 for a screen that reports no size.
int ScreenPixelsX(int twips);
int ScreenPixelsY(int twips);

// Installs a set of services into Rt() for its lifetime and puts the previous ones back.
class ScopedRuntime {
 public:
  explicit ScopedRuntime(Runtime services) : saved_(Rt()) { Rt() = std::move(services); }
  ~ScopedRuntime() { Rt() = saved_; }
  ScopedRuntime(const ScopedRuntime&) = delete;
  ScopedRuntime& operator=(const ScopedRuntime&) = delete;

 private:
  Runtime saved_;
};

// Convenience wrappers over Rt().
inline void DoEvents() {
  if (Rt().events) Rt().events->DoEvents();
}
inline Color ResolveColor(Color c) { return Rt().colors ? Rt().colors->Resolve(c) : c; }

}  // namespace qm
