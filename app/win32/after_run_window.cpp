/*
 * After the main window's run, checks what still blocks the ticked features for the person running
 * it, shows that list in the after-run dialog, and on the fix button repairs it either in this
 * process or through this exe started elevated with the worker's command line. Both paths make the
 * check again afterwards and show the judged result with the backup's path when one was made.
 * RunAsWorker is the other end: it builds a WorkerMachine from the same file helpers and turns
 * RunRepairWorker's result into the exit code that FixElevated reads back with ReadWorkerExitCode.
 * Each file read or write here runs with a FileSystemRedirectionOff in scope.
 */
#include "app/win32/after_run_window.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/after_run.h"
#include "app/after_run_fix.h"
#include "app/after_run_texts.h"
#include "app/repair_worker.h"
#include "app/win32/after_run_dialog.h"
#include "app/worker_args.h"
#include "platform/std_files.h"
#include "platform/win32/accounts.h"
#include "platform/win32/file_replace.h"
#include "platform/win32/redirection_off.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/scoped.h"
#include "platform/win32/shell_late.h"
#include "policy/reg_file.h"

namespace qm::win32 {
namespace {

// A moment for a program that writes a value back before the check is made again.
constexpr DWORD kSettleMilliseconds = 2000;

// The running person's Documents folder as the shell reports it now, created when missing; empty
// when the shell call fails. Only FixHere uses it.
std::string Documents() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(FolderPathLate(CSIDL_PERSONAL | CSIDL_FLAG_CREATE, SHGFP_TYPE_CURRENT, path)))
    return {};
  return Narrow(path);
}

// Where our elevated worker puts the backup (never the Documents the person may have moved).
std::string WorkerDocuments(const std::string& sid) {
  // Without a SID there is no folder, so Backups finds nothing before or after the worker and no
  // backup is named.
  if (sid.empty()) return {};
  // Any exception from opening the registry or reading the profile gives an empty path instead of
  // ending the after-run step.
  try {
    std::unique_ptr<RegistryAccess> registry = OpenWin32Registry();
    return PersonDocuments(*registry, sid, ExpandEnvironment);
  } catch (const std::exception&) {
    return {};
  }
}

// Local time as eight digits, a hyphen and six digits, fifteen characters: the 32-byte buffer
// leaves room. It becomes the repair place's timestamp.
std::string Timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

// The lambda keeps the system folder's path, hands back the full path through `path` and reads the
// file with at most kMaxRegFileBytes. An empty function is returned when the folder cannot be had.
SystemFileReader SystemFiles() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // GetSystemDirectoryW returns the size it would need when the buffer is too small, so a result
  // of MAX_PATH or more means nothing usable was written.
  if (n == 0 || n >= MAX_PATH) return {};
  const std::string system = Narrow(folder);
  return
      [system](const std::string& below, std::string* path) -> std::optional<std::vector<uint8_t>> {
        *path = system + "\\" + below;
        qm::win32::FileSystemRedirectionOff off;
        std::string error;
        return StdFileSystem(kMaxRegFileBytes).ReadAll(*path, &error);
      };
}

// The worker passes an empty folder: per repair_worker.h, it fills documents and its own writer in
// itself. The two writers keep redirection off only for the length of each call.
RepairPlace Place(const std::string& documents) {
  RepairPlace place;
  place.documents = documents;
  place.timestamp = Timestamp();
  place.write_new_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string* error) {
    qm::win32::FileSystemRedirectionOff off;
    return WriteNewFile(path, bytes, error);
  };
  place.replace_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string* error) {
    qm::win32::FileSystemRedirectionOff off;
    return ReplaceKeepingAttributes(path, bytes, error);
  };
  return place;
}

