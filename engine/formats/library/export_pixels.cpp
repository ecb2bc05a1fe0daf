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

constexpr const char* LOC_COLLECT = "collectRgba( )";

BBOX unionOf(const BBOX& a, const BBOX& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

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
    if (!statusFailed()) *area = intersectionOf(box, unionOf(own_box, items));
}

void collectRgba(PIX_STORE* store, const BBOX& area, image_io::Image* out) {
    ENGINE_ROUTINE;
    const Otype type = store->pixelType();
    const std::int32_t b = bytesOf(type);
    if (b == 0 || area.isEmpty()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COLLECT);
        return;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(area.viewWidth());
    const std::uint32_t height = static_cast<std::uint32_t>(area.viewHeight());
    image_io::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(std::size_t{width} * height * 4, 0);
    store->open(FALSE);
    if (statusFailed()) return;
    char* band = nullptr;
    for (std::int32_t row = area.top; row <= area.bottom && !statusFailed();) {
        std::int32_t last_row = row;
        store->getOneBandPixels(&band, type, area.left, area.right, row, last_row);
        if (statusFailed()) break;
        const std::int32_t end = std::min(last_row, area.bottom);
        for (std::int32_t y = row; y <= end; ++y) {
            const std::uint8_t* from =
                reinterpret_cast<const std::uint8_t*>(band) + std::size_t(y - row) * width * std::size_t(b);
            std::uint8_t* to = image.row(static_cast<std::uint32_t>(y - area.top));
            if (type == RGBA8) {
                for (std::uint32_t x = 0; x < width; ++x, from += 4, to += 4) {
                    to[0] = from[1];
                    to[1] = from[2];
                    to[2] = from[3];
                    to[3] = from[0];
                }
            } else if (type == GRAYA8) {
                for (std::uint32_t x = 0; x < width; ++x, from += 2, to += 4) {
                    to[0] = to[1] = to[2] = from[1];
                    to[3] = from[0];
                }
            } else {
                for (std::uint32_t x = 0; x < width; ++x, from += 5, to += 4) {
                    const unsigned white = 255u - from[4];
                    to[0] = static_cast<std::uint8_t>(((255u - from[1]) * white + 127) / 255);
                    to[1] = static_cast<std::uint8_t>(((255u - from[2]) * white + 127) / 255);
                    to[2] = static_cast<std::uint8_t>(((255u - from[3]) * white + 127) / 255);
                    to[3] = from[0];
                }
            }
        }
        row = last_row + 1;
    }
    delete[] band;
    // The store closes also after a failure, on a fresh level.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(FALSE);
    if (!failed && !statusFailed()) *out = std::move(image);
}
