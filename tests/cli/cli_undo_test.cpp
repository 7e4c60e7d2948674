// quillmar-cli undo: only our own backups, each value put back exactly, refusals before any change.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Windows adds a terminator to string data that has none when the bytes after the caller's
// buffer happen to be zero: so what lands is not always what was asked.
class TerminatingRegistry : public mem::RecordingRegistry {
 public:
  using RecordingRegistry::RecordingRegistry;
  // Text types whose data is shorter than two bytes, or does not end in two zero bytes, get two
  // zero bytes appended before storing. For example {'1', 0} ends in '1', 0, so it is stored as 4
  // bytes. Other types are stored unchanged.
  void WriteValue(const std::string& name, const RegValue& value) override {
    RegValue stored = value;
    const bool text =
        value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz;
    if (text && (value.data.size() < 2 || value.data[value.data.size() - 1] != 0 ||
                 value.data[value.data.size() - 2] != 0))
      stored.data.insert(stored.data.end(), {0, 0});
    RecordingRegistry::WriteValue(name, stored);
  }
};

// Each foreign file must be refused with exit 2 and "Nothing was changed.", and the registry must
// not be touched at all.
TEST(CliUndo, RefusesForeignFilesBeforeChangingAnything) {
  const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::u16string known =
      u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
      u"\\Policies\\System]\r\n\"DisableTaskmgr\"=dword:00000001\r\n";
  std::vector<uint8_t> ascii;
  for (char c : std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"))
    ascii.push_back(c);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"a known value, then a key of its own",
       Utf16File(head + known +
                 u"\r\n[HKEY_CURRENT_USER\\Software\\Run]\r\n\"x\"=\"evil.exe\"\r\n"),
       "names HKEY_CURRENT_USER\\Software\\Run\\x, which is not one of the known locations"},
      {"a known key with another value",
       Utf16File(head + known + u"\"HideFastUserSwitching\"=dword:00000001\r\n"),
       "HideFastUserSwitching, which is not one of the known locations"},
      {"an ANSI file", ascii, "is not a backup written by quillmar-cli (line 1: not UTF-16"},
      {"a deletion", Utf16File(head + known + u"\"NoRun\"=-\r\n"),
       "(line 5: it deletes registry data)"},
  };
  // The file sits in the current folder, so the bare name "f.reg" on the command line finds it.
  for (const auto& c : cases) {
    Tool tool;
    tool.files[std::string(kCurrentFolder) + "f.reg"] = c.bytes;
    const CliResult r = tool.Run({"undo", "f.reg"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.what;  // not even opened
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
  }
  // A file that does not exist and a missing file argument both give exit 2 without any registry
  // call.
  Tool missing;
  EXPECT_EQ(missing.Run({"undo", "nowhere.reg"}).exit_code, 2);
  EXPECT_EQ(missing.Run({"undo"}).exit_code, 2);
  EXPECT_TRUE(missing.registry.calls.empty());
}

// The machine value's change fails with planted code 5. The JSON still lists all three entries in
// file order: that one is "needs_admin" and the other two are "restored". One failure makes the
// exit code 2.
TEST(CliUndo, AFailingValueDoesNotStopTheOthers) {
  Tool tool;
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", Dword(1)},
      {LM CV "Policies\\System", "DisableTaskMgr", Dword(1)},
      {CU CV "Policies\\Explorer", "NoRun", Text("1")},
  });
  tool.registry.fail_changes[kMachineTaskMgr] = 5;
  const CliResult r = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(r.exit_code, 2);
  const Json values = Json::parse(r.out)["values"];
  ASSERT_EQ(values.size(), 3u) << r.out;
  EXPECT_EQ(values[1]["value"], "DisableTaskMgr");
  EXPECT_EQ(values[1]["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(values[1]["type"], "REG_DWORD");
  EXPECT_EQ(values[1]["data"], 1);
  EXPECT_EQ(values[1]["hex"], "01000000");
  EXPECT_EQ(values[1]["outcome"], "needs_admin");
  EXPECT_EQ(values[0]["outcome"], "restored");
  EXPECT_EQ(values[2]["outcome"], "restored");
  // Only two values landed, which confirms the failed machine value was never written.
  EXPECT_EQ(tool.registry.typed.size(), 2u);
  EXPECT_EQ(tool.registry.typed[CU CV "Policies\\Explorer\\NoRun"], Text("1"));
}

// open_registry is swapped so writes go through a TerminatingRegistry over the same recording
// registry. Undo compares what was stored with what it asked for: the unterminated string was
// written as 2 bytes but stored as 4, so it failed, while the DWORD is unaffected.
TEST(CliUndo, OnlyWhatIsReallyStoredCountsAsRestored) {
  Tool tool;
  tool.env.open_registry = [&tool] { return std::make_unique<TerminatingRegistry>(tool.registry); };
  const RegValue unterminated{kRegExpandSz, {'1', 0}};
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", unterminated},
      {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
  });
  const CliResult r = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("DisableTaskmgr = REG_EXPAND_SZ \"1\": failed: stored as type 2, 4 bytes "
                       "instead of type 2, 2 bytes"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NoRun = REG_DWORD 1: restored"), std::string::npos) << r.out;
}

// Every entry is checked before the first write. So the valid NoRun entry listed first is not
// written either, and calls stays empty. Unknown types are named REG_TYPE_ with their decimal
// number, and the size is given in bytes.
TEST(CliUndo, RefusesTypesAndSizesNoBackupHoldsBeforeChangingAnything) {
  const struct {
    const char* what;
    RegValue value;
    const char* as;
  } cases[] = {
      {"a link", RegValue{kRegLink, {'x', 0}}, "REG_LINK, 2 bytes"},
      {"type ffffffff", RegValue{0xFFFFFFFFu, {1}}, "REG_TYPE_4294967295, 1 bytes"},
      {"type 8", RegValue{8, {1}}, "REG_RESOURCE_LIST, 1 bytes"},
      {"a binary of 1 MiB and one byte", Binary(std::vector<uint8_t>(1048577, 7)),
       "REG_BINARY, 1048577 bytes"},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
        {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
        {CU CV "Policies\\System", "DisableTaskmgr", c.value},
    });
    const CliResult r = tool.Run({"undo", "b.reg"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.what;
    EXPECT_NE(r.err.find("holds HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                         "Policies\\System\\DisableTaskmgr as " +
                         std::string(c.as) + ", which undo does not write"),
              std::string::npos)
        << c.what << ": " << r.err;
  }
  // The largest that is taken, and every type a backup holds.
  Tool tool;
  std::vector<RegFileEntry> entries = {
      {CU CV "Policies\\System", "DisableTaskmgr", Binary(std::vector<uint8_t>(1048576, 7))}};
  const uint32_t types[] = {0, 1, 2, 3, 4, 5, 7, 11};
  for (uint32_t type : types)
    entries.push_back({LM CV "Policies\\System", "DisableTaskMgr", RegValue{type, {0, 0, 0, 0}}});
  // The same tool is reused and b.reg is rewritten each time. Each run pairs the largest binary
  // with one type, and each run must exit 0.
  for (size_t i = 1; i < entries.size(); ++i) {
    tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({entries[0], entries[i]});
    EXPECT_EQ(tool.Run({"undo", "b.reg"}).exit_code, 0) << "type " << entries[i].data.type;
  }
}

// A backup value laid over a different existing one is reported as "replaced" together with the
// old type and data. A value written where the existing one already matches reports "restored".
TEST(CliUndo, SaysWhatAValueItReplacedWas) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(7);
  tool.registry.typed[kWindowValues[2]] = Dword(1);
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", Dword(1)},
      {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
  });
  const CliResult r = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("DisableTaskmgr = REG_DWORD 1: replaced: was REG_DWORD 7\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NoRun = REG_DWORD 1: restored\n"), std::string::npos) << r.out;
  const Json json = Json::parse(tool.Run({"undo", "b.reg", "--json"}).out);
  EXPECT_EQ(json["values"][0]["outcome"], "restored");  // 1 over 1 now
}

TEST(CliUndo, NamesWhatAForeignFileHoldsWithoutHidingAnything) {
  Tool tool;
  // A NUL inside the key would otherwise print as a known location.
  const std::u16string key =
      std::u16string(
          u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies"
          u"\\System") +
      u'\0' + u"]\r\n";
  tool.files[std::string(kCurrentFolder) + "f.reg"] =
      Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n" + key +
                u"\"DisableTaskmgr\"=dword:00000001\r\n");
  const CliResult r = tool.Run({"undo", "f.reg"});
  EXPECT_EQ(r.exit_code, 2);
  // The NUL is printed as <NUL>, so the refused path cannot read like the known key, and the file
  // is refused without any registry call.
  EXPECT_NE(r.err.find("Policies\\System<NUL>\\DisableTaskmgr, which is not one of the known"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(tool.registry.calls.empty());
}

}  // namespace
}  // namespace qm
