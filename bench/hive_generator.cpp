// Writes an offline Windows of real size for the offline repair benchmark (offline_hives.py):
// the tree quillmar-cli --offline expects (Windows/System32/config/SOFTWARE and SYSTEM, each
// profile's NTUSER.DAT and UsrClass.dat under Users/<name>, the profiles listed in SOFTWARE's
// ProfileList), with a SOFTWARE hive of about 100 MB shaped like a Windows 10 one (file types,
// COM classes, interfaces and type libraries under Classes; vendors' and Windows' components
// below Microsoft, a 32-bit copy of much of it under WOW6432Node, hundreds of programs under
// Image File Execution Options) and user hives of about 10 MB. Lock-down values are planted in
// every hive, so that `fix --deep --user all` changes each of them.
//
// Built through hivex, which adds a key by copying its parent's whole list of subkeys: keys are
// given a moderate number of subkeys each, and every key's values are set in one call.
//   hive_generator --version        the generator's version: the driver keeps its output per
//   version hive_generator MOUNT [SCALE]    SCALE (default 1) multiplies every count, for smaller
//   sets
#include <hivex.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/hive/hive_fixture.h"

namespace {

// Raise when the generated set changes, so that a kept set of the old shape is made again.
constexpr int kVersion = 1;
constexpr int kUsers = 20;

constexpr uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

Bytes Dword(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// UTF-16LE with its terminator, as the registry keeps a string (ASCII text only here).
Bytes Text(const std::string& text) {
  Bytes b;
  b.reserve(text.size() * 2 + 2);
  for (char c : text) b.insert(b.end(), {uint8_t(c), 0});
  b.insert(b.end(), {0, 0});
  return b;
}

struct Value {
  std::string name;
  uint32_t type;
  Bytes data;
};

// A small deterministic generator, so that every run makes the same hives.
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<uint32_t>(s_ >> 11);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  std::string Guid() {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", Next(), Next() & 0xFFFF,
                  Next() & 0xFFFF, Next() & 0xFFFF, Next() & 0xFFFF, Next());
    return text;
  }
  std::string Word(size_t min_len, size_t max_len) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string w(min_len + Below(static_cast<uint32_t>(max_len - min_len + 1)), 'a');
    for (char& c : w) c = kLetters[Below(26)];
    w[0] = static_cast<char>(w[0] - 32);
    return w;
  }
  Bytes Blob(size_t n) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(Next());
    return b;
  }

 private:
  uint64_t s_;
};

class Hive {
 public:
  // A new, empty hive at `path`, opened for writing.
  explicit Hive(const std::string& path) : path_(path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const Bytes empty = qm::test_hive::EmptyHive();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(empty.data(), 1, empty.size(), f) != empty.size() || std::fclose(f))
      Die(path);
    Open(path);
  }
  Hive(const std::string& from, bool /*copy_of*/) : path_(from) { Open(from); }
  ~Hive() { hivex_close(h_); }
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  hive_node_h Root() const { return hivex_root(h_); }

  // The child of `parent` named `name`, made when missing.
  hive_node_h Key(hive_node_h parent, const std::string& name) {
    if (hive_node_h child = hivex_node_get_child(h_, parent, name.c_str())) return child;
    const hive_node_h child = hivex_node_add_child(h_, parent, name.c_str());
    if (child == 0) Die("hivex_node_add_child " + name);
    return child;
  }
  // A new child (the caller knows it is not there: no look-up first).
  hive_node_h NewKey(hive_node_h parent, const std::string& name) {
    const hive_node_h child = hivex_node_add_child(h_, parent, name.c_str());
    if (child == 0) Die("hivex_node_add_child " + name);
    return child;
  }
  // The key at a path of names separated by backslashes, made as needed.
  hive_node_h Path(const std::string& path) {
    hive_node_h node = Root();
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      node = Key(node, path.substr(start, end - start));
      start = end + 1;
    }
    return node;
  }
  // Replaces the key's values with these.
  void Set(hive_node_h node, const std::vector<Value>& values) {
    static char no_data = 0;
    std::vector<hive_set_value> set(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      set[i].key = const_cast<char*>(values[i].name.c_str());
      std::memcpy(&set[i].t, &values[i].type, sizeof values[i].type);
      set[i].len = values[i].data.size();
      set[i].value = values[i].data.empty()
                         ? &no_data
                         : reinterpret_cast<char*>(const_cast<uint8_t*>(values[i].data.data()));
    }
    if (hivex_node_set_values(h_, node, set.size(), set.data(), 0) != 0)
      Die("hivex_node_set_values");
  }
  // Adds values to the key's own (values of the same name are replaced).
  void Add(hive_node_h node, const std::vector<Value>& more) {
    std::vector<Value> values;
    hive_value_h* old = hivex_node_values(h_, node);
    if (!old) Die("hivex_node_values");
    for (hive_value_h* v = old; *v; ++v) {
      char* name = hivex_value_key(h_, *v);
      hive_type t;
      size_t len = 0;
      char* data = hivex_value_value(h_, *v, &t, &len);
      if (!name || !data) Die("hivex_value_value");
      bool replaced = false;
      for (const Value& m : more) replaced = replaced || m.name == name;
      uint32_t type;
      std::memcpy(&type, &t, sizeof type);
      if (!replaced) values.push_back({name, type, Bytes(data, data + len)});
      std::free(name);
      std::free(data);
    }
    std::free(old);
    values.insert(values.end(), more.begin(), more.end());
    Set(node, values);
  }
  void Commit(const std::string& path) {
    if (hivex_commit(h_, path.c_str(), 0) != 0) Die("hivex_commit " + path);
  }
  void Commit() { Commit(path_); }

 private:
  void Open(const std::string& path) {
    h_ = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
    if (!h_) Die("hivex_open " + path);
  }
  std::string path_;
  hive_h* h_ = nullptr;
};

