// `report` over 500 PCs' fix documents: read, checked and merged into CSV and into the page.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/report_documents.h"

namespace {

using namespace qm;

struct Fleet {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> args = {"report"};
  CliEnvironment env;

  explicit Fleet(int pcs) {
    for (int pc = 0; pc < pcs; ++pc) {
      const std::string doc = bench::FixDocument(pc);
      const std::string file = "pc" + std::to_string(pc) + ".json";
      files[file] = {doc.begin(), doc.end()};
      args.push_back(file);
    }
    // The lambda captures `this`, so a Fleet must stay where it was built: a copy's `read_file`
    // would still read the original's map. `files.at` throws for any name that is not in the map.
    env.read_file = [this](const std::string& p, std::string*) { return files.at(p); };
  }
};

// This static is built once, on the first call. Both benchmarks share it, so the 500 documents are
// made outside the timed loops.
const Fleet& FiveHundred() {
  static const Fleet fleet(500);
  return fleet;
}

void Merge(benchmark::State& state, bool csv) {
  const Fleet& fleet = FiveHundred();
  // The arguments are copied so that `--csv` can be added for one benchmark without changing the
  // shared fleet's list.
  std::vector<std::string> args = fleet.args;
  if (csv) args.push_back("--csv");
  size_t bytes_in = 0;
  for (const auto& [name, file] : fleet.files) bytes_in += file.size();
  for (auto _ : state) {
    const CliResult r = RunCli(args, fleet.env);
    // A nonzero exit marks the benchmark as failed and reports the tool's own error text.
    if (r.exit_code != 0) state.SkipWithError(r.err.c_str());
    state.counters["output_KiB"] = static_cast<double>(r.out.size()) / 1024;
  }
  state.counters["input_KiB"] = static_cast<double>(bytes_in) / 1024;
}

void BM_Report_500_Pcs_Csv(benchmark::State& state) { Merge(state, true); }
void BM_Report_500_Pcs_Html(benchmark::State& state) { Merge(state, false); }
BENCHMARK(BM_Report_500_Pcs_Csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_500_Pcs_Html)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
