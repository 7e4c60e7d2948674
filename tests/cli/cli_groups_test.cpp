// quillmar-cli and the groups beyond the window's twelve: status shows them all and judges what
// fix with the same words fixes, so that a detection and its remediation settle; the groups an
// administrator sets are not fought on a managed PC; the restart or sign-out said once; the
// backup puts back every byte.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

constexpr auto npos = std::string::npos;

#define WINLOGON "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\"
#define LM_SYSTEM LM CV "Policies\\System\\"
#define CU_EXPLORER CU CV "Policies\\Explorer\\"
#define DEFENDER LM "Software\\Policies\\Microsoft\\Windows Defender\\"
#define FIREWALL LM "Software\\Policies\\Microsoft\\WindowsFirewall\\"
#define IFEO LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"

const char kLua[] = LM_SYSTEM "EnableLUA";

// A PC with every group set beside values of the same keys that belong to none, and Task
// Manager off.
struct LockedDown : Tool {
  LockedDown() {
    auto& v = registry.typed;
    v[LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRoot"] = Text("C:\\Windows");
    v[LM WINLOGON "Shell"] = Text("explorer.exe, evil.exe");
    v[LM WINLOGON "Userinit"] = Text("C:\\Windows\\system32\\userinit.exe,");
    v[LM WINLOGON "AutoRestartShell"] = Dword(1);
    v[CU WINLOGON "Shell"] = Text("evil.exe");
    v[kLua] = Dword(0);
    v[LM_SYSTEM "ConsentPromptBehaviorAdmin"] = Dword(0);
    v[LM_SYSTEM "EnableVirtualization"] = Dword(1);
    v[DEFENDER "DisableAntiSpyware"] = Dword(1);
    v[DEFENDER "PUAProtection"] = Dword(1);
    v[FIREWALL "PublicProfile\\EnableFirewall"] = Dword(0);
    v[FIREWALL "PublicProfile\\DefaultInboundAction"] = Dword(1);
    v[IFEO "sethc.exe\\Debugger"] = Text("cmd.exe");
    v[CU_EXPLORER "NoDrives"] = Dword(4);
    v[CU_EXPLORER "NoDriveTypeAutoRun"] = Dword(0x91);
    v[kWindowValues[0]] = Dword(1);
  }
};

bool Judged(const Json& report, int feature) {
  const Json& judged = report["judged"];
  return std::find(judged.begin(), judged.end(), Json(feature)) != judged.end();
}

TEST(CliGroups, StatusShowsEveryGroupAndJudgesOnlyTheWordsGiven) {
  LockedDown tool;
  tool.registry.typed.erase(kWindowValues[0]);
  const Json report = Json::parse(tool.Run({"status", "--json"}).out);
  ASSERT_EQ(report["features"].size(), 18u);
  const char* const names[] = {"shell", "uac", "defender", "firewall", "signin", "desktop"};
  for (int g = 13; g <= 18; ++g) {
    const Json& f = report["features"][g - 1];
    EXPECT_EQ(f["number"], g);
    EXPECT_EQ(f["name"], names[g - 13]);
    EXPECT_EQ(f["disabled"], true) << g;
    EXPECT_EQ(f["judged"], false) << g;
  }
  // None named: the twelve, all clear here.
  EXPECT_EQ(report["exit_code"], 0);
  EXPECT_EQ(report["disabled_features"], 0);
  EXPECT_EQ(Record(report, 14, "HKEY_LOCAL_MACHINE", "EnableLUA")["verdict"], "disables");
  EXPECT_EQ(Record(report, 13, "HKEY_LOCAL_MACHINE", "Userinit")["verdict"], "clear");
  EXPECT_EQ(report["features"][16]["blockers"][0]["name"], IFEO "sethc.exe\\Debugger");

  const CliResult text = tool.Run({"status"});
  EXPECT_NE(text.out.find("User Account Control: DISABLED - not counted (name it to count it)\n"),
            npos)
      << text.out;

  EXPECT_NE(text.out.find("No feature is disabled.\n"), npos) << text.out;
  EXPECT_NE(tool.Run({"status", "uac", "signin"})
                .out.find("2 of the 2 features and groups asked about are disabled.\n"),
            npos);

  const Json uac = Json::parse(tool.Run({"status", "uac", "--json"}).out);
  EXPECT_EQ(uac["exit_code"], 1);
  EXPECT_EQ(uac["disabled_features"], 1);
  EXPECT_TRUE(Judged(uac, 14));
  EXPECT_FALSE(Judged(uac, 1));
}

// A detection (status WORDS) and its remediation (fix WORDS) settle: after the fix, status with
// the same words finds nothing, whatever the words.
TEST(CliGroups, DetectionAndRemediationSettle) {
  const std::vector<std::vector<std::string>> words = {
      {}, {"uac"}, {"shell", "signin"}, {"all"}, {"defender", "FIREWALL", "desktop"}, {"13"},
  };
  for (const auto& w : words) {
    LockedDown tool;
    std::string line;
    for (const std::string& word : w) line += word + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> status = {"status"}, fix = {"fix", "--no-backup", "--settle", "0"};
    status.insert(status.end(), w.begin(), w.end());
    fix.insert(fix.end(), w.begin(), w.end());
    EXPECT_EQ(tool.Run(status).exit_code, 1);
    const CliResult fixed = tool.Run(fix);
    EXPECT_EQ(fixed.exit_code, 0) << fixed.out;
    const CliResult after = tool.Run(status);
    EXPECT_EQ(after.exit_code, 0) << after.out;
  }
}

// What a fix of every group leaves: Windows' values where it needs them, the rest deleted, the
// values beside them and Task Manager's (not asked for) as they were; undo gives back the PC.
TEST(CliGroups, FixOfEveryGroupAndUndoExact) {
  LockedDown tool;
  const auto planted = tool.registry.typed;
  const CliResult r = tool.Run({"fix", "shell", "uac", "defender", "firewall", "signin", "desktop",
                                "--backup", "b.reg", "--settle", "0", "--json"});
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["exit_code"], 0) << r.out;
  EXPECT_EQ(report["features"], Json({13, 14, 15, 16, 17, 18}));
  auto expected = planted;
  expected[LM WINLOGON "Shell"] = Text("explorer.exe");
  expected[kLua] = Dword(1);
  expected[LM_SYSTEM "ConsentPromptBehaviorAdmin"] = Dword(5);
  for (const char* gone : {CU WINLOGON "Shell", DEFENDER "DisableAntiSpyware",
                           FIREWALL "PublicProfile\\EnableFirewall", IFEO "sethc.exe\\Debugger",
                           CU_EXPLORER "NoDrives"})
    expected.erase(gone);
  EXPECT_EQ(tool.registry.typed, expected);
  EXPECT_TRUE(tool.registry.values.empty());

