// Under Wine (or Windows, in a machine that may be changed): `quillmar-cli status --user all` on
// a PC with 50 people's profiles, 20 of them signed in (their hives at HKEY_USERS\<SID>) and 30
// whose registry is only the NTUSER.DAT in their profile folder, which the tool loads and unloads
// one by one. Target: at most 2 s from process start to exit. The same machine's `status` (the
// current user only) and `--version` (the process alone) are timed beside it, alternately, to
// show where the time goes.
//
// The profiles are made up here (ProfileList entries, hives, folders under C:\users) and removed
// afterwards. Each hive holds two policy values that disable features and a few hundred other
// values, so that loading one has something to read.
//
// Usage: users_winbench [RUNS [QUILLMAR-CLI.EXE]]; by default 7 runs of each and the build
// tree's cli\quillmar-cli.exe.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/win32/winbench_timing.h"
#include "platform/win32/registry_win32.h"

namespace {

using qm::bench::Median;
using qm::bench::WallMs;

constexpr int kSignedIn = 20;
constexpr int kFromFile = 30;
constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Where the hive the files are saved from is built, below HKEY_USERS.
constexpr wchar_t kTemplate[] = L"QuillmarBenchHive";

std::wstring Sid(int i) { return L"S-1-5-21-4444-5555-6666-" + std::to_wstring(2000 + i); }
std::wstring Folder(int i) { return L"C:\\users\\qmbench" + std::to_wstring(i); }

bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
              DWORD size) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool ok =
      RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok;
}

bool SetDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  return SetValue(root, key, name, REG_DWORD, &value, sizeof value);
}

bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text,
             DWORD type = REG_SZ) {
  return SetValue(root, key, name, type, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// One person's registry below `base` (a key of HKEY_USERS): Task Manager and the Run command
// disabled, and 50 keys of 6 values each that are none of ours.
bool FillHive(const std::wstring& base) {
  const std::wstring policies = base + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies";
  bool ok = SetDword(HKEY_USERS, policies + L"\\System", L"DisableTaskmgr", 1) &&
            SetDword(HKEY_USERS, policies + L"\\Explorer", L"NoRun", 1) &&
            SetDword(HKEY_USERS, policies + L"\\Explorer", L"NoDesktop", 0);
  for (int k = 0; ok && k < 50; ++k) {
    const std::wstring key = base + L"\\Software\\Vendor" + std::to_wstring(k) + L"\\Settings";
    for (int v = 0; ok && v < 3; ++v) {
      ok = SetDword(HKEY_USERS, key, (L"Number" + std::to_wstring(v)).c_str(), k * 10 + v) &&
           SetText(HKEY_USERS, key, (L"Text" + std::to_wstring(v)).c_str(),
                   L"C:\\Program Files\\Vendor" + std::to_wstring(k) + L"\\data" +
                       std::to_wstring(v) + L".bin");
    }
  }
  return ok;
}

void DeleteFileIfThere(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

// Removes every profile this program makes (also what an interrupted run left).
void RemoveProfiles() {
  HKEY list = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &list);
  for (int i = 0; i < kSignedIn + kFromFile; ++i) {
    if (list != nullptr) RegDeleteTreeW(list, Sid(i).c_str());
    RegDeleteTreeW(HKEY_USERS, Sid(i).c_str());
    RegUnLoadKeyW(HKEY_USERS, (L"Quillmar-" + Sid(i)).c_str());
    DeleteFileIfThere(Folder(i) + L"\\NTUSER.DAT");
    RemoveDirectoryW(Folder(i).c_str());
  }
  if (list != nullptr) RegCloseKey(list);
  RegDeleteTreeW(HKEY_USERS, kTemplate);
}

bool MakeProfiles() {
  if (!qm::win32::EnableHivePrivileges().empty()) return false;
  HKEY list = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, nullptr, 0,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &list, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (int i = 0; ok && i < kSignedIn + kFromFile; ++i) {
    CreateDirectoryW(Folder(i).c_str(), nullptr);
    ok = SetText(list, Sid(i), L"ProfileImagePath",
                 L"%SystemDrive%\\users\\qmbench" + std::to_wstring(i), REG_EXPAND_SZ);
  }
  RegCloseKey(list);
  for (int i = 0; ok && i < kSignedIn; ++i) ok = FillHive(Sid(i));
  // One hive built once, saved as each file user's NTUSER.DAT.
  ok = ok && FillHive(kTemplate);
  HKEY hive = nullptr;
  ok = ok && RegOpenKeyExW(HKEY_USERS, kTemplate, 0, KEY_READ, &hive) == ERROR_SUCCESS;
  for (int i = kSignedIn; ok && i < kSignedIn + kFromFile; ++i)
    ok = RegSaveKeyW(hive, (Folder(i) + L"\\NTUSER.DAT").c_str(), nullptr) == ERROR_SUCCESS;
  if (hive != nullptr) RegCloseKey(hive);
  RegDeleteTreeW(HKEY_USERS, kTemplate);
  return ok;
}

struct Run {
  double ms = -1;  // negative when the program could not be started or did not end
  DWORD exit_code = 0;
};

// Runs the tool with its output in `out` (NUL when empty), timed from just before
// CreateProcess to its exit.
Run Time(const std::wstring& exe, const std::wstring& arguments, const std::wstring& out = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE sink = CreateFileW(out.empty() ? L"NUL" : out.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = sink;
  si.hStdError = sink;
  PROCESS_INFORMATION pi = {};
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  Run run;
  const double t0 = WallMs();
  if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                     &pi)) {
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
      run.ms = WallMs() - t0;
      GetExitCodeProcess(pi.hProcess, &run.exit_code);
    } else {
      TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (sink != INVALID_HANDLE_VALUE) CloseHandle(sink);
  return run;
}

// The number of lines of a file that start with `start` and hold `part`.
int CountLines(const std::wstring& path, const std::string& start, const std::string& part) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return -1;
  int n = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const std::string text = line;
    if (text.rfind(start, 0) == 0 && text.find(part) != std::string::npos) ++n;
  }
  std::fclose(f);
  return n;
}

