// SHRINK_OP: the selection-contract operation of the Expand/Contract dialog.
// A SIZE_OP (the same walk over the selected region or the selected lenses'
// regions, the same pixel count set through setAmount) whose resize step
// shrinks each mask by the count (PIX_MAP::shrinkBy: erosions by a plus
// cross) and condenses it. Counts outside 0 to 5000 are refused by the mask
// (-8612, -8613) before anything changes.
#pragma once

#include "engine/model/ops/size_op.h"

class SHRINK_OP : public SIZE_OP {
public:
    void __perform(PIX_MAP* pix_map_ptr) override;
};
