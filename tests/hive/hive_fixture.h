// Writes an empty registry hive byte by byte, for the offline-hive tests and the fuzz target's
// seeds. hivex edits hives but cannot create one, and Debian ships no tool that does (Samba's
// regshell and regpatch open only existing files), so the tests make their own: the base block
// with its checksum, one bin holding the root key and the security cell every new key inherits
// from it, and the rest of the bin as one free cell. The layout is the one Windows writes
// (format 1.5, 4 KiB base block, 8-byte aligned cells); hivexregedit and chntpw's reged both
// read the result.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::test_hive {

using Bytes = std::vector<uint8_t>;

// Offsets in the base block that the tests change to spoil a hive.
constexpr size_t kSequence1 = 0x04;
constexpr size_t kSequence2 = 0x08;
constexpr size_t kBinsSize = 0x28;
constexpr size_t kChecksum = 0x1FC;
constexpr size_t kBaseBlockSize = 0x1000;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The base block's checksum: the XOR of its first 127 double words, with 0 and ~0 moved aside
// (a checksum never takes those two values).
inline uint32_t BaseBlockChecksum(const Bytes& b) {
  uint32_t sum = 0;
  for (size_t at = 0; at < kChecksum; at += 4) sum ^= Get32(b, at);
  if (sum == 0xFFFFFFFF) return 0xFFFFFFFE;
  if (sum == 0) return 1;
  return sum;
}
inline void FixChecksum(Bytes& b) { Put32(b, kChecksum, BaseBlockChecksum(b)); }

// The security descriptor of our hives' keys (self-relative): owner Administrators, group
// SYSTEM, and a DACL giving Everyone full control of the key and, by inheritance, of its subkeys.
inline Bytes KeyDescriptor() {
  return {
      1, 0, 0x04, 0x80,  // revision, control: self-relative, DACL present
      20, 0, 0, 0,       // owner at 20
      36, 0, 0, 0,       // group at 36
      0, 0, 0, 0,        // no SACL
      48, 0, 0, 0,       // DACL at 48
      1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,  // S-1-5-32-544
      1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,                 // S-1-5-18
      2, 0, 28, 0, 1, 0, 0, 0,                             // ACL: revision 2, 28 bytes, one ACE
      0, 0x02, 20, 0, 0x3F, 0, 0x0F, 0,                    // allow, inherited by subkeys, KEY_ALL_ACCESS
      1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,                  // S-1-1-0
  };
}

// An empty hive whose root key is named `root_name` (ASCII). Sequence numbers are both `sequence`.
inline Bytes EmptyHive(std::string_view root_name = "ROOT", uint32_t sequence = 1) {
  constexpr size_t kBin = kBaseBlockSize;  // the first (and only) bin starts after the base block
  constexpr size_t kBinSize = 0x1000;
  constexpr size_t kBinHeader = 0x20;
  Bytes b(kBaseBlockSize + kBinSize, 0);

  // Cells are addressed by their offset from the first bin; sizes are negative while in use.
  const uint32_t root = kBinHeader;
  const uint32_t root_size = (0x50 + root_name.size() + 7) & ~7u;
  const uint32_t security = root + root_size;

  const Bytes descriptor = KeyDescriptor();
  const uint32_t security_size = static_cast<uint32_t>((0x18 + descriptor.size() + 7) & ~size_t{7});
  const uint32_t free_cell = security + security_size;

  // Base block.
  b[0] = 'r', b[1] = 'e', b[2] = 'g', b[3] = 'f';
  Put32(b, kSequence1, sequence);
  Put32(b, kSequence2, sequence);
  Put32(b, 0x14, 1);  // major version
  Put32(b, 0x18, 5);  // minor version
  Put32(b, 0x1C, 0);  // primary file
  Put32(b, 0x20, 1);  // direct memory load format
  Put32(b, 0x24, root);
  Put32(b, kBinsSize, kBinSize);
  Put32(b, 0x2C, 1);  // clustering factor
  FixChecksum(b);

  // Bin header.
  b[kBin] = 'h', b[kBin + 1] = 'b', b[kBin + 2] = 'i', b[kBin + 3] = 'n';
  Put32(b, kBin + 0x04, 0);  // offset of this bin
  Put32(b, kBin + 0x08, kBinSize);

  // Root key (nk): no subkeys, no values, no class, its name stored in ASCII.
  const size_t nk = kBin + root;
  Put32(b, nk, static_cast<uint32_t>(-static_cast<int32_t>(root_size)));
  b[nk + 4] = 'n', b[nk + 5] = 'k';
  Put16(b, nk + 0x06, 0x2C);  // hive entry, cannot be deleted, ASCII name
  Put32(b, nk + 0x14, 0);           // parent: none
  Put32(b, nk + 0x20, 0xFFFFFFFF);  // subkey list
  Put32(b, nk + 0x24, 0xFFFFFFFF);  // volatile subkey list
  Put32(b, nk + 0x2C, 0xFFFFFFFF);  // value list
  Put32(b, nk + 0x30, security);
  Put32(b, nk + 0x34, 0xFFFFFFFF);  // class name
  Put16(b, nk + 0x4C, static_cast<uint32_t>(root_name.size()));
  for (size_t i = 0; i < root_name.size(); ++i) b[nk + 0x50 + i] = root_name[i];

  // Security cell (sk): alone in its list, so it points at itself both ways; used by the root.
  const size_t sk = kBin + security;
  Put32(b, sk, static_cast<uint32_t>(-static_cast<int32_t>(security_size)));
  b[sk + 4] = 's', b[sk + 5] = 'k';
  Put32(b, sk + 0x08, security);
  Put32(b, sk + 0x0C, security);
  Put32(b, sk + 0x10, 1);  // reference count
  Put32(b, sk + 0x14, static_cast<uint32_t>(descriptor.size()));
  for (size_t i = 0; i < descriptor.size(); ++i) b[sk + 0x18 + i] = descriptor[i];

  // The rest of the bin: one free cell (positive size).
  Put32(b, kBin + free_cell, kBinSize - free_cell);
  return b;
}

