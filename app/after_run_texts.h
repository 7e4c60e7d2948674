// The words of the after-run dialog in the window's two languages.
#pragma once
#include <string>

#include "app/frmindex.h"

namespace qm {

struct AfterRunTexts {
  const char* heading;      // above the list of what is left
  const char* needs_admin;  // when fixing takes an administrator
  const char* fix_button;   // the default button
  const char* close_button;
  const char* result_heading;         // above the result of a fix
  const char* open_again;             // after "<feature>: "
  const char* failed;                 // "failed (" ... ")"
  const char* came_back;              // "came back: something writes it again (" ... ")"
  const char* writer_program;         // the likely writer when no file is known to write it
  const char* refused_even_to_admin;  // why, when the worker could change nothing of it
  const char* backup_saved;           // followed by the path, then backup_undo
  const char* backup_undo;
  const char* no_backup;  // nothing changed: the backup could not be written (reason follows)
  const char* declined;   // the elevation prompt was declined
  const char* still_left;
  const char* run_as_admin;
  const char* worker_failed;    // the worker could not be started or ended unexpectedly
  const char* heading_stopped;  // above the list, when the run stopped at a failure
  // Why a value was left as it is (its name follows): undo could not put it back.
  const char* not_undoable;
};

const AfterRunTexts& AfterRunTextsFor(Language language);

// The worker, elevated, ended without doing its job (or with an exit code that is none of its
// own): a sentence that says so, with the exit code in hexadecimal, for the heading of the list
// of what is still left.
std::string WorkerFailedText(unsigned long exit_code, Language language);

}  // namespace qm
