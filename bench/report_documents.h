// Real `fix --json` documents of many made-up PCs, for the merge's benchmark and the report
// reader's fuzz seeds: each PC's registry (in memory) has its own few of the window's values
// set, and two of them a machine-wide one; the tool's own fix writes the document.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/memory/recording_registry.h"

namespace qm::bench {

inline std::string FixDocument(int pc) {
  static const char* const kValues[] = {
      "Policies\\System\\DisableTaskmgr", "Policies\\System\\DisableRegistryTools",
      "Policies\\Explorer\\NoRun",        "Policies\\Explorer\\NoFolderOptions",
      "Policies\\Explorer\\NoClose",      "Policies\\Explorer\\NoControlPanel",
      "Policies\\System\\DisableCMD",     "Policies\\Explorer\\NoFileMenu"};
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  mem::RegistryLog log;
  const RegValue one{kRegDword, {1, 0, 0, 0}};
  for (int i = 0; i < 8; ++i)
    if ((pc >> (i % 5)) & 1 || i == pc % 8)
      log.typed["HKEY_CURRENT_USER\\" + cv + kValues[i]] = one;
  if (pc % 2 == 0) log.typed["HKEY_LOCAL_MACHINE\\" + cv + "Policies\\Explorer\\NoClose"] = one;
  char name[16];
  std::snprintf(name, sizeof name, "PC-%04d", pc);
  CliEnvironment env;
  env.open_registry = [&log] { return std::make_unique<mem::RecordingRegistry>(log); };
  env.windows_folder = "C:\\Windows";
  env.absolute_path = [](const std::string& p) { return p; };
  env.computer = name;
  env.user = std::string(name) + "\\owner";
  env.current_sid = "S-1-5-21-1-2-3-1001";
  env.local_time = [] { return std::string("2026-05-04 03:02:01"); };
  return RunCli({"fix", "--deep", "--no-backup", "--settle", "0", "--json"}, env).out;
}

}  // namespace qm::bench
