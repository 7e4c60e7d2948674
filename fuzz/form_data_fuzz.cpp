// The form data reader on arbitrary bytes: it must never crash, and whatever it reads must
// come back unchanged through the writer (and without complaint, unless two controls share a
// name, which the reader keeps but reports).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "button/form_data.h"
#include "platform/text_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qm::FormDataReadResult first = qm::ReadFormData(text);
  const std::string written = qm::WriteFormData(first.form);
  const qm::FormDataReadResult second = qm::ReadFormData(written);
  if (!(second.form == first.form)) std::abort();
  std::set<std::string> names;
  for (const auto& c : first.form.controls) names.insert(qm::AsciiLower(c.name));
  const size_t repeats = first.form.controls.size() - names.size();
  if (second.problems.size() != repeats) std::abort();
  return 0;
}
