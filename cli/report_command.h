// report: many PCs' status or fix documents merged into one table, as CSV for a spreadsheet or
// as a page for people (cli/html_report.h).
#pragma once
#include <string>
#include <vector>

#include "cli/html_report.h"

namespace qm {

// RFC 4180 CSV in UTF-8: a header row, then one row per PC, user, feature and place (a PC with
// none has one row whose state is "clear"). A cell that a spreadsheet would take for a formula
// (= + - @, a tab or a carriage return first) starts with an apostrophe: the files are outside
// input.
std::string MergeCsv(const std::vector<MergedPc>& pcs);

}  // namespace qm
