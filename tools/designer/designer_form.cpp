/*
 * Turns a hosted button's size into stored form data and decides whether a stored control is small
 * enough to run. StoreHostedButton takes the host's current size in twips, writes it as HIMETRIC
 * extents ahead of the control's own properties and replaces the stored bag; CanRun turns the
 * stored twips into pixels, rounding up, and asks the pixel budget.
 */
#include "tools/designer/designer_form.h"

#include <cmath>

#include "platform/pixel_budget.h"

namespace qm::designer {

// There are 1440 twips and 2540 HIMETRIC units to the inch; 375 twips is 661.46, stored as 661.
int32_t TwipsToHimetric(int32_t twips) {
  return static_cast<int32_t>(std::lround(twips * 2540.0 / 1440.0));
}

void StoreHostedButton(StoredControl& stored, ctlButton& button, ControlHost& host) {
  stored.width = host.Width();
  stored.height = host.Height();
  // A fresh bag, so no key of the section's earlier bag survives the store.
  PropertyBag bag;
  bag.Write("_extentx", TwipsToHimetric(stored.width));
  bag.Write("_extenty", TwipsToHimetric(stored.height));
  button.WriteProperties(bag);
  stored.bag = std::move(bag);
}

bool CanRun(const StoredControl& stored) {
  // Whole pixels, a part pixel counting as one.
  auto pixels = [](int32_t twips) { return (int64_t{twips} + 14) / 15; };
  return stored.width >= 0 && stored.height >= 0 &&
         FitsPixelBudget(pixels(stored.width), pixels(stored.height));
}

}  // namespace qm::designer