int Scaled(double scale, int n) { return std::max(1, static_cast<int>(n * scale + 0.5)); }

// A component's settings: `fanout` subkeys a level, `depth` levels, a few values in each key
// (strings, numbers, now and then a binary blob of up to `blob` bytes).
void Tree(Hive& hive, Random& r, hive_node_h node, int depth, int fanout, size_t blob) {
  std::vector<Value> values;
  const int count = 1 + static_cast<int>(r.Below(5));
  for (int i = 0; i < count; ++i) {
    const std::string name = r.Word(4, 14) + std::to_string(i);
    switch (r.Below(6)) {
      case 0:
      case 1:
        values.push_back({name, kSz, Text(r.Word(8, 40))});
        break;
      case 2:
        values.push_back(
            {name, kExpandSz, Text("%SystemRoot%\\System32\\" + r.Word(5, 12) + ".dll")});
        break;
      case 3:
      case 4:
        values.push_back({name, kDword, Dword(r.Next())});
        break;
      default:
        values.push_back({name, kBinary, r.Blob(8 + r.Below(static_cast<uint32_t>(blob)))});
    }
  }
  if (r.Below(4) == 0) values.push_back({"", kSz, Text(r.Word(6, 30))});
  hive.Set(node, values);
  if (depth == 0) return;
  const int children = 1 + static_cast<int>(r.Below(static_cast<uint32_t>(fanout * 2 - 1)));
  // Names in falling order: hivex then finds each one's place in its parent's list at once.
  std::vector<std::string> names;
  for (int i = 0; i < children; ++i) names.push_back(r.Word(3, 16) + std::to_string(i));
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) > 0;
  });
  for (const std::string& name : names)
    Tree(hive, r, hive.NewKey(node, name), depth - 1, fanout, blob);
}

// Many keys named by a pattern below one key, each filled by `fill`, added in falling order.
template <typename Fill>
void Many(Hive& hive, hive_node_h parent, std::vector<std::string> names, Fill fill) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) > 0;
  });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) {
                            return strcasecmp(a.c_str(), b.c_str()) == 0;
                          }),
              names.end());
  for (const std::string& name : names) fill(hive.NewKey(parent, name), name);
}

