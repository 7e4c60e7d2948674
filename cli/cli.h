// quillmar-cli's commands (status, fix, undo), their options and their output, text or JSON.
// The console front end only gathers what the machine says and prints the result.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "platform/registry.h"

namespace qm {

struct CliEnvironment {
  std::function<std::unique_ptr<RegistryAccess>()> open_registry;
  std::string dns_domain;  // the computer's DNS domain; empty when it belongs to none
  std::string documents;   // the user's Documents folder; empty when unknown
  CliLanguage language = CliLanguage::kEnglish;  // from the user's UI language
  std::string timestamp;         // local time "YYYYMMDD-HHMMSS", names default backups
  std::string separator = "\\";  // between a folder and a file name
  std::function<bool(const std::string& path)> file_exists;
  std::function<std::optional<std::vector<uint8_t>>(const std::string& path, std::string* error)>
      read_file;
  std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error)>
      write_file;
};

struct CliResult {
  int exit_code = 0;
  std::string out;  // UTF-8, for standard output
  std::string err;  // UTF-8, for standard error
};

constexpr int kExitClear = 0;
constexpr int kExitDisabled = 1;
constexpr int kExitError = 2;

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& env);

}  // namespace qm
