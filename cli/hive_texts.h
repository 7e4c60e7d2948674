// An offline Windows's hive that is refused or damaged, said in the run's language: the hive
// layer tells what is wrong in parts, and these are the words for them.
#pragma once
#include <string>

#include "cli/texts.h"
#include "platform/hive/hive_file_check.h"

namespace qm {

// The whole message: the file, what is wrong and, for a hive Windows did not finish writing,
// what to do (and, with `force_hint`, that --force opens it anyway).
std::string HiveProblemText(const CliTexts& t, const hive::HiveProblem& problem, bool force_hint);

}  // namespace qm
