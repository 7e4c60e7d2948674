// Reads a hive file's keys and values where they lie, a page at a time: only the cells a look-up
// passes through are read. hivex reads the whole file into memory and walks every cell in it
// before it answers the first question, which for a SOFTWARE hive of 100 MB costs far more than
// the few dozen keys a repair looks at; that is left to the hives that are changed.
//
// Keys and values are named by the offsets of their cells in the file, as hivex names them
// (hive_node_h, hive_value_h), so that a key found here is the same key to hivex over the same
// bytes. Every offset, size and count taken from the file is checked against the file and the
// cell that holds it before it is used. A call that fails returns false (or 0) with errno set:
// EFAULT where the file's cells do not hold together (damage), EILSEQ for a name that is not
// text, the system's errno where the file cannot be read. Pages once read are kept, so that
// what was read stays as it was read.
// Not for use from more than one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::hive {

class HiveReader {
 public:
  // The hive file at `path`, whose base block CheckHiveFile has found sound. nullptr when it
  // cannot be opened (*error: errno) or is not a hive this reader knows (*why says how; *error is
  // then 0): another major format version than 1, or a root key outside the file.
  static std::unique_ptr<HiveReader> Open(const std::string& path, int* error, std::string* why);
  ~HiveReader();
  HiveReader(const HiveReader&) = delete;
  HiveReader& operator=(const HiveReader&) = delete;

  // The root key; 0 when it is not a key.
  size_t Root();
  // A key's subkeys, in the order the hive keeps them.
  bool Children(size_t key, std::vector<size_t>* keys);
  // A key's values, in the order the hive keeps them.
  bool Values(size_t key, std::vector<size_t>* values);
  // Names in UTF-8, as the hive stores them (Latin-1 or UTF-16LE).
  bool KeyName(size_t key, std::string* name);
  bool ValueName(size_t value, std::string* name);
  // A value's type (any 32-bit number) and its bytes.
  bool ValueData(size_t value, uint32_t* type, std::vector<uint8_t>* data);

 private:
  HiveReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The bytes [at, at + n) of the file.
  bool Read(uint64_t at, size_t n, uint8_t* out);
  // The cell in use at file offset `at`: what follows its size field. `id` ("nk", "vk", ...), when
  // given, must begin it, and it must be at least `least` bytes long.
  bool Cell(uint64_t at, const char* id, size_t least, std::vector<uint8_t>* payload);
  // The cell that a key, value or list names by its offset from the first bin.
  static uint64_t FromBins(uint32_t offset) { return uint64_t{offset} + 0x1000; }
  // A list of subkeys ("lf", "lh", "li"; "ri" holds lists), appended to `keys`.
  bool SubkeyList(uint64_t at, bool inner, std::vector<size_t>* keys);

  int fd_;
  uint64_t size_;
  uint64_t root_ = 0;
  std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> pages_;
};

}  // namespace qm::hive