// HKLM\SOFTWARE\Classes, or its 32-bit copy: file types, their programs, COM classes,
// interfaces and type libraries.
void Classes(Hive& hive, Random& r, const std::string& prefix, double scale) {
  const hive_node_h classes = hive.Path(prefix + "Classes");
  std::vector<std::string> extensions, progids, clsids, interfaces, typelibs;
  for (int i = 0; i < Scaled(scale, 900); ++i)
    extensions.push_back("." + r.Word(2, 5) + std::to_string(i));
  for (int i = 0; i < Scaled(scale, 900); ++i)
    progids.push_back(r.Word(4, 10) + "." + r.Word(3, 10) + "." + std::to_string(i % 9 + 1));
  for (int i = 0; i < Scaled(scale, 1000); ++i) clsids.push_back(r.Guid());
  for (int i = 0; i < Scaled(scale, 1000); ++i) interfaces.push_back(r.Guid());
  for (int i = 0; i < Scaled(scale, 500); ++i) typelibs.push_back(r.Guid());
  const std::string proxy = r.Guid();
  Many(hive, classes, extensions, [&](hive_node_h key, const std::string& name) {
    hive.Set(key, {{"", kSz, Text(name.substr(1) + "file")},
                   {"Content Type", kSz, Text("application/x-" + name.substr(1))},
                   {"PerceivedType", kSz, Text("document")}});
    hive.Set(hive.NewKey(key, "OpenWithProgids"), {{name.substr(1) + "file", kSz, {}}});
  });
  Many(hive, classes, progids, [&](hive_node_h key, const std::string& name) {
    hive.Set(key, {{"", kSz, Text(r.Word(10, 40))},
                   {"FriendlyTypeName", kExpandSz,
                    Text("@%SystemRoot%\\system32\\" + r.Word(4, 9) + ".dll,-" +
                         std::to_string(r.Below(9999)))}});
    hive.Set(hive.NewKey(key, "DefaultIcon"),
             {{"", kExpandSz,
               Text("%SystemRoot%\\system32\\imageres.dll,-" + std::to_string(r.Below(200)))}});
    const hive_node_h shell = hive.NewKey(key, "shell");
    const hive_node_h open = hive.NewKey(shell, "open");
    hive.Set(hive.NewKey(open, "command"),
             {{"", kExpandSz, Text("\"C:\\Program Files\\" + name + "\\app.exe\" \"%1\"")}});
    hive.Set(hive.NewKey(key, "CurVer"), {{"", kSz, Text(name)}});
  });
  Many(hive, hive.NewKey(classes, "CLSID"), clsids, [&](hive_node_h key, const std::string&) {
    hive.Set(key, {{"", kSz, Text(r.Word(10, 50))}, {"AppID", kSz, Text(r.Guid())}});
    hive.Set(hive.NewKey(key, "InprocServer32"),
             {{"", kExpandSz, Text("%SystemRoot%\\system32\\" + r.Word(4, 12) + ".dll")},
              {"ThreadingModel", kSz, Text(r.Below(2) ? "Both" : "Apartment")}});
    hive.Set(hive.NewKey(key, "ProgID"),
             {{"", kSz, Text(r.Word(4, 10) + "." + r.Word(4, 10) + ".1")}});
    const hive_node_h categories = hive.NewKey(key, "Implemented Categories");
    hive.NewKey(categories, r.Guid());
    if (r.Below(3) == 0) hive.Set(hive.NewKey(key, "Elevation"), {{"Enabled", kDword, Dword(1)}});
  });
  Many(hive, hive.NewKey(classes, "Interface"), interfaces,
       [&](hive_node_h key, const std::string&) {
         hive.Set(key, {{"", kSz, Text("I" + r.Word(6, 30))}});
         hive.Set(hive.NewKey(key, "ProxyStubClsid32"), {{"", kSz, Text(proxy)}});
         hive.Set(hive.NewKey(key, "NumMethods"),
                  {{"", kSz, Text(std::to_string(3 + r.Below(40)))}});
         hive.Set(hive.NewKey(key, "TypeLib"),
                  {{"", kSz, Text(r.Guid())}, {"Version", kSz, Text("1.0")}});
       });
  Many(hive, hive.NewKey(classes, "TypeLib"), typelibs, [&](hive_node_h key, const std::string&) {
    const hive_node_h version = hive.NewKey(key, "1.0");
    hive.Set(version, {{"", kSz, Text(r.Word(8, 30) + " Type Library")}});
    const hive_node_h lcid = hive.NewKey(version, "0");
    hive.Set(hive.NewKey(lcid, "win64"),
             {{"", kSz, Text("C:\\Windows\\System32\\" + r.Word(4, 12) + ".dll")}});
    hive.Set(hive.NewKey(lcid, "win32"),
             {{"", kSz, Text("C:\\Windows\\SysWOW64\\" + r.Word(4, 12) + ".dll")}});
    hive.Set(hive.NewKey(version, "FLAGS"), {{"", kSz, Text("0")}});
    hive.Set(hive.NewKey(version, "HELPDIR"), {{"", kSz, Text("C:\\Windows\\System32")}});
  });
  // The programs' own file types, as Windows has them.
  hive.Set(hive.Path(prefix + "Classes\\.exe"),
           {{"", kSz, Text("exefile")}, {"Content Type", kSz, Text("application/x-msdownload")}});
  hive.Set(hive.Path(prefix + "Classes\\.com"), {{"", kSz, Text("comfile")}});
  hive.Set(hive.Path(prefix + "Classes\\exefile"), {{"", kSz, Text("Application")}});
  hive.Set(hive.Path(prefix + "Classes\\exefile\\shell\\open\\command"),
           {{"", kSz, Text("\"%1\" %*")}});
  hive.Set(hive.Path(prefix + "Classes\\comfile\\shell\\open\\command"),
           {{"", kSz, Text("\"%1\" %*")}});
}

