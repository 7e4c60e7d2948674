/*
 * Runs the report command: each named file is read, checked for size and parsed into a PcReport,
 * and the ones that pass are merged into CSV or into a page. A file that fails at any step is
 * named on stderr with its reason, and the remaining files are still merged. Any such failure
 * turns the exit code into an error while the merged output is still returned. CsvCell and CsvLine
 * do the quoting for MergeCsv.
 */
#include "cli/report_command.h"

#include "cli/commands.h"

namespace qm {
namespace {

std::string CsvCell(std::string text) {
  // For example, =SUM(A1) becomes '=SUM(A1), so that a spreadsheet shows it as text.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    text.insert(0, "'");
  // A cell holding a comma, quote or line break is wrapped in quotes with each inner quote
  // doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvCell(cells[i]);
  // Every line ends in CRLF, as RFC 4180 asks.
  return line + "\r\n";
}

// The file's own name, for a PC whose document does not name its computer.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // For example, C:\in\pc1.json gives pc1.json; a path with neither separator is kept whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MergeCsv(const std::vector<MergedPc>& pcs) {
  std::string out = CsvLine({"computer", "command", "time", "user", "sid", "feature",
                             "feature_name", "place", "data", "state", "reason"});
  for (const MergedPc& pc : pcs) {
    const PcReport& r = pc.report;
    for (const ReportRow& row : r.rows) {
      // A row for feature 0 (a blocker that blocks none) or one out of range leaves both feature
      // cells blank.
      const bool feature = row.feature >= 1 && row.feature <= kLastFeature;
      out += CsvLine({pc.name, r.command, r.time, row.user, row.sid,
                      feature ? std::to_string(row.feature) : "",
                      feature ? kPolicyFeatures[row.feature - 1].short_name : "", row.place,
                      row.data, row.came_back ? "came_back" : row.state, row.reason});
    }
    // A PC with no rows still gets one line, so that it shows as clear and is not lost.
    if (r.rows.empty())
      out += CsvLine({pc.name, r.command, r.time, "", "", "", "", "", "", "clear", ""});
  }
  return out;
}

CliResult Report(RunContext& run, const CliOptions& o) {
  const CliTexts& t = run.t;
  if (o.operands.empty()) return run.Fail(o, t.report_needs_files);
  std::vector<MergedPc> pcs;
  std::vector<std::pair<std::string, std::string>> not_merged;
  // Each file on its own: one that cannot be read or is none of ours is named, and the others
  // are still merged.
  for (const std::string& file : o.operands) {
    std::string error, problem;
    const auto bytes = run.env.read_file(file, &error);
    if (!bytes) {
      problem = FileErrorText(t, error);
    } else if (bytes->size() > kMaxReportFileBytes) {
      // The limit is shown in megabytes, since >> 20 divides the byte count by 1048576.
      problem = FormatText(t.report_too_large, {std::to_string(kMaxReportFileBytes >> 20)});
    } else if (auto pc = ParseReport(*bytes, t, &problem)) {
      // A document that names no computer goes by its file's name.
      pcs.push_back({pc->computer.empty() ? FileName(file) : pc->computer, std::move(*pc)});
      continue;
    }
    not_merged.push_back({Printable(file), Printable(problem)});
  }
  CliResult r;
  r.out = o.csv ? MergeCsv(pcs) : MergePage(pcs, not_merged, run.lang);
  for (const auto& [file, why] : not_merged)
    r.err += "quillmar-cli: " + FormatText(t.report_not_merged, {file, why}) + "\n";
  if (!not_merged.empty()) {
    r.err += "quillmar-cli: " +
             FormatText(t.report_some_not_merged,
                        {std::to_string(not_merged.size()), std::to_string(o.operands.size())}) +
             "\n";
    // The merged output is still returned; the error exit only says that the merge is partial.
    r.exit_code = kExitError;
  }
  return r;
}

}  // namespace qm
