// A view of the chooser page for tests and benchmarks: it shows nothing and counts what the
// page asked of it.
#pragma once
#include <map>

#include "chooser/sht_styles.h"

namespace qm::mem {

class ChooserMemoryView : public StylesView {
 public:
  void Invalidate(ViewPart part) override { ++invalidated[part]; }
  void FocusFileList() override { ++focus_calls; }

  std::map<ViewPart, int> invalidated;
  int focus_calls = 0;
};

}  // namespace qm::mem
