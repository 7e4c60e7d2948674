// The registry through advapi32: the recovery action's calls, the console tool's, and loading
// and unloading other users' hives (with the backup and restore privileges enabled first).
#pragma once
#include <memory>
#include <string>

#include "platform/registry.h"

namespace qm {

// Opens registry access. Machine-wide values are addressed in the 64-bit view on 64-bit
// Windows, where Windows itself reads them; a 32-bit process would otherwise change a
// redirected copy that nothing reads.
std::unique_ptr<RegistryAccess> OpenWin32Registry();

namespace win32 {

// Enables the backup and restore privileges (SeBackupPrivilege, SeRestorePrivilege) on this
// process's token: loading, unloading and saving hives need them, and an administrator's token
// (and SYSTEM's) holds them disabled. Empty when both are enabled, else the system's reason.
// LoadHive and UnloadHive call it themselves.
std::string EnableHivePrivileges();

}  // namespace win32

}  // namespace qm
