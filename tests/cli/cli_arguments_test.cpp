// quillmar-cli's command line and the way its messages and JSON quote what they show.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Each bad command line exits 2, names the problem on standard error and never touches the
// registry, as the empty call log shows. Options belong to particular commands: --settle only to
// fix, and only 0 to 3600.
TEST(CliArguments, BadUsageIsExitTwoWithAMessage) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "quillmar-cli status"},
      {{"repair"}, "unknown command \"repair\""},
      {{"fix", "19"}, "unknown feature \"19\""},
      {{"fix", "taskmanager"}, "unknown feature \"taskmanager\""},
      {{"status", "--lang", "fr"}, "unknown language \"fr\""},
      {{"fix", "--backup"}, "--backup needs a value"},
      {{"fix", "--backup", "b.reg", "--no-backup"}, "exclude each other"},
      {{"status", "--deep"}, "unknown option \"--deep\""},
      {{"undo", "b.reg", "--no-backup"}, "unknown option \"--no-backup\""},
      {{"status", "--force"}, "unknown option \"--force\""},
      {{"status", "extra"}, "unknown feature \"extra\""},
      {{"fix", "--settle", "x"}, "--settle takes whole seconds from 0 to 3600, not \"x\""},
      {{"fix", "--settle", "3601"}, "not \"3601\""},
      {{"fix", "--settle", "-1"}, "not \"-1\""},
      {{"status", "--settle", "5"}, "unknown option \"--settle\""},
      {{"status", "--log", "l.txt"}, "unknown option \"--log\""},
  };
  for (const auto& c : cases) {
    Tool tool;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.message;
  }
}

// The version string opens --version, --help and the usage error alike. env.language switches
// status, JSON titles, help and errors to Spanish, while --lang en overrides it for a single run.
TEST(CliArguments, HelpVersionAndLanguage) {
  Tool tool;
  EXPECT_EQ(tool.Run({"--version"}).out, "quillmar-cli 1.00\n");
  const CliResult help = tool.Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("undo FILE"), std::string::npos);
  // The help's first words name the same version.
  EXPECT_EQ(help.out.rfind("quillmar-cli 1.00: ", 0), 0u) << help.out.substr(0, 40);
  EXPECT_EQ(tool.Run({}).err.rfind("quillmar-cli 1.00: ", 0), 0u);
  tool.env.language = CliLanguage::kSpanish;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  EXPECT_NE(tool.Run({"status"}).out.find(" 1 Administrador de tareas: DESHABILITADO\n"),
            std::string::npos);
  const CliResult ayuda = tool.Run({"--help"});
  EXPECT_NE(ayuda.out.find("undo ARCHIVO"), std::string::npos);
  EXPECT_EQ(ayuda.out.rfind("quillmar-cli 1.00: ", 0), 0u) << ayuda.out.substr(0, 40);
  EXPECT_NE(tool.Run({"status", "--lang", "en"}).out.find(" 1 Task Manager: DISABLED\n"),
            std::string::npos);
  EXPECT_NE(tool.Run({"status", "--json"}).out.find("\"title\": \"Administrador de tareas\""),
            std::string::npos);
  const CliResult es_error = tool.Run({"fix", "x"});
  EXPECT_NE(es_error.err.find("función desconocida \"x\""), std::string::npos) << es_error.err;
}

TEST(CliJson, QuotesEverythingAJsonReaderNeeds) {
  // JsonQuote must escape quotes, backslashes, control bytes and an embedded NUL so that the
  // quoted text parses back to the input and holds no byte below 0x20.
  for (const std::string& text : {std::string("a\"b\\c"), std::string("\x01\n\x1f", 3),
                                  std::string("ñ"), std::string("nul\0inside", 10)}) {
    const std::string quoted = JsonQuote(text);
    EXPECT_EQ(Json::parse(quoted), text) << quoted;
    for (char c : quoted) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << quoted;
  }
}

// Printable shows NUL as <NUL> and other control characters, DEL included, as their U+ code point,
// and leaves non-ASCII text as it is.
TEST(CliOutput, MessagesShowControlCharactersByName) {
  // The explicit length 31 keeps the embedded NUL, which would otherwise end the literal.
  EXPECT_EQ(Printable(std::string("Policies\\System\0\\DisableTaskmgr", 31)),
            "Policies\\System<NUL>\\DisableTaskmgr");
  EXPECT_EQ(Printable("a\rb\x7f"), "a<U+000D>b<U+007F>");
  EXPECT_EQ(Printable("ñ plain"), "ñ plain");
}

}  // namespace
}  // namespace qm
