// Late-bound access to a control's public members by name, the way a property page reaches
// the controls selected in a designer.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/picture.h"

namespace qm {

// A value passed to or returned from a member called by name. Booleans are 16-bit (-1 true).
using Variant = std::variant<std::monostate, int16_t, int32_t, std::string, Picture>;

class Dispatchable {
 public:
  virtual ~Dispatchable() = default;
  // Reads a property; throws RuntimeError (438, "Object doesn't support this property or
  // method") for an unknown name, TypeMismatchError for a value of the wrong type.
  virtual Variant GetByName(const std::string& name) = 0;
  // Calls a method with its arguments in order. Same errors.
  virtual void CallByName(const std::string& name, std::vector<Variant> args) = 0;
};

}  // namespace qm