  std::map<std::string, std::string> outcomes;
  for (const Json& v : report["values"])
    if (v["exists"] == true)
      outcomes[std::string(v["value"]) + "@" + std::string(v["root"])] = v["outcome"];
  EXPECT_EQ(outcomes["EnableLUA@HKEY_LOCAL_MACHINE"], "written_back");
  EXPECT_EQ(outcomes["Shell@HKEY_LOCAL_MACHINE"], "written_back");
  EXPECT_EQ(outcomes["Userinit@HKEY_LOCAL_MACHINE"], "left");
  EXPECT_EQ(outcomes["Shell@HKEY_CURRENT_USER"], "cleared");
  EXPECT_EQ(outcomes["NoDrives@HKEY_CURRENT_USER"], "cleared");
  ASSERT_EQ(report["blockers"].size(), 1u);
  EXPECT_EQ(report["blockers"][0]["outcome"], "cleared");

  const CliResult undone = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(undone.exit_code, 0) << undone.out;
  EXPECT_EQ(tool.registry.typed, planted);
}

// The restart or sign-out the changes need, said once at the end; nothing when none is needed.
TEST(CliGroups, RestartOrSignOutSaidOnce) {
  const struct {
    const char* word;
    const char* text;  // empty: none
    Json json;
  } cases[] = {
      // The prompt's behaviour takes effect at once; UAC itself at the next start.
      {"uac",
       "Restart Windows to finish: these changes take effect then: " LM_SYSTEM "EnableLUA\n",
       {{"needs", "restart"}, {"values", {kLua}}}},
      {"desktop",
       "Sign out and in again to finish: these changes take effect then: " CU_EXPLORER "NoDrives\n",
       {{"needs", "sign_out"}, {"values", {CU_EXPLORER "NoDrives"}}}},
      // A restart covers a sign-out: said once, naming both.
      {"uac desktop",
       "Restart Windows to finish: these changes take effect then: " LM_SYSTEM
       "EnableLUA, " CU_EXPLORER "NoDrives\n",
       {{"needs", "restart"}, {"values", {kLua, CU_EXPLORER "NoDrives"}}}},
      {"firewall", "", nullptr},
      {"signin", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> words;
    for (size_t at = 0, end; at < std::string(c.word).size(); at = end + 1) {
      end = std::string(c.word).find(' ', at);
      if (end == npos) end = std::string(c.word).size();
      words.push_back(std::string(c.word).substr(at, end - at));
    }
    std::vector<std::string> fix = {"fix", "--no-backup", "--settle", "0"};
    fix.insert(fix.end(), words.begin(), words.end());
    LockedDown tool;
    const CliResult text = tool.Run(fix);
    // Last before the summary line.
    const std::string out = text.out.substr(0, text.out.rfind("Quillmar: "));
    if (std::string(c.text).empty()) {
      EXPECT_EQ(out.find("to finish"), npos) << out;
    } else {
      ASSERT_GE(out.size(), std::string(c.text).size());
      EXPECT_EQ(out.substr(out.size() - std::string(c.text).size()), c.text) << out;
      EXPECT_EQ(out.find("to finish"), out.rfind("to finish")) << "said once";
    }
    LockedDown again;
    fix.push_back("--json");
    const Json report = Json::parse(again.Run(fix).out);
    EXPECT_EQ(report["restart_or_sign_out"], c.json);
  }
  // A dry run changes nothing, so nothing needs a restart.
  LockedDown dry;
  EXPECT_EQ(dry.Run({"fix", "uac", "--dry-run"}).out.find("to finish"), npos);
}

// On a PC joined to a domain or enrolled in device management, the groups an administrator
// sets are reported with a warning, and `all` leaves them unless they are named.
TEST(CliGroups, ManagedPcGroupsOnlyWhenNamed) {
  const struct {
    const char* what;
    std::string domain;
    const char* provider;  // an enrolment's ProviderID, or nullptr
    const char* managed;   // how the warning names it; nullptr: not managed
  } cases[] = {
      {"domain", "CORP", nullptr, "joined to the domain CORP"},
      {"device management", "", "MS DM Server", "enrolled in device management (MS DM Server)"},
      {"enrolment naming nobody", "", "", nullptr},
      {"neither", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LockedDown tool;
    tool.env.domain = c.domain;
    if (c.provider != nullptr)
      tool.registry.typed[LM "SOFTWARE\\Microsoft\\Enrollments\\{0A1B}\\ProviderID"] =
          Text(c.provider);
    const Json status = Json::parse(tool.Run({"status", "all", "--json"}).out);
    EXPECT_EQ(status["managed"]["by"], c.managed ? Json(c.managed) : Json(nullptr));
    EXPECT_EQ(status["managed_warning"], c.managed != nullptr);
    // The shell and the sign-in screen are no administrator's policy: always with `all`.
    EXPECT_TRUE(Judged(status, 13));
    EXPECT_TRUE(Judged(status, 17));
    for (int g : {14, 15, 16, 18}) EXPECT_EQ(Judged(status, g), c.managed == nullptr) << g;

    const CliResult fix = tool.Run({"fix", "all", "--no-backup", "--settle", "0"});
    EXPECT_EQ(tool.registry.typed[kLua], Dword(c.managed ? 0 : 1)) << fix.out;
    EXPECT_EQ(tool.registry.typed.count(IFEO "sethc.exe\\Debugger"), 0u);
    const size_t warning =
        fix.out.find(std::string("Warning: this computer is ") + (c.managed ? c.managed : "") +
                     ". An administrator may set uac, defender, firewall, "
                     "desktop by policy on purpose");
    EXPECT_EQ(warning != npos, c.managed != nullptr) << fix.out;
    // Named, a group is fixed all the same.
    tool.Run({"fix", "all", "uac", "--no-backup", "--settle", "0"});
    EXPECT_EQ(tool.registry.typed[kLua], Dword(1));
  }
}

// Exclusions are listed with Windows Security and removed only when the word names them.
TEST(CliGroups, ExclusionsOnlyWhenNamed) {
  const std::string exclusion = DEFENDER "Exclusions\\Extensions\\tmp";
  Tool tool;
  tool.registry.typed[exclusion] = Dword(0);
  const Json report = Json::parse(tool.Run({"status", "defender", "--json"}).out);
  EXPECT_EQ(report["exit_code"], 0);
  ASSERT_EQ(report["features"][14]["blockers"].size(), 1u);
  EXPECT_EQ(report["features"][14]["blockers"][0]["kind"], "exclusion");
  EXPECT_EQ(report["features"][14]["blockers"][0]["detail"], "tmp");
  EXPECT_EQ(report["features"][14]["blockers"][0]["action"], "keep");
  const CliResult named = tool.Run({"status", "exclusions"});
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_NE(named.out.find("1 change(s) named on the line to make (associations, exclusions).\n"),
            npos)
      << named.out;

  EXPECT_EQ(tool.Run({"fix", "defender", "--no-backup", "--settle", "0"}).exit_code, 0);
  EXPECT_EQ(tool.registry.typed.count(exclusion), 1u);
  EXPECT_EQ(tool.Run({"fix", "exclusions", "--backup", "b.reg", "--settle", "0"}).exit_code, 0);
  EXPECT_EQ(tool.registry.typed.count(exclusion), 0u);
  EXPECT_EQ(tool.Run({"status", "exclusions"}).exit_code, 0);
  EXPECT_EQ(tool.Run({"undo", "b.reg"}).exit_code, 0);
  EXPECT_EQ(tool.registry.typed[exclusion], Dword(0));
}

TEST(CliGroups, SpanishTexts) {
  LockedDown tool;
  const CliResult r = tool.Run({"fix", "uac", "--no-backup", "--settle", "0", "--lang", "es"});
  EXPECT_NE(r.out.find("restablecido al valor propio de Windows"), npos) << r.out;
  EXPECT_NE(r.out.find("Reinicie Windows para terminar"), npos) << r.out;
  LockedDown managed;
  managed.env.domain = "CORP";
  const CliResult s = managed.Run({"status", "--lang", "es"});
  EXPECT_NE(s.out.find("este equipo está unido al dominio CORP"), npos) << s.out;
  EXPECT_NE(s.out.find("no se cuenta (nómbrelo para contarlo)"), npos) << s.out;
}

// The sign-in screen's group has no places of its own, only debuggers: status still gives it its
// line, judged by them, and each says which command deletes it. fix --deep (the twelve) does not
// touch a sign-in debugger or an exclusion; only the words signin (or all) and exclusions do.
TEST(CliGroups, ABlockersOnlyGroupHasItsLineAndNamesTheCommandThatClearsIt) {
  for (const bool planted : {false, true}) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"status", "signin"}, std::vector<std::string>{"status"}}) {
      const std::string what =
          std::string(planted ? "a debugger, " : "none, ") + (words.size() > 1 ? "signin" : "");
      Tool tool;
      if (planted) tool.registry.typed[IFEO "utilman.exe\\Debugger"] = Text("cmd.exe");
      const CliResult r = tool.Run(words);
      EXPECT_NE(r.out.find("17 Programs on the sign-in screen: "), npos) << what << "\n" << r.out;
      const std::string verdict =
          !planted ? "17 Programs on the sign-in screen: not disabled\n"
          : words.size() > 1
              ? "17 Programs on the sign-in screen: DISABLED\n"
              : "17 Programs on the sign-in screen: DISABLED - not counted (name it to count it)\n";
      EXPECT_NE(r.out.find(verdict), npos) << what << "\n" << r.out;
      EXPECT_EQ(r.exit_code, planted && words.size() > 1 ? 1 : 0) << what << "\n" << r.out;
      if (planted) {
        EXPECT_NE(r.out.find("utilman.exe\\Debugger = REG_SZ \"cmd.exe\" [17] - fix signin deletes "
                             "it\n"),
                  npos)
            << what << "\n"
            << r.out;
        EXPECT_EQ(r.out.find("fix --deep deletes it"), npos) << what << "\n" << r.out;
      }
    }
  }
  // A debugger of one of the twelve's programs is fix --deep's; an exclusion, the word's.
  Tool tool;
  tool.registry.typed[IFEO "taskmgr.exe\\Debugger"] = Text("x.exe");
  tool.registry.typed[DEFENDER "Exclusions\\Extensions\\tmp"] = Dword(0);
  const CliResult r = tool.Run({"status", "exclusions", "taskmgr"});
  EXPECT_NE(r.out.find("taskmgr.exe\\Debugger = REG_SZ \"x.exe\" [1] - fix --deep deletes it\n"),
            npos)
      << r.out;
  EXPECT_NE(
      r.out.find("Exclusions\\Extensions\\tmp = REG_DWORD 0 [15] - fix exclusions deletes it\n"),
      npos)
      << r.out;
}

#undef WINLOGON
#undef LM_SYSTEM
#undef CU_EXPLORER
#undef DEFENDER
#undef FIREWALL
#undef IFEO

}  // namespace
}  // namespace qm
