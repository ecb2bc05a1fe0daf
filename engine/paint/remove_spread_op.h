// REMOVE_SPREAD_OP (transient, no class id): takes the opacity spread off
// what is selected, the counterpart of OPACITY_SPREAD_OP. With a selected
// region (selection mode 1) that region loses its spread and the region
// layer redraws it; with selected lenses, groups or both (modes 2 to 4)
// every selected lens's region and every member of every selected group
// loses it, the lenses are invalidated and the picture redraws the union of
// their areas before and after. Other modes do nothing. Never stored, never
// recorded (undo goes through the picture's checkpoints). A region without a
// spread is left as it is.
//
// Failures: the called operations' own; the regions done before a failure
// stay done.
#pragma once

#include "engine/model/ops/bred_op.h"

class REMOVE_SPREAD_OP : public BRED_OP {
public:
    REMOVE_SPREAD_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};
