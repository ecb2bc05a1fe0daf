#include "engine/pixels/store/foreign_raster_file.h"

#include "engine/pixels/color/pix_types.h"

Otype foreignTargetType(std::int32_t colour_kind) noexcept {
    if (colour_kind >= FOREIGN_KIND_CMYK_FIRST && colour_kind <= FOREIGN_KIND_CMYK_LAST) return CMYKA8;
    if (colour_kind >= FOREIGN_KIND_GREY_FIRST && colour_kind <= FOREIGN_KIND_GREY_LAST) return GRAYA8;
    return RGBA8;
}
