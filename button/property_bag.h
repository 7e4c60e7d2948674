// The keyed store of one control's stored properties, kept inside a form's stored data.
//
// Keys are kept in lower case and matched without regard to case ("Skin_Cords" is stored as
// "skin_cords"); the order of first writing is kept, so a form written twice reads the same.
// Values keep their type: 16-bit and 32-bit integers, booleans, text, font objects (name,
// size, style) and pictures (their image). Writing with a default, and reading with one, is
// the control's business (ctlButton); the bag itself only stores what it is given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/font.h"
#include "platform/picture.h"

namespace qm {

enum class BagType { kInt16, kInt32, kBool, kText, kFont, kPicture };

// One stored value. A null FontRef or Picture is not a value: a bag never holds "nothing".
using BagValue = std::variant<int16_t, int32_t, bool, std::string, FontRef, Picture>;

BagType TypeOf(const BagValue& value);
const char* TypeName(BagType type);

// Equality of stored content: fonts by their fields, pictures by type, size and pixels.
bool SameValue(const BagValue& a, const BagValue& b);

class PropertyBag {
 public:
  // A key is 1 to 64 characters of ASCII letters, digits and "_"; anything else is refused.
  static bool ValidKey(std::string_view key);

  // Stores (or replaces) the value under the key. Throws InvalidArgumentError for an invalid
  // key or a null font or picture.
  void Write(std::string_view key, BagValue value);
  // Removes the key if stored.
  void Remove(std::string_view key);
  // The value stored under the key, or null.
  const BagValue* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Stored keys (lower case) with their values, in the order they were first written.
  const std::vector<std::pair<std::string, BagValue>>& Entries() const { return entries_; }
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

  bool operator==(const PropertyBag& other) const;

  // Every later Find appends its key, as asked, to `log` (none when null): the order in which a
  // reader asks for its keys is part of its contract. Copies of the bag share the log.
  void LogLookups(std::vector<std::string>* log) { lookup_log_ = log; }

 private:
  std::vector<std::pair<std::string, BagValue>> entries_;
  std::vector<std::string>* lookup_log_ = nullptr;
};

// Conversions a reader applies to a stored value, the way the form runtime coerces them:
// numbers between the integer types (OverflowError when out of range), booleans as -1 / 0,
// text holding a whole number (leading and trailing blanks allowed) to a number, numbers to
// text in plain decimal, "True"/"False" (any case) to booleans. Anything else throws
// TypeMismatchError.
int16_t BagToInt16(const BagValue& value);
int32_t BagToInt32(const BagValue& value);
bool BagToBool(const BagValue& value);
std::string BagToText(const BagValue& value);
// Fonts and pictures convert only from their own type.
FontRef BagToFont(const BagValue& value);
Picture BagToPicture(const BagValue& value);

}  // namespace qm