// A hive laid out as Windows lays out what hivex never writes itself: a root whose subkeys are in
// two lists inside a list ("ri" holding an "li" and an "lh"), names stored in Latin-1 and in
// UTF-16LE, a value's data kept in its own record (four bytes or fewer), a default value, and a
// value of 40,000 bytes in three segments that a "db" cell lists. Where its parts lie is kept,
// so that a test can spoil one of them.
struct ShapedHive {
  Bytes bytes;
  // File offsets of cells (of their size fields).
  size_t root = 0, outer_list = 0, inner_li = 0, ano = 0, nandu = 0, values_of_ano = 0;
  size_t inline_value = 0, big_value = 0, big_cell = 0, utf16_value = 0;
  static constexpr uint32_t kBigSize = 40000;
  static constexpr uint32_t kSegment = 16344;  // Windows' largest segment
};

inline ShapedHive WindowsShapedHive() {
  constexpr size_t kBinSize = 0x10000;
  ShapedHive h;
  Bytes& b = h.bytes;
  b.assign(kBaseBlockSize + kBinSize, 0);
  b[0] = 'r', b[1] = 'e', b[2] = 'g', b[3] = 'f';
  Put32(b, kSequence1, 1);
  Put32(b, kSequence2, 1);
  Put32(b, 0x14, 1);  // format 1.5
  Put32(b, 0x18, 5);
  Put32(b, 0x20, 1);
  Put32(b, kBinsSize, kBinSize);
  Put32(b, 0x2C, 1);
  const size_t bin = kBaseBlockSize;
  b[bin] = 'h', b[bin + 1] = 'b', b[bin + 2] = 'i', b[bin + 3] = 'n';
  Put32(b, bin + 0x08, kBinSize);

  size_t next = bin + 0x20;  // where the next cell goes
  // A cell in use holding `payload`: its offset from the first bin (*at: in the file).
  auto cell = [&](const Bytes& payload, size_t* at = nullptr) {
    const size_t size = (payload.size() + 4 + 7) & ~size_t{7};
    Put32(b, next, static_cast<uint32_t>(-static_cast<int32_t>(size)));
    std::copy(payload.begin(), payload.end(), b.begin() + static_cast<long>(next) + 4);
    if (at) *at = next;
    const uint32_t offset = static_cast<uint32_t>(next - bin);
    next += size;
    return offset;
  };
  auto utf16 = [](std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) {
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
  };
  // One security cell that all four keys use, in a list of its own.
  const Bytes descriptor = KeyDescriptor();
  Bytes sk_payload(0x14 + descriptor.size(), 0);
  sk_payload[0] = 's', sk_payload[1] = 'k';
  Put32(sk_payload, 0x0C, 4);  // used by four keys
  Put32(sk_payload, 0x10, static_cast<uint32_t>(descriptor.size()));
  std::copy(descriptor.begin(), descriptor.end(), sk_payload.begin() + 0x14);
  const uint32_t security = static_cast<uint32_t>(next - bin);
  Put32(sk_payload, 0x04, security);
  Put32(sk_payload, 0x08, security);
  cell(sk_payload);
  auto key = [&](const Bytes& name, bool latin1, uint32_t subkeys, uint32_t list, uint32_t values,
                 uint32_t value_list, size_t* at = nullptr) {
    Bytes p(76 + name.size(), 0);
    p[0] = 'n', p[1] = 'k';
    Put16(p, 2, latin1 ? 0x20 : 0);
    Put32(p, 20, subkeys);
    Put32(p, 28, subkeys ? list : 0xFFFFFFFF);
    Put32(p, 32, 0xFFFFFFFF);
    Put32(p, 36, values);
    Put32(p, 40, values ? value_list : 0xFFFFFFFF);
    Put32(p, 44, security);
    Put32(p, 48, 0xFFFFFFFF);
    Put16(p, 72, static_cast<uint32_t>(name.size()));
    std::copy(name.begin(), name.end(), p.begin() + 76);
    return cell(p, at);
  };
  auto value = [&](const Bytes& name, bool latin1, uint32_t type, uint32_t length, uint32_t data,
                   size_t* at = nullptr) {
    Bytes p(20 + name.size(), 0);
    p[0] = 'v', p[1] = 'k';
    Put16(p, 2, static_cast<uint32_t>(name.size()));
    Put32(p, 4, length);
    Put32(p, 8, data);
    Put32(p, 12, type);
    Put16(p, 16, latin1 ? 1 : 0);
    std::copy(name.begin(), name.end(), p.begin() + 20);
    return cell(p, at);
  };
  auto list = [](char a, char c, const std::vector<uint32_t>& items, bool hashed) {
    Bytes p(4 + items.size() * (hashed ? 8 : 4), 0);
    p[0] = static_cast<uint8_t>(a), p[1] = static_cast<uint8_t>(c);
    Put16(p, 2, static_cast<uint32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) Put32(p, 4 + i * (hashed ? 8 : 4), items[i]);
    return p;
  };
  auto plain = [](std::string_view text) { return Bytes(text.begin(), text.end()); };

  // The values of "Año": its default (REG_SZ "x"), a DWORD in its record, 40,000 bytes in
  // segments, a DWORD named in UTF-16 ("Grüße€": the euro sign is not Latin-1).
  const uint32_t sz = cell(utf16(std::u16string_view(u"x\0", 2)));
  const uint32_t default_value = value({}, false, 1, 4, sz);
  const uint32_t in_record = value(plain("InRecord"), true, 4, 0x80000004, 7, &h.inline_value);
  std::vector<uint32_t> segments;
  for (uint32_t done = 0; done < ShapedHive::kBigSize; done += ShapedHive::kSegment) {
    Bytes part(std::min(ShapedHive::kSegment, ShapedHive::kBigSize - done));
    for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<uint8_t>((done + i) * 7);
    segments.push_back(cell(part));
  }
  Bytes segment_list(segments.size() * 4);
  for (size_t i = 0; i < segments.size(); ++i) Put32(segment_list, i * 4, segments[i]);
  const uint32_t listed = cell(segment_list);
  Bytes db = {'d', 'b', 0, 0, 0, 0, 0, 0};
  Put16(db, 2, static_cast<uint32_t>(segments.size()));
  Put32(db, 4, listed);
  const uint32_t big =
      value(plain("Big"), true, 3, ShapedHive::kBigSize, cell(db, &h.big_cell), &h.big_value);
  const uint32_t named16 =
      value(utf16(u"Gr\u00FC\u00DFe\u20AC"), false, 4, 0x80000004, 0x01020304, &h.utf16_value);
  Bytes values(16);
  Put32(values, 0, default_value);
  Put32(values, 4, in_record);
  Put32(values, 8, big);
  Put32(values, 12, named16);
  const uint32_t value_list = cell(values, &h.values_of_ano);

  // The root's three subkeys: "Año" (Latin-1) and "Ñandú€" (UTF-16) in an "li", "Plain" in an
  // "lh" (hash unused by readers), both lists in an "ri".
  const uint32_t ano = key({'A', 0xF1, 'o'}, true, 0, 0, 4, value_list, &h.ano);
  const uint32_t nandu = key(utf16(u"\u00D1and\u00FA\u20AC"), false, 0, 0, 0, 0, &h.nandu);
  const uint32_t plain_key = key(plain("Plain"), true, 0, 0, 0, 0);
  const uint32_t li = cell(list('l', 'i', {ano, nandu}, false), &h.inner_li);
  const uint32_t lh = cell(list('l', 'h', {plain_key}, true));
  const uint32_t ri = cell(list('r', 'i', {li, lh}, false), &h.outer_list);
  const uint32_t root = key(plain("ROOT"), true, 3, ri, 0, 0, &h.root);
  Put32(b, 0x24, root);
  FixChecksum(b);
  // The rest of the bin: one free cell.
  Put32(b, next, static_cast<uint32_t>(bin + kBinSize - next));
  return h;
}

}  // namespace qm::test_hive
