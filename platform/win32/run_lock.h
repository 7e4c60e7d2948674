// One quillmar-cli run at a time on a computer: two at once (an agent's detection and a
// technician's fix) would each load a user's hive under the same name, and one would unload it
// under the other's feet.
#pragma once
#include <memory>

namespace qm::win32 {

// Holds the computer-wide lock (a mutex in the Global namespace, shared by every session) until
// it is destroyed. Waits up to `wait_ms` for another run to finish; nullptr when it did not. A
// run that ended without releasing it (killed) leaves it free.
std::shared_ptr<void> LockRun(unsigned wait_ms);

}  // namespace qm::win32
