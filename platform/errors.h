// Runtime errors with the numbers and descriptions users of form runtimes know. Procedures
// that "let a failure pass to the caller" throw these; handlers that report failures show
// description().
#pragma once
#include <stdexcept>
#include <string>

namespace qm {

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }
  std::string description() const { return what(); }

 private:
  int number_;
};

inline RuntimeError InvalidArgumentError() {
  return RuntimeError(5, "Invalid procedure call or argument");
}
inline RuntimeError OverflowError() { return RuntimeError(6, "Overflow"); }
inline RuntimeError SubscriptError() { return RuntimeError(9, "Subscript out of range"); }
inline RuntimeError TypeMismatchError() { return RuntimeError(13, "Type mismatch"); }
inline RuntimeError FileNotFoundError() { return RuntimeError(53, "File not found"); }
inline RuntimeError ObjectNotSetError() {
  return RuntimeError(91, "Object variable or With block variable not set");
}
inline RuntimeError InvalidPictureError() { return RuntimeError(481, "Invalid picture"); }

}  // namespace qm