// Programs with settings under Image File Execution Options (mitigations, as Windows has them).
void ImageFileOptions(Hive& hive, Random& r, hive_node_h ifeo, double scale) {
  std::vector<std::string> programs;
  for (int i = 0; i < Scaled(scale, 600); ++i)
    programs.push_back(r.Word(4, 12) + std::to_string(i) + ".exe");
  Many(hive, ifeo, programs, [&](hive_node_h key, const std::string&) {
    hive.Set(key, {{"MitigationOptions", kBinary, r.Blob(16)},
                   {"DisableExceptionChainValidation", kDword, Dword(0)}});
    if (r.Below(5) == 0) {
      hive.Set(key, {{"UseFilter", kDword, Dword(1)}});
      const hive_node_h filter = hive.NewKey(key, "0");
      hive.Set(filter,
               {{"FilterFullPath", kSz, Text("C:\\Program Files\\" + r.Word(4, 10) + "\\x.exe")},
                {"MitigationOptions", kBinary, r.Blob(16)}});
    }
  });
}

// The Windows parts of HKLM\SOFTWARE\Microsoft that the tool reads, with the common rest.
void Microsoft(Hive& hive, Random& r, hive_node_h software, const std::string& prefix,
               double scale) {
  const hive_node_h microsoft = hive.Key(software, "Microsoft");
  std::vector<std::string> components;
  for (int i = 0; i < Scaled(scale, 880); ++i)
    components.push_back(r.Word(5, 14) + std::to_string(i));
  Many(hive, microsoft, components,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 4, 48); });
  const hive_node_h cv = hive.Path(prefix + "Microsoft\\Windows\\CurrentVersion");
  hive.Set(cv, {{"ProgramFilesDir", kSz, Text("C:\\Program Files")},
                {"CommonFilesDir", kSz, Text("C:\\Program Files\\Common Files")}});
  std::vector<std::string> uninstall;
  for (int i = 0; i < Scaled(scale, 400); ++i) uninstall.push_back(r.Guid());
  Many(hive, hive.Key(cv, "Uninstall"), uninstall, [&](hive_node_h key, const std::string&) {
    const std::string name = r.Word(5, 20);
    hive.Set(key, {{"DisplayName", kSz, Text(name)},
                   {"DisplayVersion", kSz, Text("1.2.3")},
                   {"Publisher", kSz, Text(r.Word(5, 20))},
                   {"InstallLocation", kSz, Text("C:\\Program Files\\" + name)},
                   {"UninstallString", kExpandSz, Text("MsiExec.exe /X" + r.Guid())},
                   {"EstimatedSize", kDword, Dword(r.Below(100000))},
                   {"NoModify", kDword, Dword(1)},
                   {"Language", kDword, Dword(1033)},
                   {"InstallDate", kSz, Text("20240101")}});
  });
  std::vector<std::string> cv_parts;
  for (int i = 0; i < Scaled(scale, 120); ++i)
    cv_parts.push_back(r.Word(6, 18) + std::to_string(i));
  Many(hive, cv, cv_parts,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 4, 64); });
  const hive_node_h nt = hive.Path(prefix + "Microsoft\\Windows NT\\CurrentVersion");
  hive.Set(nt, {{"SystemRoot", kSz, Text("C:\\Windows")},
                {"ProductName", kSz, Text("Windows 10 Pro")},
                {"CurrentBuild", kSz, Text("19045")}});
  ImageFileOptions(hive, r, hive.Key(nt, "Image File Execution Options"), scale);
  std::vector<std::string> nt_parts;
  for (int i = 0; i < Scaled(scale, 60); ++i) nt_parts.push_back(r.Word(6, 18) + std::to_string(i));
  Many(hive, nt, nt_parts,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 4, 64); });
}

