// A status or fix JSON document read back as the rows a person reads: one per user, feature and
// place that disables (status) or that the run changed or tried to (fix). The pages of one run
// and the merge of many PCs' documents are both made from these rows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"

namespace qm {

// Files named to `report` are read up to this size: a status of a hundred users is a few MiB.
constexpr size_t kMaxReportFileBytes = 16 * 1024 * 1024;

struct ReportRow {
  std::string user;  // the person's name; empty for a machine-wide place (every user)
  std::string sid;
  int feature = 0;    // 1 to 18; 0 for a changed association that blocks no feature
  std::string place;  // HKCU\key\value, a blocker's registry name, or a Group Policy file's entry
  std::string data;   // what was there, "REG_DWORD 1"; empty when it could not be read
  // status: "disables" or "unusual"; fix: the outcome ("cleared", "failed", "would_clear", ...).
  std::string state;
  std::string reason;     // why it failed or could not be read, or who likely wrote it back
  bool disabled = false;  // it disabled its feature (or may have) when the run began
  // fix: cleared, and written back within the settle time; status: back since an earlier fix
  bool came_back = false;
};

struct ReportWarnings {
  std::string domain;        // the Group Policy warning's domain; empty: no warning
  std::string console_user;  // another account at the console; empty: no warning
  std::string managed_by;    // how a managed PC is managed; empty: no warning
  std::string remedy;        // fix: what to do about values that came back
  std::string finish;        // "restart" or "sign_out" when changes need it; else empty
  std::vector<std::string> finish_values;
  std::vector<std::string> left_out;  // profiles not checked, each "name: why"
  bool no_people = false;
  bool hibernated = false;
};

struct ReportPerson {
  std::string name;
  std::string sid;  // who they are: two accounts may share a name (a local and a domain "ana")
  bool operator==(const ReportPerson&) const = default;
};

// One PC's run, as its document tells it.
struct PcReport {
  std::string computer;  // empty when the document does not name it (offline, older versions)
  std::string time;      // "YYYY-MM-DD HH:MM:SS" of the run; empty when not given
  std::string version;
  std::string command;  // "status" or "fix"
  bool dry_run = false;
  std::string backup;  // fix: the backup written; empty when none
  int exit_code = 0;
  std::vector<int> features;        // what the run judged (status) or was asked to fix
  std::vector<ReportPerson> users;  // the people whose places were read, each once, in order
  std::vector<ReportRow> rows;
  std::vector<int> still_disabled;  // fix: features some place still disables after it
  ReportWarnings warnings;
};

// The rows of a document, or nullopt with *problem saying what in it is not as the tool writes
// it ("features[2].locations[0].root is missing"), in the texts' language. Never throws.
std::optional<PcReport> ReadReport(const Json& document, const CliTexts& t, std::string* problem);

// The same from a file's bytes: *problem is then also "not JSON (...)" or "too deeply nested".
std::optional<PcReport> ParseReport(const std::vector<uint8_t>& bytes, const CliTexts& t,
                                    std::string* problem);

}  // namespace qm
