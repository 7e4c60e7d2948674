// The designer's dealings with a form's stored data that need no window: what it stores for a
// ctlButton it hosts, and which stored controls it can run.
#pragma once
#include <cstdint>

#include "button/ctl_button.h"
#include "button/form_data.h"
#include "platform/control_host.h"

namespace qm::designer {

// A size in twips as the host's extent keys hold it: HIMETRIC, to the nearest unit.
int32_t TwipsToHimetric(int32_t twips);

// Stores a hosted button back into its section of the form: its size as the host holds it
// now, the host's own keys "_extentx" and "_extenty", then the control's properties.
void StoreHostedButton(StoredControl& stored, ctlButton& button, ControlHost& host);

// Whether the designer can run a stored control: its drawing surface (twips over 15 per pixel)
// must fit the pixel budget. One that does not stays in the form as it was stored.
bool CanRun(const StoredControl& stored);

}  // namespace qm::designer
