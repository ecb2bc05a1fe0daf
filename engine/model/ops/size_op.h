// The size operations: grow or shrink the selected regions by a number of
// pixels. SIZE_OP turns each region's shape into a pixel mask and leaves the
// growing or shrinking to its subclass (__perform); EXPAND_OP expands the
// mask and condenses it. The Expand/Contract dialog builds one on the stack,
// sets the amount and performs it through the current controller.
//
// What is resized, by the picture's selection mode: 1 the selection's region;
// 2 to 4 the region of every selected lens, then of every member of every
// selected group (list order); 0 and 5 nothing. When any of those regions is
// a text region the user is asked message 3001 once (Cancel ends the op, no
// error); accepted, each text region becomes plain shape before it is sized.
// A vertex shape becomes a pixel mask (an amount of 0 still converts): the
// mask takes the shape's place in the region and on the rubber-band layer,
// the lens is told, and the old shape is deleted. For lenses the area before
// and after is redrawn in one update. The region layer is flushed in every
// mode. A failure stops the walk; regions already sized stay sized.
//
// Transient (class id 0, the base layout); modifies the picture, so the
// controller checkpoints it first and a browse-only window refuses it; not
// recordable, kind 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GROUP;
class PIX_MAP;

class SIZE_OP : public BRED_OP {
public:
    SIZE_OP();
    ~SIZE_OP() override = default;
    Boolean modifiesPicture() override { return TRUE; }
    void setAmount(std::int32_t pixels) noexcept { amount_ = pixels; }
    std::int32_t viewAmount() const noexcept { return amount_; }
    void performOn(BRED* bred) override;
    // Grows or shrinks the mask: -3 here.
    virtual void __perform(PIX_MAP* pix_map_ptr);

protected:
    std::int32_t amount_ = 0;

private:
    // The lenses to size: the selected lenses, then the members of the
    // selected groups.
    std::vector<LENS*> selectedLenses();
    void _sizeRegion(REGION* region, LENS* lens);
    void _collectBoxes(const std::vector<LENS*>& lenses, BBOX& a, BBOX& b);

    SELECTION* selection_ = nullptr;  // borrowed while performing
};

class EXPAND_OP : public SIZE_OP {
public:
    void __perform(PIX_MAP* pix_map_ptr) override;
};