std::wstring Arg(char** argv, int i) {
  const std::string s = argv[i];
  return std::wstring(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::wstring here = qm::bench::ProgramDir();
  const std::wstring cli = argc > 2 ? Arg(argv, 2) : here + L"..\\cli\\quillmar-cli.exe";
  if (GetFileAttributesW(cli.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("missing program: %ls\n", cli.c_str());
    return 1;
  }
  RemoveProfiles();
  const double setup_start = WallMs();
  if (!MakeProfiles()) {
    std::printf("could not make the profiles (error %lu)\n", GetLastError());
    RemoveProfiles();
    return 1;
  }
  std::printf("made %d profiles (%d signed in, %d hive files) in %.0f ms\n", kSignedIn + kFromFile,
              kSignedIn, kFromFile, WallMs() - setup_start);

  // One run whose report is read: every made-up person is there, the file users' hives loaded
  // from their files, none unreachable; it also brings the program into the file cache.
  const std::wstring report = here + L"users_winbench_report.txt";
  const Run check = Time(cli, L"status --user all --lang en", report);
  const int people = CountLines(report, "User ", "S-1-5-21-4444-5555-6666-");
  const int from_file = CountLines(report, "User ", "its hive file loaded for this run");
  const int unreachable = CountLines(report, "    could not be reached", "");
  DeleteFileIfThere(report);
  if (check.exit_code != 1 || people != kSignedIn + kFromFile || from_file != kFromFile ||
      unreachable != 0) {
    std::printf(
        "status --user all did not report the profiles: exit %lu, %d people, %d from "
        "their files, %d unreachable\n",
        check.exit_code, people, from_file, unreachable);
    RemoveProfiles();
    return 1;
  }
  Time(cli, L"--version");
  Time(cli, L"status");

  std::vector<double> all, current, version;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {  // alternately, so that all see the same machine load
    const Run a = Time(cli, L"status --user all");
    const Run c = Time(cli, L"status");
    const Run v = Time(cli, L"--version");
    if (a.ms < 0 || c.ms < 0 || v.ms < 0 || a.exit_code != 1) {
      ++failures;
      continue;
    }
    all.push_back(a.ms);
    current.push_back(c.ms);
    version.push_back(v.ms);
  }
  RemoveProfiles();
  if (all.empty()) {
    std::printf("no run succeeded\n");
    return 1;
  }
  auto min = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%-52s %10s %10s %10s\n", "quillmar-cli, process start to exit (wall ms)", "median",
              "min", "max");
  std::printf("%-52s %10.1f %10.1f %10.1f\n", "--version (the process alone)", Median(version),
              min(version), max(version));
  std::printf("%-52s %10.1f %10.1f %10.1f\n", "status (the current user)", Median(current),
              min(current), max(current));
  std::printf("%-52s %10.1f %10.1f %10.1f\n", "status --user all (50 profiles, 30 hive files)",
              Median(all), min(all), max(all));
  const double limit = 2000;
  std::printf("target <= %.0f ms: %s   (%zu runs each%s)\n", limit,
              Median(all) <= limit ? "met" : "NOT MET", all.size(),
              failures ? ", some runs failed" : "");
  qm::bench::SummaryRow("status --user all, 50 profiles: 20 signed in, 30 hive files (Wine)",
                        qm::bench::Fixed(Median(all), 1, " ms"), qm::bench::Fixed(limit, 0, " ms"),
                        qm::bench::Fixed(Median(all) / limit, 2, "x"), "<= 2000 ms",
                        Median(all) <= limit);
  return failures ? 1 : 0;
}
