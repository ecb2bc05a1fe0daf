// The pixels an export writes: the area of a store (whole, or cut to the
// current picture's selection) collected as RGBA rows for the image layer.
//
// The area (exportArea): the store's box. When whole is FALSE and the
// picture of the current edit window has a selection in any mode but 0, the
// store's box intersected with the union of the selection's own box (its
// coordinates truncated to whole pixels) and the box of the selected items;
// an empty items' box leaves the own box alone, an empty own box adds
// nothing. The area may come out empty.
//
// Reading (STORE_ROWS): the area's rows for the image layer's writers, one
// band (the rest of a tile row) at a time, so a writer never holds the
// whole area. ARGB stores hand their bands as read (alpha, red, green,
// blue); alpha-plus-grey stores give the grey three times and alpha-plus-CMYK
// stores are converted to RGB (R = (255 - C)(255 - K) / 255 ...), as RGBA.
// Other types, and an empty area, are -3. The store is opened for the
// reading and closed when the rows end, also after a failure.
//
// Collecting (collectRgba): the same pixels as one RGBA image (red, green,
// blue and the alpha byte), for writers that need the whole area at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "platform/image_io/image_io.h"

class PIX_STORE;

void exportArea(PIX_STORE* store, Boolean whole, BBOX* area);
void collectRgba(PIX_STORE* store, const BBOX& area, image_io::Image* out);

class STORE_ROWS final : public image_io::RowSource {
public:
    // Opens the store; a failure stays on the status stack, viewOk() is
    // FALSE and no rows are handed over.
    STORE_ROWS(PIX_STORE* store, const BBOX& area);
    // Closes the store (on a fresh level after a failure, which stays).
    ~STORE_ROWS() override;

    Boolean viewOk() const noexcept { return opened_ ? TRUE : FALSE; }
    // The next band; false after the last row or on a failure of the store
    // (reported on the status stack).
    bool nextRows(const std::uint8_t** rows, std::uint32_t* count) override;

private:
    PIX_STORE* store_;
    BBOX area_;
    Otype type_;
    bool opened_ = false;
    std::int32_t next_row_;
    char* band_ = nullptr;
    std::vector<std::uint8_t> rgba_;
};
