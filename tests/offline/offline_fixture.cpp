// Writes a small offline Windows for offline_test.sh under the folder given: the SOFTWARE hive
// with a ProfileList of three people and a planted machine policy value, and each person's
// NTUSER.DAT with planted policy values, all beside values that are none of ours. Ana's own file
// types (her UsrClass.dat) start .exe files with another program; Ben has no UsrClass.dat.
// Cruz's profile could not be loaded: Windows gave him C:\Users\TEMP and keeps his own under
// <SID>.bak, and the temporary profile's hive holds a value that is not his. The local Group
// Policy file for every user who is not an administrator (GroupPolicyUsers\S-1-5-32-545) holds a
// planted DisableTaskMgr beside an entry of another's.
//   offline_fixture MOUNT
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/hive/hive_fixture.h"
#include "tests/hive/hive_plant.h"

namespace {

using qm::test_hive::Planted;

constexpr uint32_t kSz = 1, kExpandSz = 2, kDword = 4;

std::vector<uint8_t> Dword(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// UTF-16LE with its terminator, as the registry keeps a string (ASCII text only here).
std::vector<uint8_t> Text(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (char c : text) bytes.insert(bytes.end(), {uint8_t(c), 0});
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

constexpr char kPolicies[] = "Microsoft\\Windows\\CurrentVersion\\Policies\\";
constexpr char kUserPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";
constexpr char kProfiles[] = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

// A Registry.pol written out byte by byte: "PReg", version 1, then [key;value;type;size;data]
// with UTF-16LE brackets, separators and names.
struct PolEntry {
  std::string key, value;
  uint32_t type;
  std::vector<uint8_t> data;
};
std::vector<uint8_t> RegistryPol(const std::vector<PolEntry>& entries) {
  std::vector<uint8_t> bytes = {'P', 'R', 'e', 'g', 1, 0, 0, 0};
  auto unit = [&](char c) { bytes.insert(bytes.end(), {uint8_t(c), 0}); };
  auto add = [&](const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
  };
  for (const PolEntry& e : entries) {
    unit('[');
    add(Text(e.key));
    unit(';');
    add(Text(e.value));
    unit(';');
    add(Dword(e.type));
    unit(';');
    add(Dword(static_cast<uint32_t>(e.data.size())));
    unit(';');
    add(e.data);
    unit(']');
  }
  return bytes;
}

bool MakeHive(const std::string& path, const std::vector<Planted>& values) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  qm::test_hive::WriteBytes(path, qm::test_hive::EmptyHive());
  std::string error;
  if (!qm::test_hive::Plant(path, values, &error)) {
    std::cerr << path << ": " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: offline_fixture MOUNT\n";
    return 2;
  }
  const std::string mount = argv[1];
  const std::string p = kPolicies, u = kUserPolicies, l = kProfiles;
  const bool ok =
      MakeHive(mount + "/Windows/System32/config/SOFTWARE",
               {{p + "System", "DisableTaskMgr", kDword, Dword(1)},
                {p + "System", "QmNeighbour", kDword, Dword(7)},
                {"Vendor\\App", "Setting", kSz, Text("keep me")},
                {l + "S-1-5-18", "ProfileImagePath", kExpandSz,
                 Text("%SystemRoot%\\System32\\config\\systemprofile")},
                {l + "S-1-5-21-1111-2222-3333-1001", "ProfileImagePath", kExpandSz,
                 Text("%SystemDrive%\\Users\\Ana")},
                {l + "S-1-5-21-1111-2222-3333-1002", "ProfileImagePath", kExpandSz,
                 Text("C:\\Users\\Ben")},
                {l + "S-1-5-21-1111-2222-3333-1003", "ProfileImagePath", kExpandSz,
                 Text("C:\\Users\\TEMP")},
                {l + "S-1-5-21-1111-2222-3333-1003.bak", "ProfileImagePath", kExpandSz,
                 Text("C:\\Users\\Cruz")},
                {l + "S-1-5-21-1111-2222-3333-1003.bak", "State", kDword, Dword(0x8000)}}) &&
      MakeHive(mount + "/Users/Ana/NTUSER.DAT",
               {{u + "System", "DisableRegistryTools", kDword, Dword(1)},
                {u + "Explorer", "NoRun", kDword, Dword(1)},
                {u + "Explorer", "QmNeighbour", kSz, Text("stay")},
                {"Control Panel\\Desktop", "Wallpaper", kSz, Text("C:\\ana.bmp")}}) &&
      MakeHive(mount + "/Users/Ana/AppData/Local/Microsoft/Windows/UsrClass.dat",
               {{".exe", "", kSz, Text("evilfile")},
                {"exefile\\shell\\open\\command", "", kSz, Text("C:\\x\\bad.exe \"%1\" %*")},
                {".txt", "", kSz, Text("txtfile")}}) &&
      MakeHive(mount + "/Users/Ben/NTUSER.DAT",
               {{u + "System", "DisableTaskMgr", kDword, Dword(1)},
                {"Control Panel\\Desktop", "Wallpaper", kSz, Text("C:\\ben.bmp")}}) &&
      MakeHive(mount + "/Users/Cruz/NTUSER.DAT",
               {{u + "Explorer", "NoClose", kDword, Dword(1)},
                {"Control Panel\\Desktop", "Wallpaper", kSz, Text("C:\\cruz.bmp")}}) &&
      MakeHive(mount + "/Users/TEMP/NTUSER.DAT",
               {{u + "Explorer", "NoFileMenu", kDword, Dword(1)}});
  if (!ok) return 1;
  const std::string pol_folder = mount + "/Windows/System32/GroupPolicyUsers/S-1-5-32-545/User";
  std::filesystem::create_directories(pol_folder);
  qm::test_hive::WriteBytes(
      pol_folder + "/Registry.pol",
      RegistryPol({{u + "System", "DisableTaskMgr", kDword, Dword(1)},
                   {"Software\\Policies\\Vendor", "QmNeighbour", kSz, Text("stay")}}));
  return 0;
}
