// A form's stored controls as a text file of our own (described in docs/form-data.md): one
// section per control with its class, name, position and size, then its property bag.
//
// The reader never throws and never loses more than the line that is wrong: every problem is
// reported with its line number and the rest of the file is read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "button/property_bag.h"

namespace qm {

struct StoredControl {
  std::string class_name;  // e.g. "Quillmar.ctlButton"
  std::string name;        // e.g. "cmd_recuperar"
  // Twips.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  PropertyBag bag;

  bool operator==(const StoredControl&) const = default;
};

struct FormData {
  std::vector<StoredControl> controls;

  // The control of that name (matched without regard to case), or null.
  const StoredControl* Find(std::string_view name) const;
  bool operator==(const FormData&) const = default;
};

struct FormDataProblem {
  int line = 0;  // 1-based
  std::string message;
};

struct FormDataReadResult {
  FormData form;
  std::vector<FormDataProblem> problems;  // empty when every line was understood
};

// Reads form data text (UTF-8). Never throws.
FormDataReadResult ReadFormData(std::string_view text);
// Writes form data text that ReadFormData reads back to an equal FormData. Throws
// InvalidArgumentError for a control whose class or name is not a valid identifier.
std::string WriteFormData(const FormData& form);

// Names of controls and classes: ASCII letters, digits, "_" (and "." in class names).
bool ValidControlName(std::string_view name);
bool ValidClassName(std::string_view name);

}  // namespace qm