// Waits for `process` (or only the time, without one), the window kept painted meanwhile.
void WaitPainting(HANDLE process, DWORD milliseconds) {
  // With a process the wait has no limit and ends when it exits; without one it lasts
  // `milliseconds`. The unsigned difference of tick counts stays right across the counter's wrap.
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (!process && spent >= milliseconds) return;
    // Example: for 2000 ms with 700 spent, the next wait is at most 1300 ms.
    const DWORD left = process ? INFINITE : milliseconds - spent;
    const DWORD woke = MsgWaitForMultipleObjects(process ? 1 : 0, process ? &process : nullptr,
                                                 FALSE, left, QS_PAINT | QS_SENDMESSAGE);
    // With one handle WAIT_OBJECT_0 means the process ended; with none it means a paint or sent
    // message is waiting, and the loop goes on to handle it.
    if (process && woke == WAIT_OBJECT_0) return;
    // A failed wait would return at once on every turn, so the loop stops instead of spinning.
    if (woke == WAIT_FAILED) return;
    MSG msg;
    // Only painting and what the system sends: no input reaches the disabled window.
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    // Peeking with PM_QS_SENDMESSAGE lets Windows deliver messages other threads sent; nothing is
    // removed from the queue.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// The lines joined with '\n', nothing before the first or after the last; empty for no lines.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

std::string ItemLines(const AfterRunCheck& check, Language language) {
  std::vector<std::string> lines;
  for (const LeftItem& i : check.items) lines.push_back(LeftItemText(i, language));
  return Lines(lines);
}

// The person this window runs for.
struct Person {
  std::string sid;
  std::optional<bool> administrator;
};

// Administrator membership is asked only once a SID is known; otherwise it stays nullopt.
Person WhoRuns() {
  Person p;
  if (const std::optional<Account> a = ProcessUser()) p.sid = a->sid;
  if (!p.sid.empty()) p.administrator = InAdministratorsGroup(p.sid);
  return p;
}

// The policy files read here are handed back so FixHere repairs from the same reads the check
// judged.
AfterRunCheck Check(const Person& who, const std::vector<int>& features,
                    std::vector<PolicyFileRead>* files) {
  *files = ReadPersonPolicyFiles(SystemFiles(), who.sid, who.administrator);
  // A fresh registry on each call, so a second check sees what the repair or the worker wrote.
  std::unique_ptr<RegistryAccess> registry = OpenWin32Registry();
  return WhatIsLeft(*registry, features, *files);
}

// Only a close button: no fix caption is set. The backup note appears only when a path is known.
void ShowResult(HWND window, Language language, const std::vector<FeatureResult>& results,
                const std::string& backup) {
  const AfterRunTexts& t = AfterRunTextsFor(language);
  std::vector<std::string> lines;
  for (const FeatureResult& r : results) lines.push_back(FeatureResultText(r, language));
  AfterRunDialogContent c;
  c.heading = t.result_heading;
  c.list = Lines(lines);
  if (!backup.empty()) c.note = t.backup_saved + backup + t.backup_undo;
  c.close_caption = t.close_button;
  ShowAfterRunDialog(window, c);
}

void ShowProblem(HWND window, Language language, const std::string& heading,
                 const AfterRunCheck& left, const std::string& note) {
  AfterRunDialogContent c;
  c.heading = heading;
  c.list = ItemLines(left, language);
  c.note = note;
  c.close_caption = AfterRunTextsFor(language).close_button;
  ShowAfterRunDialog(window, c);
}

// The window fixes it itself: everything listed is within its rights.
void FixHere(HWND window, Language language, const Person& who, const std::vector<int>& features,
             const AfterRunCheck& check, const std::vector<PolicyFileRead>& files) {
  // Repair runs in this process with the person's own rights and their Documents for the backup.
  const AfterRunTexts& t = AfterRunTextsFor(language);
  RepairDone done;
  {
    // The registry is closed at the block's end, before the settle wait and the second check.
    std::unique_ptr<RegistryAccess> registry = OpenWin32Registry();
    RepairPlace place = Place(Documents());
    place.language = language;
    done = Repair(*registry, check, files, place);
  }
  // Nothing changed: the first check's list is shown under the backup error, with no note.
  if (!done.changed)
    return ShowProblem(window, language, t.no_backup + done.backup_error, check, "");
  // Two seconds, painted meanwhile, so a program that writes a value back has done so before the
  // check is made again.
  WaitPainting(nullptr, kSettleMilliseconds);
  std::vector<PolicyFileRead> again_files;
  const AfterRunCheck again = Check(who, features, &again_files);
  // JudgeRepair weighs the features the first check found against Repair's failures and the second
  // check.
  ShowResult(window, language, JudgeRepair(check.Features(), done.failed, again), done.backup_path);
}

// The file names matching the backup pattern in `documents`; empty for an empty folder.
// FixElevated compares them before and after the worker to find its new file.
std::set<std::string> Backups(const std::string& documents) {
  if (documents.empty()) return {};
  qm::win32::FileSystemRedirectionOff off;
  const std::vector<std::string> files =
      StdFileSystem().ListFiles(documents, "quillmar-backup-*.reg");
  return {files.begin(), files.end()};
}

// Our worker, elevated, does it; the window waits for it and makes the check again.
void FixElevated(HWND window, Language language, const Person& who,
                 const std::vector<int>& features, const AfterRunCheck& check) {
  const AfterRunTexts& t = AfterRunTextsFor(language);
  wchar_t exe[MAX_PATH] = {};
  // Zero means failure and MAX_PATH means the path was cut short; both refuse the start below.
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::string documents = WorkerDocuments(who.sid);
  const std::set<std::string> before = Backups(documents);
  // The worker is told the SID and the features the first check found, not every ticked one.
  const std::wstring parameters = Wide(WorkerCommandLine({who.sid, check.Features()}));
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // NOCLOSEPROCESS gives the handle to wait on; FLAG_NO_UI brings failures back as error codes
  // shown in this window's dialog.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = window;
  info.lpVerb = L"runas";
  info.lpFile = exe;
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  if (who.sid.empty() || n == 0 || n >= MAX_PATH || !ShellExecuteLate(&info)) {
    // An empty SID is reported as ERROR_NO_SUCH_USER, since GetLastError holds nothing about it.
    const DWORD error = who.sid.empty() ? ERROR_NO_SUCH_USER : GetLastError();
    // ERROR_CANCELLED: the person declined the elevation prompt.
    if (error == ERROR_CANCELLED)
      return ShowProblem(window, language, std::string(t.declined) + " " + t.still_left, check,
                         t.run_as_admin);
    return ShowProblem(window, language, t.worker_failed + SystemMessage(error), check,
                       t.run_as_admin);
  }
  ScopedHandle process(info.hProcess);
  DWORD code = 0;
  // Disabled while the worker runs, so no input reaches it; WaitPainting still repaints it.
  EnableWindow(window, FALSE);
  if (process) {
    WaitPainting(process.get(), 0);
    // When no handle came back or the exit code cannot be read, `code` stays 0.
    GetExitCodeProcess(process.get(), &code);
  }
  EnableWindow(window, TRUE);
  // Brought forward again after the elevation prompt and the worker.
  SetForegroundWindow(window);
  const WorkerResult r = ReadWorkerExitCode(code);
  std::vector<PolicyFileRead> files;
  // The check is made again whatever the worker reported, so every dialog below lists what is
  // really left.
  const AfterRunCheck again = Check(who, features, &files);
  if (r.status == WorkerResult::kNoBackup)
    return ShowProblem(window, language, t.no_backup, again, "");
  if (r.status != WorkerResult::kDone)
    return ShowProblem(window, language, WorkerFailedText(code, language), again, t.run_as_admin);
  // The worker reports only feature numbers; each gets the same reason.
  std::map<int, std::string> failed;
  for (int f : r.failed) failed[f] = t.refused_even_to_admin;
  std::string backup;
  // A name absent before the worker ran is its backup; with several new ones, the last in the
  // set's sorted order is kept.
  for (const std::string& name : Backups(documents))
    if (!before.count(name)) backup = documents + "\\" + name;
  ShowResult(window, language, JudgeRepair(check.Features(), failed, again), backup);
}

}  // namespace

