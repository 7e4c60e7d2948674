// Feeds random bytes to the reader of status and fix documents, as `report` reads each file
// named to it; what it accepts goes through the page of a run, the merge page and the CSV. No
// crash, no read outside the bytes, and no tag of the input's ever reaches a page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/html_report.h"
#include "cli/report_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string problem;
  const auto pc = qm::ParseReport(bytes, qm::TextsFor(qm::CliLanguage::kEnglish), &problem);
  if (!pc) {
    if (problem.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const std::vector<qm::MergedPc> pcs = {{pc->computer, *pc}};
  const std::string pages[] = {
      qm::RunPage(*pc, qm::CliLanguage::kEnglish),
      qm::MergePage(pcs, {{"x.json", problem}}, qm::CliLanguage::kSpanish)};
  for (const std::string& page : pages)
    if (page.find("<script") != std::string::npos) std::abort();
  qm::MergeCsv(pcs);
  return 0;
}
