// Writes an empty registry hive byte by byte, for the offline-hive tests and the fuzz target's
// seeds. hivex edits hives but cannot create one, and Debian ships no tool that does (Samba's
// regshell and regpatch open only existing files), so the tests make their own: the base block
// with its checksum, one bin holding the root key and the security cell every new key inherits
// from it, and the rest of the bin as one free cell. The layout is the one Windows writes
// (format 1.5, 4 KiB base block, 8-byte aligned cells); hivexregedit and chntpw's reged both
// read the result.
#pragma once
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

  // The security descriptor (self-relative): owner Administrators, group SYSTEM, and a DACL
  // giving Everyone full control of the key and, by inheritance, of its subkeys.
  const uint8_t descriptor[] = {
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
  const uint32_t security_size = (0x18 + sizeof(descriptor) + 7) & ~7u;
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
  Put32(b, sk + 0x14, sizeof(descriptor));
  for (size_t i = 0; i < sizeof(descriptor); ++i) b[sk + 0x18 + i] = descriptor[i];

  // The rest of the bin: one free cell (positive size).
  Put32(b, kBin + free_cell, kBinSize - free_cell);
  return b;
}

}  // namespace qm::test_hive