std::string Sid(int user) { return "S-1-5-21-1111-2222-3333-" + std::to_string(1000 + user); }
std::string UserName(int user) {
  char name[16];
  std::snprintf(name, sizeof name, "User%02d", user);
  return name;
}

// The policy values `fix` clears, planted under `policies` (the Policies key of CurrentVersion).
const char* const kPolicies = "Microsoft\\Windows\\CurrentVersion\\Policies\\";

void Software(const std::string& path, double scale) {
  Random r(1);
  Hive hive(path);
  const hive_node_h root = hive.Root();
  // Added in falling order of name, as everywhere: WOW6432Node, Policies, Microsoft, Classes,
  // and vendors' keys among them.
  std::vector<std::string> vendors;
  for (int i = 0; i < Scaled(scale, 80); ++i)
    vendors.push_back(r.Word(4, 12) + "Soft" + std::to_string(i));
  const hive_node_h wow = hive.NewKey(root, "WOW6432Node");
  Many(hive, root, vendors,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 5, 48); });
  Tree(hive, r, hive.Path("Policies\\Microsoft\\Windows"), 3, 4, 32);
  Microsoft(hive, r, root, "", scale);
  Classes(hive, r, "", scale);
  // The 32-bit view: much of the same again, smaller.
  Classes(hive, r, "WOW6432Node\\", scale * 0.4);
  Microsoft(hive, r, wow, "WOW6432Node\\", scale * 0.5);

  const std::string p = kPolicies;
  hive.Add(hive.Path(p + "System"), {{"DisableTaskMgr", kDword, Dword(1)},
                                     {"EnableLUA", kDword, Dword(1)},
                                     {"ConsentPromptBehaviorAdmin", kDword, Dword(5)},
                                     {"PromptOnSecureDesktop", kDword, Dword(1)}});
  hive.Add(hive.Path(p + "Explorer"),
           {{"NoControlPanel", kDword, Dword(1)}, {"NoDriveTypeAutoRun", kDword, Dword(145)}});
  // Debuggers in place of Task Manager (64-bit view) and of the Registry Editor (32-bit view).
  hive.Set(
      hive.Path("Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\taskmgr.exe"),
      {{"Debugger", kSz, Text("C:\\ProgramData\\x\\nothing.exe")}});
  hive.Set(hive.Path("WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
                     "Options\\regedit.exe"),
           {{"Debugger", kSz, Text("C:\\ProgramData\\x\\nothing.exe")}});
  const std::string winlogon = "Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  hive.Set(hive.Path(winlogon), {{"Shell", kSz, Text("explorer.exe")},
                                 {"Userinit", kSz, Text("C:\\Windows\\system32\\userinit.exe,")}});
  const std::string profiles = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
  hive.Set(hive.Path(profiles + "S-1-5-18"),
           {{"ProfileImagePath", kExpandSz, Text("%systemroot%\\system32\\config\\systemprofile")},
            {"Flags", kDword, Dword(12)},
            {"State", kDword, Dword(0)}});
  hive.Set(hive.Path(profiles + "S-1-5-19"),
           {{"ProfileImagePath", kExpandSz, Text("%systemroot%\\ServiceProfiles\\LocalService")},
            {"Flags", kDword, Dword(0)},
            {"State", kDword, Dword(0)}});
  for (int u = 1; u <= kUsers; ++u)
    hive.Set(hive.Path(profiles + Sid(u)),
             {{"ProfileImagePath", kExpandSz, Text("C:\\Users\\" + UserName(u))},
              {"Flags", kDword, Dword(0)},
              {"State", kDword, Dword(0)},
              {"Sid", kBinary, r.Blob(28)}});
  hive.Commit();
}

