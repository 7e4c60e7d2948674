// Under Wine (or Windows): the window's check after its run, from the end of the run to its
// dialog shown (the dialog's first idle moment, when it has been painted), on a PC where every
// one of the twelve features is blocked in every way the check knows: each of its values at
// every place, a debugger for each program, the run lists, a hijacked .exe association and
// both local Group Policy files. Then, with all of that taken away again, the check that finds
// nothing and shows no dialog. Target: at most 50 ms to the dialog.
//
// It plants into the registry and System32 of the Wine prefix it runs in, and takes away
// everything it planted before it ends.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/win32/winbench_timing.h"
// After the timing header, which brings <windows.h>.
#include "app/win32/after_run_window.h"
#include "platform/win32/win32_runtime.h"
#include "policy/blocker_tables.h"
#include "policy/fix.h"
#include "policy/locations.h"
#include "policy/registry_pol.h"

namespace {

using namespace qm;

// What was planted, to be taken away again: values, and the keys that were made for them.
class Planted {
 public:
  ~Planted() { TakeAway(); }

  void Dword(HKEY root, const std::string& key, const std::string& value, DWORD data) {
    Set(root, key, value, REG_DWORD, &data, sizeof data);
  }
  void Text(HKEY root, const std::string& key, const std::string& value, const std::string& data) {
    const std::wstring w = win32::Wide(data);
    Set(root, key, value, REG_SZ, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  }
  void File(const std::string& below_system32, const std::vector<uint8_t>& bytes) {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring path = std::wstring(folder) + L"\\" + win32::Wide(below_system32);
    for (size_t at = path.find(L'\\', wcslen(folder) + 1); at != std::wstring::npos;
         at = path.find(L'\\', at + 1)) {
      const std::wstring dir = path.substr(0, at);
      if (CreateDirectoryW(dir.c_str(), nullptr)) folders_.push_back(dir);
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    files_.push_back(path);
  }

  void TakeAway() {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
      RegDeleteKeyValueW(it->root, it->key.c_str(), it->value.c_str());
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
      RegDeleteKeyW(it->root, it->key.c_str());
    for (const std::wstring& f : files_) DeleteFileW(f.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveDirectoryW(it->c_str());
    values_.clear();
    keys_.clear();
    files_.clear();
    folders_.clear();
  }

 private:
  struct Place {
    HKEY root;
    std::wstring key, value;
  };

  void Set(HKEY root, const std::string& key, const std::string& value, DWORD type,
           const void* data, DWORD size) {
    // Each level made on its own, so that every key made here can be deleted again.
    const std::wstring path = win32::Wide(key);
    for (size_t at = 0;;) {
      at = path.find(L'\\', at + 1);
      const std::wstring part = path.substr(0, at);
      HKEY h = nullptr;
      DWORD disposition = 0;
      if (RegCreateKeyExW(root, part.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                          &disposition) != ERROR_SUCCESS)
        return;
      if (disposition == REG_CREATED_NEW_KEY) keys_.push_back({root, part, L""});
      if (at == std::wstring::npos) {
        const std::wstring name = win32::Wide(value);
        if (RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
            ERROR_SUCCESS)
          values_.push_back({root, path, name});
      }
      RegCloseKey(h);
      if (at == std::wstring::npos) return;
    }
  }

  std::vector<Place> values_, keys_;
  std::vector<std::wstring> files_, folders_;
};

HKEY Root(const std::string& name) {
  return name == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::vector<int> TwelveFeatures() {
  std::vector<int> f;
  for (int i = 1; i <= kFeatureCount; ++i) f.push_back(i);
  return f;
}

PolEntry PolDword(const std::string& key, const std::string& value) {
  PolEntry e;
  e.key = std::u16string(key.begin(), key.end());
  e.value = std::u16string(value.begin(), value.end());
  e.type = REG_DWORD;
  e.data = {1, 0, 0, 0};
  return e;
}

// Every way the check knows to block the twelve features, at once.
void PlantEverything(Planted& p) {
  std::vector<PolEntry> machine_pol, user_pol;
  for (const PolicyLocation* l : PlanFix(TwelveFeatures(), true)) {
    if (l->preference) continue;
    switch (l->rule) {
      case VerdictRule::kZeroDword:
        p.Dword(Root(l->root), l->key, l->value, 0);
        break;
      case VerdictRule::kWindowsText:
        p.Text(Root(l->root), l->key, l->value, "C:\\planted\\shell.exe");
        break;
      default:
        p.Dword(Root(l->root), l->key, l->value, 1);
        if (UnderPolicyTree(l->key))
          (l->root == "HKEY_LOCAL_MACHINE" ? machine_pol : user_pol)
              .push_back(PolDword(l->key, l->value));
        break;
    }
  }
  int listed = 0;
  for (const FeatureProgram& program : FeaturePrograms()) {
    if (program.features.empty() || program.features.back() > kFeatureCount) continue;
    for (const DebuggerView& view : kDebuggerViews)
      p.Text(HKEY_LOCAL_MACHINE, std::string(view.key) + "\\" + program.file, kDebuggerValue,
             "C:\\planted\\debugger.exe");
    if (!program.shell)
      p.Text(HKEY_CURRENT_USER, std::string(kExplorerPolicyKey) + "\\" + kDisallowRun,
             std::to_string(++listed), program.file);
  }
  p.Dword(HKEY_CURRENT_USER, kExplorerPolicyKey, kDisallowRun, 1);
  p.Dword(HKEY_CURRENT_USER, kExplorerPolicyKey, kRestrictRun, 1);
  p.Text(HKEY_CURRENT_USER, std::string(kExplorerPolicyKey) + "\\" + kRestrictRun, "1",
         "notepad.exe");
  for (const Association& a : Associations())
    if (a.starts_programs)
      p.Text(HKEY_CURRENT_USER, std::string(kClassesKey) + "\\" + a.key, "",
             "C:\\planted\\opener.exe \"%1\"");
  p.File("GroupPolicy\\Machine\\Registry.pol", WriteRegistryPol(machine_pol));
  p.File("GroupPolicy\\User\\Registry.pol", WriteRegistryPol(user_pol));
}

// The owner of the check's dialog: the dialog's first idle moment (painted, waiting for the
// person) stops the clock, and the dialog is closed as with Escape.
double g_dialog_shown = -1;
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && g_dialog_shown < 0) {
    g_dialog_shown = bench::WallMs();
    PostMessageW(reinterpret_cast<HWND>(lp), WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeOwner() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"QuillmarAfterRunBench";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Quillmar", WS_OVERLAPPEDWINDOW, 100, 100, 516,
                              355, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  return hwnd;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Run {
  double ms;
  bool dialog;
};

Run CheckAfterRun(HWND owner) {
  Pump();
  g_dialog_shown = -1;
  const double t0 = bench::WallMs();
  win32::AfterRun(owner, Language::kSpanish, TwelveFeatures(), true);
  const double end = bench::WallMs();
  const bool dialog = g_dialog_shown >= 0;
  return {(dialog ? g_dialog_shown : end) - t0, dialog};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  win32::Win32Runtime runtime;
  HWND owner = MakeOwner();
  std::vector<double> planted_ms, clear_ms;
  int wrong = 0;
  {
    Planted planted;
    PlantEverything(planted);
    CheckAfterRun(owner);  // not counted: brings the code and the files into the caches
    for (int i = 0; i < runs; ++i) {
      const Run r = CheckAfterRun(owner);
      if (!r.dialog) ++wrong;
      planted_ms.push_back(r.ms);
    }
  }
  CheckAfterRun(owner);
  for (int i = 0; i < runs; ++i) {
    const Run r = CheckAfterRun(owner);
    if (r.dialog) ++wrong;
    clear_ms.push_back(r.ms);
  }
  DestroyWindow(owner);

  const double planted = bench::Median(planted_ms), clear = bench::Median(clear_ms);
  std::printf("%-52s %10s\n", "the window's check after its run (wall ms)", "median");
  std::printf("%-52s %10.1f\n", "every feature blocked every way: to the dialog shown", planted);
  std::printf("%-52s %10.1f\n", "nothing left: to the decision, no dialog", clear);
  if (wrong) std::printf("  %d runs did not show, or showed, the dialog as they should\n", wrong);
  qm::bench::SummaryRow("after-run check to its dialog, every feature planted (Wine)",
                        bench::Fixed(planted, 1, " ms"), "50 ms",
                        bench::Fixed(planted / 50.0, 2, "x"), "<= 50 ms", planted <= 50 && !wrong);
  qm::bench::SummaryRow("after-run check, nothing left: no dialog (Wine)",
                        bench::Fixed(clear, 1, " ms"), "50 ms", bench::Fixed(clear / 50.0, 2, "x"),
                        "<= 50 ms", clear <= 50 && !wrong);
  return wrong ? 1 : 0;
}
