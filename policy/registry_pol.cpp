/*
 * Reads and writes Group Policy registry files: a "PReg" signature, a version number, then
 * bracketed entries. Reading walks a Cursor over the bytes. ReadEntry asks it for each field in
 * file order and stops at the first failure, whose kind and offset the Cursor has already stored
 * in *error. Writing emits the same fields in the same byte order.
 */
#include "policy/registry_pol.h"

namespace qm {
namespace {

constexpr uint8_t kSignature[4] = {'P', 'R', 'e', 'g'};
constexpr uint32_t kVersion = 1;

// Reads the bytes front to back; the first problem stops it.
class Cursor {
 public:
  // Keeps a reference to the bytes, so they must outlive the Cursor.
  Cursor(const std::vector<uint8_t>& bytes, size_t at) : bytes_(bytes), at_(at) {}
  size_t at() const { return at_; }
  bool at_end() const { return at_ == bytes_.size(); }
  size_t left() const { return bytes_.size() - at_; }

  bool Unit(char16_t* c, PolError* error) {
    // Reads two bytes, low byte first. A lone final byte counts as truncation.
    if (left() < 2) return Fail(PolProblem::kTruncated, at_, error);
    *c = static_cast<char16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Separator(char16_t want, PolError* error) {
    const size_t where = at_;
    char16_t c = 0;
    if (!Unit(&c, error)) return false;
    // A wrong unit is reported at its own start.
    return c == want || Fail(PolProblem::kMissingSeparator, where, error);
  }
  // The terminating zero unit is consumed but not stored.
  bool String(std::u16string* out, PolError* error) {
    for (char16_t c = 0;;) {
      if (!Unit(&c, error)) return false;
      if (c == 0) return true;
      out->push_back(c);
    }
  }
  bool Uint32(uint32_t* v, PolError* error) {
    if (left() < 4) return Fail(PolProblem::kTruncated, at_, error);
    *v = bytes_[at_] | (bytes_[at_ + 1] << 8) | (bytes_[at_ + 2] << 16) |
         (uint32_t{bytes_[at_ + 3]} << 24);
    at_ += 4;
    return true;
  }
  bool Bytes(size_t n, size_t size_field, std::vector<uint8_t>* out, PolError* error) {
    // Comparing against `left()` keeps at_ + n from overflowing. With a size of 10 and only 6
    // bytes left, the error points at the size field.
    if (n > left()) return Fail(PolProblem::kSizePastEnd, size_field, error);
    out->assign(bytes_.begin() + at_, bytes_.begin() + at_ + n);
    at_ += n;
    return true;
  }

 private:
  // Writes *error with no null check, so every caller must pass a real PolError.
  static bool Fail(PolProblem problem, size_t offset, PolError* error) {
    *error = {problem, offset};
    return false;
  }
  const std::vector<uint8_t>& bytes_;
  size_t at_;
};

bool ReadEntry(Cursor& in, PolEntry* e, PolError* error) {
  // Records the offset of the entry's '[' before any field is read.
  e->offset = in.at();
  if (!in.Separator(u'[', error) || !in.String(&e->key, error) || !in.Separator(u';', error) ||
      !in.String(&e->value, error) || !in.Separator(u';', error) || !in.Uint32(&e->type, error) ||
      !in.Separator(u';', error))
    return false;
  const size_t size_field = in.at();
  uint32_t size = 0;
  return in.Uint32(&size, error) && in.Separator(u';', error) &&
         in.Bytes(size, size_field, &e->data, error) && in.Separator(u']', error);
}

void PutUnit(std::vector<uint8_t>& out, char16_t c) {
  out.push_back(static_cast<uint8_t>(c & 0xFF));
  out.push_back(static_cast<uint8_t>(c >> 8));
}

void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutString(std::vector<uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) PutUnit(out, c);
  PutUnit(out, 0);
}

}  // namespace

std::optional<std::vector<PolEntry>> ReadRegistryPol(const std::vector<uint8_t>& bytes,
                                                     PolError* error) {
  for (size_t i = 0; i < 4; ++i)
    if (i >= bytes.size() || bytes[i] != kSignature[i]) {
      *error = {PolProblem::kBadHeader, 0};
      return std::nullopt;
    }
  Cursor in(bytes, 4);
  uint32_t version = 0;
  // A file too short to hold the version also ends here: the Cursor's kTruncated is replaced by
  // kBadHeader at offset 4.
  if (!in.Uint32(&version, error) || version != kVersion) {
    *error = {PolProblem::kBadHeader, 4};
    return std::nullopt;
  }
  std::vector<PolEntry> entries;
  // Entries must run to the exact end of the file, because any bytes after a ']' are read as
  // another entry.
  while (!in.at_end()) {
    PolEntry e;
    if (!ReadEntry(in, &e, error)) return std::nullopt;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<uint8_t> WriteRegistryPol(const std::vector<PolEntry>& entries) {
  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  PutUint32(out, kVersion);
  for (const PolEntry& e : entries) {
    PutUnit(out, u'[');
    PutString(out, e.key);
    PutUnit(out, u';');
    PutString(out, e.value);
    PutUnit(out, u';');
    PutUint32(out, e.type);
    PutUnit(out, u';');
    // The size is taken from the data itself, so it always matches the bytes that follow.
    PutUint32(out, static_cast<uint32_t>(e.data.size()));
    PutUnit(out, u';');
    out.insert(out.end(), e.data.begin(), e.data.end());
    PutUnit(out, u']');
  }
  return out;
}

}  // namespace qm
