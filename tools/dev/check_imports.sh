#!/usr/bin/env bash
# Reads the import tables of the Windows programs we ship and fails when
#  - one imports a DLL that Windows does not always take from System32 (a DLL of that name
#    planted beside the program, in a Downloads folder, would be loaded in its place);
#  - one imports a function newer than the oldest Windows version the README promises (the
#    program would not even start there);
#  - one never looks up SetDefaultDllDirectories (the call that keeps the DLLs it loads later
#    in System32 too).
#
#   check_imports.sh OBJDUMP README.md FILE_OR_FOLDER...
#
# A folder stands for every .exe in it that ships: the test and benchmark programs and the
# build's helpers are left out. Quillmar.exe must be among them.
set -euo pipefail
objdump=$1
readme=$2
shift 2

fail=0
complain() {
  echo "FAIL: $*" >&2
  fail=1
}

# DLLs Windows loads from System32 whatever the program's folder holds (the KnownDLLs of
# Windows 7 that Windows 10 keeps), plus ntdll, which every process has loaded already.
declare -A allowed
for dll in advapi32 comdlg32 gdi32 imagehlp imm32 kernel32 msvcrt normaliz nsi ntdll ole32 \
  oleaut32 psapi rpcrt4 setupapi shell32 shlwapi user32 wldap32 ws2_32; do
  allowed[$dll]=1
done

# Functions by the Windows version that brought them: a short list of the ones a C++ runtime,
# a thread library or a GUI program is likely to pull in.
declare -A since
add_since() {
  local version=$1 name
  shift
  for name in "$@"; do since[$name]=$version; done
}
add_since Vista GetTickCount64 InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared \
  ReleaseSRWLockExclusive ReleaseSRWLockShared InitializeConditionVariable \
  SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable \
  WakeAllConditionVariable InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete \
  CreateEventExW CreateMutexExW CreateSemaphoreExW GetFileInformationByHandleEx \
  SetFileInformationByHandle CreateSymbolicLinkW GetFinalPathNameByHandleW CompareStringEx \
  LCMapStringEx GetLocaleInfoEx GetUserDefaultLocaleName QueryFullProcessImageNameW \
  CancelIoEx GetErrorMode FlsAlloc FlsFree FlsGetValue FlsSetValue RegGetValueW \
  RegDeleteTreeW SetProcessDPIAware
add_since 7 TryAcquireSRWLockExclusive TryAcquireSRWLockShared QueryUnbiasedInterruptTime \
  GetCurrentProcessorNumberEx GetLogicalProcessorInformationEx GetActiveProcessorCount \
  PowerCreateRequest PowerSetRequest ChangeWindowMessageFilterEx SetWindowDisplayAffinity
add_since 8 SetDefaultDllDirectories AddDllDirectory RemoveDllDirectory \
  GetSystemTimePreciseAsFileTime CreateFile2 CopyFile2 GetCurrentThreadStackLimits \
  SetProcessMitigationPolicy GetProcessMitigationPolicy WaitOnAddress WakeByAddressSingle \
  WakeByAddressAll PrefetchVirtualMemory GetOverlappedResultEx SetThreadInformation \
  GetFirmwareType
add_since 8.1 SetProcessDpiAwareness GetDpiForMonitor
add_since 10 SetThreadDescription GetThreadDescription GetDpiForWindow GetDpiForSystem \
  SetProcessDpiAwarenessContext SetThreadDpiAwarenessContext AdjustWindowRectExForDpi \
  GetSystemMetricsForDpi SystemParametersInfoForDpi VirtualAlloc2 MapViewOfFile3
rank() {
  case $1 in
    XP) echo 1 ;; Vista) echo 2 ;; 7) echo 3 ;; 8) echo 4 ;; 8.1) echo 5 ;; 10) echo 6 ;;
    *) echo 0 ;;
  esac
}

# The README's promise: "... for Windows 7 and later".
oldest=$(grep -oE 'Windows (XP|Vista|7|8\.1|8|10) and later' "$readme" | head -1 |
  sed -E 's/Windows (.*) and later/\1/' || true)
if [ -z "$oldest" ]; then
  echo "FAIL: $readme names no oldest Windows version (\"Windows N and later\")" >&2
  exit 1
fi

exes=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r f; do exes+=("$f"); done < <(
      find "$arg" \( -path '*/CMakeFiles' -o -path '*/tests' -o -path '*/bench' \
        -o -path '*/googletest' -o -path '*/wineprefix*' -o -name 'drive_c' \) -prune \
        -o -type f -iname '*.exe' -print | sort)
  else
    exes+=("$arg")
  fi
done
printf '%s\n' "${exes[@]}" | grep -q '/Quillmar\.exe$' || complain "no Quillmar.exe in $*"

for exe in "${exes[@]}"; do
  dump=$("$objdump" -p "$exe") || { complain "$exe: objdump failed"; continue; }
  name=$(basename "$exe")
  # The lines after "DLL Name: X" list X's functions as "<hint> <name>" until a blank line.
  while IFS=$'\t' read -r dll function; do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    [ -n "${allowed[${lower%.dll}]:-}" ] ||
      complain "$name imports $dll ($function), which Windows does not always take from System32"
    version=${since[$function]:-}
    if [ -n "$version" ] && [ "$(rank "$version")" -gt "$(rank "$oldest")" ]; then
      complain "$name imports $function from $dll: Windows $version and later, but the README" \
        "promises Windows $oldest"
    fi
  done < <(echo "$dump" | awk '
    /DLL Name:/ { dll = $3; next }
    dll != "" && NF == 0 { dll = "" }
    dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll "\t" (NF >= 3 ? $3 : "#" $2) }
  ')
  grep -aq SetDefaultDllDirectories "$exe" ||
    complain "$name never looks up SetDefaultDllDirectories"
done

[ "$fail" = 0 ] || exit 1
echo "checked ${#exes[@]} programs: System32 DLLs only, nothing newer than Windows $oldest"