// A user's settings: the base every user's hive is made from.
void UserBase(const std::string& path, double scale) {
  Random r(2);
  Hive hive(path);
  const hive_node_h software = hive.Path("Software");
  std::vector<std::string> vendors;
  for (int i = 0; i < Scaled(scale, 40); ++i)
    vendors.push_back(r.Word(4, 12) + "Soft" + std::to_string(i));
  Many(hive, software, vendors,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 4, 300); });
  const hive_node_h microsoft = hive.Path("Software\\Microsoft");
  std::vector<std::string> components;
  for (int i = 0; i < Scaled(scale, 70); ++i)
    components.push_back(r.Word(5, 14) + std::to_string(i));
  Many(hive, microsoft, components,
       [&](hive_node_h key, const std::string&) { Tree(hive, r, key, 3, 4, 600); });
  // Explorer's folder views: many keys with binary blobs, as a used profile has.
  std::vector<std::string> bags;
  for (int i = 1; i <= Scaled(scale, 800); ++i) bags.push_back(std::to_string(i));
  Many(hive, hive.Path("Software\\Microsoft\\Windows\\Shell\\Bags"), bags,
       [&](hive_node_h key, const std::string&) {
         const hive_node_h shell = hive.NewKey(key, "Shell");
         hive.Set(hive.NewKey(shell, r.Guid()), {{"Mode", kDword, Dword(4)},
                                                 {"Vid", kSz, Text(r.Guid())},
                                                 {"ColInfo", kBinary, r.Blob(300 + r.Below(900))},
                                                 {"Sort", kBinary, r.Blob(60)}});
       });
  Tree(hive, r, hive.Path("Control Panel"), 2, 5, 80);
  hive.Set(hive.Path("Control Panel\\Desktop"),
           {{"Wallpaper", kSz, Text("C:\\Windows\\Web\\Wallpaper\\img0.jpg")}});
  hive.Set(hive.Path("Environment"),
           {{"TEMP", kExpandSz, Text("%USERPROFILE%\\AppData\\Local\\Temp")}});
  hive.Commit();
}

// The same base with one user's lock-down: their policy values and a DisallowRun list.
void User(const std::string& base, const std::string& path, int user) {
  Hive hive(base, true);
  const std::string p = std::string("Software\\") + kPolicies;
  hive.Add(hive.Path(p + "System"), {{"DisableRegistryTools", kDword, Dword(1)}});
  hive.Add(hive.Path(p + "Explorer"), {{"NoRun", kDword, Dword(1)},
                                       {"NoClose", kDword, Dword(user % 2)},
                                       {"DisallowRun", kDword, Dword(1)}});
  hive.Set(hive.Path(p + "Explorer\\DisallowRun"),
           {{"1", kSz, Text("taskmgr.exe")}, {"2", kSz, Text("solitaire.exe")}});
  hive.Set(hive.Path("Volatile Environment"), {{"USERNAME", kSz, Text(UserName(user))}});
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  hive.Commit(path);
}

// A user's file types, small, with an override of how .exe files open.
void UserClasses(const std::string& path, int user) {
  Random r(100 + user);
  Hive hive(path);
  Tree(hive, r, hive.Path("Local Settings\\Software\\Microsoft\\Windows\\Shell\\BagMRU"), 2, 6,
       120);
  hive.Set(hive.Path(".exe"), {{"", kSz, Text("evilfile")}});
  hive.Set(hive.Path("exefile\\shell\\open\\command"),
           {{"", kSz, Text("C:\\x\\bad.exe \"%1\" %*")}});
  hive.Set(hive.Path(".txt"), {{"", kSz, Text("txtfile")}});
  hive.Commit();
}

void System(const std::string& path) {
  Random r(3);
  Hive hive(path);
  hive.Set(hive.Path("Select"), {{"Current", kDword, Dword(1)}, {"Default", kDword, Dword(1)}});
  hive.Set(hive.Path("ControlSet001\\Control\\ComputerName\\ComputerName"),
           {{"ComputerName", kSz, Text("BENCH-PC")}});
  Tree(hive, r, hive.Path("ControlSet001\\Services"), 2, 8, 64);
  hive.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << kVersion << "\n";
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: hive_generator --version | hive_generator MOUNT [SCALE]\n";
    return 2;
  }
  const std::string mount = argv[1];
  const double scale = argc == 3 ? std::atof(argv[2]) : 1.0;
  if (!(scale > 0)) {
    std::cerr << "hive_generator: SCALE must be a positive number\n";
    return 2;
  }
  const std::string config = mount + "/Windows/System32/config/";
  Software(config + "SOFTWARE", scale);
  System(config + "SYSTEM");
  const std::string base = mount + "/.user-base.dat";
  UserBase(base, scale);
  for (int u = 1; u <= kUsers; ++u) {
    const std::string home = mount + "/Users/" + UserName(u);
    User(base, home + "/NTUSER.DAT", u);
    UserClasses(home + "/AppData/Local/Microsoft/Windows/UsrClass.dat", u);
  }
  std::filesystem::remove(base);
  return 0;
}
