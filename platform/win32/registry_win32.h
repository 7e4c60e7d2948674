// The registry through advapi32, for the recovery action.
#pragma once
#include <memory>

#include "platform/registry.h"

namespace qm {

// Opens registry access. Machine-wide values are addressed in the 64-bit view on 64-bit
// Windows, where Windows itself reads them; a 32-bit process would otherwise change a
// redirected copy that nothing reads.
std::unique_ptr<RegistryAccess> OpenWin32Registry();

}  // namespace qm
