#include "platform/runtime.h"

namespace qm {

Runtime& Rt() {
  static Runtime runtime;
  return runtime;
}

}  // namespace qm
