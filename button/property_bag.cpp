/*
 * Stores a control's properties as a vector of (lower-case key, value) pairs searched linearly, so
 * entries keep the order of their first write and a replaced value stays in place. Write checks
 * keys and refuses null fonts and pictures, while Find and Remove lower-case the key they are
 * given before comparing. Equality walks the entries position by position through SameValue, which
 * compares font fields and picture content rather than pointers. The BagTo* readers coerce values
 * through ToNumber, which turns integers, booleans and numeric text into an int64 before each
 * reader checks its own range.
 */
#include "button/property_bag.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/errors.h"
#include "platform/text_util.h"

namespace qm {
namespace {

// Equal pointers, two nulls included, match at once. Otherwise type, HIMETRIC size and emptiness
// must agree, and then bitmaps are compared pixel for pixel. When neither side has a bitmap, as
// for icons and metafiles, matching metadata is enough.
bool SamePicture(const Picture& a, const Picture& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->Type() != b->Type() || a->WidthHimetric() != b->WidthHimetric() ||
      a->HeightHimetric() != b->HeightHimetric() || (a->Handle() == 0) != (b->Handle() == 0))
    return false;
  const auto& ba = a->GetBitmap();
  const auto& bb = b->GetBitmap();
  if (!ba || !bb) return !ba && !bb;
  return *ba == *bb;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The text is trimmed first. "true" and "false" in any case give -1 and 0; anything else must be a
// whole decimal number, so " +42 " gives 42 and "12abc" throws TypeMismatchError.
int64_t TextToNumber(const std::string& text) {
  std::string_view s = Trim(text);
  const std::string lower = AsciiLower(s);
  if (lower == "true") return -1;
  if (lower == "false") return 0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec == std::errc::invalid_argument || end != s.data() + s.size())
    throw TypeMismatchError();
  // A number beyond int64 still passes the end check, because from_chars consumes all its digits.
  // It is therefore reported as OverflowError rather than as a mismatch.
  if (ec == std::errc::result_out_of_range) throw OverflowError();
  return v;
}

// Booleans map to -1 and 0; fonts and pictures have no number and throw.
int64_t ToNumber(const BagValue& value) {
  switch (TypeOf(value)) {
    case BagType::kInt16:
      return std::get<int16_t>(value);
    case BagType::kInt32:
      return std::get<int32_t>(value);
    case BagType::kBool:
      return std::get<bool>(value) ? -1 : 0;
    case BagType::kText:
      return TextToNumber(std::get<std::string>(value));
    default:
      throw TypeMismatchError();
  }
}

}  // namespace

// Relies on the variant's alternatives being listed in the same order as BagType.
BagType TypeOf(const BagValue& value) { return static_cast<BagType>(value.index()); }

const char* TypeName(BagType type) {
  switch (type) {
    case BagType::kInt16:
      return "int16";
    case BagType::kInt32:
      return "int32";
    case BagType::kBool:
      return "bool";
    case BagType::kText:
      return "text";
    case BagType::kFont:
      return "font";
    case BagType::kPicture:
      return "picture";
  }
  // Reached only for a value outside the enum.
  return "?";
}

bool SameValue(const BagValue& a, const BagValue& b) {
  if (a.index() != b.index()) return false;
  switch (TypeOf(a)) {
    case BagType::kFont: {
      const FontRef& fa = std::get<FontRef>(a);
      const FontRef& fb = std::get<FontRef>(b);
      // The same object or equal fields; the null checks guard the dereference.
      return fa == fb || (fa && fb && *fa == *fb);
    }
    case BagType::kPicture:
      return SamePicture(std::get<Picture>(a), std::get<Picture>(b));
    default:
      return a == b;
  }
}

bool PropertyBag::ValidKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

void PropertyBag::Write(std::string_view key, BagValue value) {
  if (!ValidKey(key)) throw InvalidArgumentError();
  if ((TypeOf(value) == BagType::kFont && !std::get<FontRef>(value)) ||
      (TypeOf(value) == BagType::kPicture && !std::get<Picture>(value)))
    throw InvalidArgumentError();
  // Keys are stored lower-cased. An existing key keeps its position and only its value changes.
  std::string lower = AsciiLower(key);
  for (auto& [k, v] : entries_) {
    if (k == lower) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(lower), std::move(value));
}

void PropertyBag::Remove(std::string_view key) {
  const std::string lower = AsciiLower(key);
  std::erase_if(entries_, [&](const auto& e) { return e.first == lower; });
}

const BagValue* PropertyBag::Find(std::string_view key) const {
  // The key is logged as the caller wrote it, before lower-casing, and even when nothing is found.
  if (lookup_log_) lookup_log_->emplace_back(key);
  const std::string lower = AsciiLower(key);
  for (const auto& [k, v] : entries_)
    if (k == lower) return &v;
  return nullptr;
}

bool PropertyBag::operator==(const PropertyBag& other) const {
  // Order matters: the same entries written in a different order compare unequal. The lookup log
  // is not compared.
  if (entries_.size() != other.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first != other.entries_[i].first) return false;
    if (!SameValue(entries_[i].second, other.entries_[i].second)) return false;
  }
  return true;
}

int16_t BagToInt16(const BagValue& value) {
  const int64_t v = ToNumber(value);
  // The range is checked on the int64, so text "40000" or an int32 40000 throws OverflowError
  // here.
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
    throw OverflowError();
  return static_cast<int16_t>(v);
}

int32_t BagToInt32(const BagValue& value) {
  const int64_t v = ToNumber(value);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw OverflowError();
  return static_cast<int32_t>(v);
}

// Any nonzero number is true, so int16 2 and text "-1" both give true.
bool BagToBool(const BagValue& value) { return ToNumber(value) != 0; }

std::string BagToText(const BagValue& value) {
  switch (TypeOf(value)) {
    case BagType::kText:
      return std::get<std::string>(value);
    case BagType::kBool:
      // Booleans become capitalised "True" and "False", which TextToNumber reads back in any case.
      return std::get<bool>(value) ? "True" : "False";
    case BagType::kInt16:
    case BagType::kInt32:
      return std::to_string(ToNumber(value));
    default:
      throw TypeMismatchError();
  }
}

FontRef BagToFont(const BagValue& value) {
  if (TypeOf(value) != BagType::kFont) throw TypeMismatchError();
  return std::get<FontRef>(value);
}

Picture BagToPicture(const BagValue& value) {
  if (TypeOf(value) != BagType::kPicture) throw TypeMismatchError();
  return std::get<Picture>(value);
}

}  // namespace qm
