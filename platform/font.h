// Font objects as the form runtime shares them: a name, a size in points and a style.
#pragma once
#include <memory>
#include <string>

namespace qm {

struct Font {
  std::string name = "MS Sans Serif";
  double size = 8.25;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;

  bool operator==(const Font&) const = default;
};

// Font objects are handed around by reference: a control that takes a font object holds the
// caller's object.
using FontRef = std::shared_ptr<Font>;

inline FontRef MakeFont(std::string name, double size, bool bold = false) {
  auto f = std::make_shared<Font>();
  f->name = std::move(name);
  f->size = size;
  f->bold = bold;
  return f;
}

}  // namespace qm