void AfterRun(HWND window, Language language, const std::vector<int>& features, bool completed) {
  // Nothing ticked: no check and no dialog.
  if (features.empty()) return;
  const Person who = WhoRuns();
  std::vector<PolicyFileRead> files;
  const AfterRunCheck check = Check(who, features, &files);
  // Nothing left: no dialog at all.
  if (check.empty()) return;
  const AfterRunTexts& t = AfterRunTextsFor(language);
  const bool elevate = NeedsElevation(check, ProcessElevated());
  AfterRunDialogContent c;
  c.heading = completed ? t.heading : t.heading_stopped;
  c.list = ItemLines(check, language);
  c.note = elevate ? t.needs_admin : "";
  c.fix_caption = t.fix_button;
  c.close_caption = t.close_button;
  c.shield = elevate;
  // The close button, Escape or the close box: nothing is fixed.
  if (ShowAfterRunDialog(window, c) != IDOK) return;
  if (elevate)
    FixElevated(window, language, who, features, check);
  else
    FixHere(window, language, who, features, check, files);
}

unsigned long RunAsWorker(const std::vector<std::string>& args) {
  const std::optional<WorkerRequest> request = ParseWorkerArguments(args);
  // Unreadable arguments end the worker before the registry is opened.
  if (!request) return WorkerExitCode({WorkerResult::kRefusedArguments, {}});
  WorkerMachine machine;
  machine.read_system_file = SystemFiles();
  machine.is_administrator = InAdministratorsGroup;
  machine.expand = ExpandEnvironment;
  machine.write_new_file_inside = [](const std::string& folder, const std::string& path,
                                     const std::vector<uint8_t>& bytes, std::string* error) {
    qm::win32::FileSystemRedirectionOff off;
    return WriteNewFileInside(folder, path, bytes, error);
  };
  // An empty folder: the worker fills in the person's Documents itself.
  machine.place = Place("");
  // The worker has no window to keep painted, so it only sleeps.
  machine.settle = [] { Sleep(kSettleMilliseconds); };
  try {
    std::unique_ptr<RegistryAccess> registry = OpenWin32Registry();
    return WorkerExitCode(RunRepairWorker(*registry, *request, machine));
  } catch (const std::exception&) {
    // HKEY_USERS could not be listed: the person's hive cannot be told to be there.
    return WorkerExitCode({WorkerResult::kNoHive, {}});
  }
}

}  // namespace qm::win32
