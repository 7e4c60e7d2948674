#include "platform/hive/hive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/hive/hive_bytes.h"

namespace qm::hive {
namespace {

constexpr uint64_t kPage = 0x1000;
constexpr uint64_t kBaseBlock = 0x1000;
// Cells a key's or value's record needs, up to its name.
constexpr size_t kKeyRecord = 76;
constexpr size_t kValueRecord = 20;
// A value's data over one cell's worth lies in segments of this many bytes, from format 1.4 on.
constexpr size_t kSegment = 16344;
constexpr uint16_t kKeyNameIsLatin1 = 0x0020;
constexpr uint16_t kValueNameIsLatin1 = 0x0001;

bool Fail(int code) {
  errno = code;
  return false;
}

void PutUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A stored name in UTF-8, ending at its first NUL as hivex's C strings do. UTF-16 that is cut
// or holds a surrogate without its pair is not text (EILSEQ), as to hivex's converter.
bool NameText(const uint8_t* bytes, size_t n, bool latin1, std::string* out) {
  out->clear();
  if (latin1) {
    for (size_t i = 0; i < n; ++i) PutUtf8(bytes[i], out);
  } else {
    if (n % 2 != 0) return Fail(EILSEQ);
    for (size_t i = 0; i < n; i += 2) {
      char32_t c = Le16(bytes + i);
      if (c >= 0xDC00 && c < 0xE000) return Fail(EILSEQ);
      if (c >= 0xD800 && c < 0xDC00) {
        if (i + 4 > n) return Fail(EILSEQ);
        const char32_t low = Le16(bytes + i + 2);
        if (low < 0xDC00 || low >= 0xE000) return Fail(EILSEQ);
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
      PutUtf8(c, out);
    }
  }
  if (const size_t nul = out->find('\0'); nul != std::string::npos) out->resize(nul);
  return true;
}

}  // namespace

std::unique_ptr<HiveReader> HiveReader::Open(const std::string& path, int* error,
                                             std::string* why) {
  *error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info = {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    *error = errno;
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  std::unique_ptr<HiveReader> reader(new HiveReader(fd, static_cast<uint64_t>(info.st_size)));
  uint8_t base[kBaseBlock];
  if (!reader->Read(0, sizeof base, base)) {
    *error = errno;
    return nullptr;
  }
  if (const uint32_t major = Le32(base + 0x14); major != 1) {
    *why = "its format version is " + std::to_string(major) + "." +
           std::to_string(Le32(base + 0x18)) + ", not 1.x";
    return nullptr;
  }
  reader->root_ = FromBins(Le32(base + 0x24));
  if (reader->root_ + 4 + kKeyRecord > reader->size_) {
    *why = "its root key lies outside the file";
    return nullptr;
  }
  return reader;
}

HiveReader::~HiveReader() { ::close(fd_); }

bool HiveReader::Read(uint64_t at, size_t n, uint8_t* out) {
  if (at > size_ || n > size_ - at) return Fail(EFAULT);
  while (n > 0) {
    const uint64_t first = at - at % kPage;
    auto page = pages_.find(first);
    if (page == pages_.end()) {
      const size_t want = static_cast<size_t>(std::min(kPage, size_ - first));
      auto bytes = std::make_unique_for_overwrite<uint8_t[]>(kPage);
      // Shorter than when it was opened (someone else cut it): EIO.
      if (!ReadWhole(fd_, first, want, bytes.get())) return false;
      page = pages_.emplace(first, std::move(bytes)).first;
    }
    const size_t in = static_cast<size_t>(at - first);
    const size_t take = std::min(n, static_cast<size_t>(kPage) - in);
    std::memcpy(out, page->second.get() + in, take);
    out += take;
    at += take;
    n -= take;
  }
  return true;
}

bool HiveReader::Cell(uint64_t at, const char* id, size_t least, std::vector<uint8_t>* payload) {
  uint8_t head[4];
  if (at < kBaseBlock || at % 4 != 0 || !Read(at, sizeof head, head)) return Fail(EFAULT);
  const int32_t size = static_cast<int32_t>(Le32(head));
  // In use: its size is negative. INT32_MIN has no positive twin.
  if (size >= 0 || size == INT32_MIN) return Fail(EFAULT);
  const size_t length = static_cast<size_t>(-static_cast<int64_t>(size));
  // Within the file, before anything is made of its size.
  if (length < 4 + least || length > size_ - at) return Fail(EFAULT);
  payload->resize(length - 4);
  if (!Read(at + 4, payload->size(), payload->data())) return Fail(EFAULT);
  if (id && (payload->size() < 2 || std::memcmp(payload->data(), id, 2) != 0)) return Fail(EFAULT);
  return true;
}

size_t HiveReader::Root() {
  std::vector<uint8_t> key;
  if (!Cell(root_, "nk", kKeyRecord, &key)) return 0;
  return static_cast<size_t>(root_);
}

bool HiveReader::SubkeyList(uint64_t at, bool inner, std::vector<size_t>* keys) {
  std::vector<uint8_t> list;
  if (!Cell(at, nullptr, 4, &list)) return false;
  const uint16_t count = Le16(list.data() + 2);
  const bool hashed =
      std::memcmp(list.data(), "lf", 2) == 0 || std::memcmp(list.data(), "lh", 2) == 0;
  const bool lists = std::memcmp(list.data(), "ri", 2) == 0;
  if (!hashed && !lists && std::memcmp(list.data(), "li", 2) != 0) return Fail(EFAULT);
  // Lists inside a list ("ri") go one level deep in Windows' hives; deeper is damage.
  if (lists && inner) return Fail(EFAULT);
  const size_t step = hashed ? 8 : 4;
  if (4 + size_t{count} * step > list.size()) return Fail(EFAULT);
  std::vector<uint8_t> key;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t item = FromBins(Le32(list.data() + 4 + i * step));
    if (lists) {
      if (!SubkeyList(item, /*inner=*/true, keys)) return false;
      continue;
    }
    if (!Cell(item, "nk", kKeyRecord, &key)) return false;
    keys->push_back(static_cast<size_t>(item));
  }
  return true;
}

bool HiveReader::Children(size_t key, std::vector<size_t>* keys) {
  keys->clear();
  std::vector<uint8_t> nk;
  if (!Cell(key, "nk", kKeyRecord, &nk)) return false;
  const uint32_t count = Le32(nk.data() + 20);
  if (count == 0) return true;
  if (!SubkeyList(FromBins(Le32(nk.data() + 28)), /*inner=*/false, keys)) return false;
  // The key counts its subkeys too: lists that disagree with it are damage.
  if (keys->size() != count) {
    keys->clear();
    return Fail(EFAULT);
  }
  return true;
}

bool HiveReader::Values(size_t key, std::vector<size_t>* values) {
  values->clear();
  std::vector<uint8_t> nk;
  if (!Cell(key, "nk", kKeyRecord, &nk)) return false;
  const uint32_t count = Le32(nk.data() + 36);
  if (count == 0) return true;
  std::vector<uint8_t> list;
  if (!Cell(FromBins(Le32(nk.data() + 40)), nullptr, 0, &list)) return false;
  if (size_t{count} > list.size() / 4) return Fail(EFAULT);
  std::vector<uint8_t> vk;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t item = FromBins(Le32(list.data() + i * 4));
    if (!Cell(item, "vk", kValueRecord, &vk)) {
      values->clear();
      return false;
    }
    values->push_back(static_cast<size_t>(item));
  }
  return true;
}

bool HiveReader::KeyName(size_t key, std::string* name) {
  std::vector<uint8_t> nk;
  if (!Cell(key, "nk", kKeyRecord, &nk)) return false;
  const size_t length = Le16(nk.data() + 72);
  if (kKeyRecord + length > nk.size()) return Fail(EFAULT);
  return NameText(nk.data() + kKeyRecord, length, (Le16(nk.data() + 2) & kKeyNameIsLatin1) != 0,
                  name);
}

bool HiveReader::ValueName(size_t value, std::string* name) {
  std::vector<uint8_t> vk;
  if (!Cell(value, "vk", kValueRecord, &vk)) return false;
  const size_t length = Le16(vk.data() + 2);
  if (kValueRecord + length > vk.size()) return Fail(EFAULT);
  return NameText(vk.data() + kValueRecord, length,
                  (Le16(vk.data() + 16) & kValueNameIsLatin1) != 0, name);
}

bool HiveReader::ValueData(size_t value, uint32_t* type, std::vector<uint8_t>* data) {
  data->clear();
  std::vector<uint8_t> vk;
  if (!Cell(value, "vk", kValueRecord, &vk)) return false;
  *type = Le32(vk.data() + 12);
  uint32_t length = Le32(vk.data() + 4);
  // Four bytes or fewer may be kept in the record itself, where the data's offset would be.
  if (length & 0x80000000u) {
    length &= 0x7FFFFFFFu;
    if (length > 4) return Fail(EFAULT);
    data->assign(vk.data() + 8, vk.data() + 8 + length);
    return true;
  }
  if (length == 0) return true;
  std::vector<uint8_t> cell;
  if (!Cell(FromBins(Le32(vk.data() + 8)), nullptr, 0, &cell)) return false;
  if (length <= cell.size()) {
    data->assign(cell.begin(), cell.begin() + length);
    return true;
  }
  // Longer than its cell: the data lies in segments that a "db" cell lists.
  if (cell.size() < 8 || std::memcmp(cell.data(), "db", 2) != 0) return Fail(EFAULT);
  const uint16_t segments = Le16(cell.data() + 2);
  std::vector<uint8_t> list, segment;
  if (!Cell(FromBins(Le32(cell.data() + 4)), nullptr, 0, &list)) return false;
  if (size_t{segments} > list.size() / 4) return Fail(EFAULT);
  // No more than the file could hold, before anything is made of the length.
  if (length > size_) return Fail(EFAULT);
  data->reserve(length);
  for (size_t i = 0; i < segments && data->size() < length; ++i) {
    if (!Cell(FromBins(Le32(list.data() + i * 4)), nullptr, 0, &segment)) return false;
    // Every segment but the last holds this much; its cell may be longer, rounded to 8 bytes.
    const size_t take = std::min({segment.size(), kSegment, length - data->size()});
    data->insert(data->end(), segment.begin(), segment.begin() + take);
  }
  if (data->size() != length) {
    data->clear();
    return Fail(EFAULT);
  }
  return true;
}

}  // namespace qm::hive
