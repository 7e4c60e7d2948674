// Pages a technician hands to people: one run's page (--report FILE.html after status or fix)
// and the merge of many PCs' runs, both self-contained HTML (inline style, no script, nothing
// fetched) that also parses as XML, and prints without cutting a row in two.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/report_rows.h"
#include "cli/run_context.h"

namespace qm {

// Text for HTML: & < > " ' as entities, control characters by name (<U+0001> as text).
std::string HtmlEscape(std::string_view text);

// The name a merge shows for a PC: its computer's, else the file it was read from.
struct MergedPc {
  std::string name;
  PcReport report;
};

std::string RunPage(const PcReport& pc, CliLanguage lang);
// `not_merged`: each file that was not merged, with why.
std::string MergePage(const std::vector<MergedPc>& pcs,
                      const std::vector<std::pair<std::string, std::string>>& not_merged,
                      CliLanguage lang);

// After a status or fix with --report: the run's page from its JSON document (r.json), written
// as every file is. A page that cannot be made or written is said on standard error and the run
// exits 2; its output is otherwise kept.
void WriteRunPage(const RunContext& run, const CliOptions& o, CliResult& r);

// The state of a row as a person reads it, in the texts' language.
std::string RowStateText(const ReportRow& row, const CliTexts& t);

}  // namespace qm
