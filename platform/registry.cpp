#include "platform/registry.h"

namespace qm {

bool SplitValueName(const std::string& full, std::string* root, std::string* key,
                    std::string* value) {
  const size_t first = full.find('\\');
  const size_t last = full.rfind('\\');
  if (first == std::string::npos || last == first) return false;
  *root = full.substr(0, first);
  *key = full.substr(first + 1, last - first - 1);
  *value = full.substr(last + 1);
  return !root->empty() && !key->empty();
}

}  // namespace qm
