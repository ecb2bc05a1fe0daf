// The area an export writes and its pixels as RGBA rows.
#include "engine/formats/library/export_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"

namespace {

// Fixes the box of a store that an export covers and hands over its pixels band by band.
// exportArea() finds the box; STORE_ROWS keeps the store open for its own lifetime and moves
// next_row_ down with each nextRows() call; collectRgba() runs such a reader to its end to fill
// one image. Failures travel on the status stack, so viewOk() is tested before the first band and
// the status after the last. Boxes are inclusive: top 0 and bottom 9 make ten rows.
constexpr const char* LOC_COLLECT = "collectRgba( )";

BBOX unionOf(const BBOX& a, const BBOX& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

// Boxes that do not meet come out with crossed edges, so the result has to be tested with
// isEmpty(): bottom 9 against top 20 gives top 20 and bottom 9.
BBOX intersectionOf(const BBOX& a, const BBOX& b) {
    return BBOX(std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
}

std::int32_t bytesOf(Otype type) {
    switch (type) {
    case RGBA8: return 4;
    case GRAYA8: return 2;
    case CMYKA8: return 5;
    default: return 0;
    }
}

}  // namespace

void exportArea(PIX_STORE* store, Boolean whole, BBOX* area) {
    BBOX box;
    store->viewBBox(&box);
    *area = box;
    if (whole || !theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == 0) return;
    ENGINE_ROUTINE;
    const FLOAT_BBOX& own = selection->viewBox();
    const BBOX own_box(static_cast<std::int32_t>(own.top), static_cast<std::int32_t>(own.left),
                       static_cast<std::int32_t>(own.right), static_cast<std::int32_t>(own.bottom));
    BBOX items;
    selection->viewBBox(&items);
    // With a store box of 0 to 99 both ways, an own box of 10 to 49 and items from 40 to 120, the
    // union is 10 to 120 and the area 10 to 99. If the items' box can't be had, the area stays the
    // whole store box.
    if (!statusFailed()) *area = intersectionOf(box, unionOf(own_box, items));
}

STORE_ROWS::STORE_ROWS(PIX_STORE* store, const BBOX& area)
    : image_io::RowSource(area.isEmpty() ? 0 : static_cast<std::uint32_t>(area.viewWidth()),
                          area.isEmpty() ? 0 : static_cast<std::uint32_t>(area.viewHeight()),
                          store && store->pixelType() == RGBA8 ? image_io::RowOrder::Argb
                                                                : image_io::RowOrder::Rgba),
      store_(store),
      area_(area),
      type_(store ? store->pixelType() : 0),
      next_row_(area.top) {
    ENGINE_ROUTINE;
    if (!store || bytesOf(type_) == 0 || area.isEmpty()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COLLECT);
        return;
    }
    store->open(FALSE);
    if (statusFailed()) return;
    // Set only after the open has succeeded, because the destructor closes the store on this flag.
    opened_ = true;
    if (type_ != RGBA8) rgba_.resize(std::size_t{width()} * 4);
}

STORE_ROWS::~STORE_ROWS() {
    ENGINE_ROUTINE;
    delete[] band_;
    if (!opened_) return;
    // The store closes also after a failure, on a fresh level.
    if (statusFailed()) openLevel();
    store_->close(FALSE);
}

// The rows handed out lie in band_ or rgba_, which the next call reuses, so a caller has to finish
// with one band before asking for another.
bool STORE_ROWS::nextRows(const std::uint8_t** rows, std::uint32_t* count) {
    ENGINE_ROUTINE;
    if (!opened_ || next_row_ > area_.bottom || statusFailed()) return false;
    std::int32_t last_row = next_row_;
    store_->getOneBandPixels(&band_, type_, area_.left, area_.right, next_row_, last_row);
    if (statusFailed()) return false;
    // The band's end is cut to the area: with next_row_ 100, last_row 127 and a bottom of 119, n
    // is 20 and next_row_ becomes 120, which ends the reading.
    const std::int32_t end = std::min(last_row, area_.bottom);
    const std::uint32_t n = static_cast<std::uint32_t>(end - next_row_ + 1);
    next_row_ = end + 1;
    *count = n;
    const auto* from = reinterpret_cast<const std::uint8_t*>(band_);
    if (type_ == RGBA8) {
        *rows = from;
        return true;
    }
    const std::size_t pixels = std::size_t{width()} * n;
    if (rgba_.size() < pixels * 4) rgba_.resize(pixels * 4);
    std::uint8_t* to = rgba_.data();
    if (type_ == GRAYA8) {
        for (std::size_t i = 0; i < pixels; ++i, from += 2, to += 4) {
            to[0] = to[1] = to[2] = from[1];
            to[3] = from[0];
        }
    } else {
        for (std::size_t i = 0; i < pixels; ++i, from += 5, to += 4) {
            // Each inverted ink is scaled by what black leaves, and the added 127 rounds to the
            // nearest value: C 54 and K 155 give (201 * 100 + 127) / 255 = 79, where plain
            // division would give 78.
            const unsigned white = 255u - from[4];
            to[0] = static_cast<std::uint8_t>(((255u - from[1]) * white + 127) / 255);
            to[1] = static_cast<std::uint8_t>(((255u - from[2]) * white + 127) / 255);
            to[2] = static_cast<std::uint8_t>(((255u - from[3]) * white + 127) / 255);
            to[3] = from[0];
        }
    }
    *rows = rgba_.data();
    return true;
}

void collectRgba(PIX_STORE* store, const BBOX& area, image_io::Image* out) {
    ENGINE_ROUTINE;
    image_io::Image image;
    {
        // This block ends the reader, and so closes the store, before the status test below; out
        // is replaced only after that.
        STORE_ROWS rows(store, area);
        if (!rows.viewOk()) return;
        image.width = rows.width();
        image.height = rows.height();
        image.rgba.resize(std::size_t{image.width} * image.height * 4);
        const bool argb = rows.order() == image_io::RowOrder::Argb;
        std::uint32_t y = 0;
        const std::uint8_t* band = nullptr;
        std::uint32_t count = 0;
        while (y < image.height && rows.nextRows(&band, &count)) {
            const std::size_t bytes = std::size_t{image.width} * count * 4;
            std::uint8_t* to = image.row(y);
            if (!argb) {
                std::memcpy(to, band, bytes);
            } else {
                for (std::size_t i = 0; i < bytes; i += 4) {
                    to[i] = band[i + 1];
                    to[i + 1] = band[i + 2];
                    to[i + 2] = band[i + 3];
                    to[i + 3] = band[i];
                }
            }
            y += count;
        }
    }
    if (!statusFailed()) *out = std::move(image);
}
