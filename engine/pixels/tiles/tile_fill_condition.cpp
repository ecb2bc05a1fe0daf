// The fill-condition preview: what a fill would do under the chosen
// condition and channel choices, over three RGBA8 buffers of the preview box.
#include <algorithm>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/kernels/pix_condition.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/tiles/tile.h"

namespace {
constexpr const char* LOC_FILL_PREVIEW =
    "TILE::compositeFillPreview( u_char*, u_char*, Boolean, Boolean, Boolean, COLOR*, Boolean, Boolean, Boolean, "
    "u_char*, long, long, long, u_int )";
}  // namespace

// Bad input is turned away first, then the flag mixes with a plain answer are copied whole, and
// only the rest go pixel by pixel through the condition and the over kernel. The result needs
// count * 4 bytes. A given second is changed as well: the first byte of each of its pixels becomes
// 255.
void TILE::compositeFillPreview(const std::uint8_t* reference, std::uint8_t* second, Boolean second_h,
                                Boolean second_s, Boolean second_v, COLOR* colour, Boolean colour_h,
                                Boolean colour_s, Boolean colour_v, std::uint8_t* result, std::int32_t,
                                std::int32_t condition, std::int32_t count, std::uint32_t cword) {
    using u8 = std::uint8_t;
    ENGINE_ROUTINE;
    if (count <= 0) return;
    if (!colour || !reference || !result) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_FILL_PREVIEW);
        return;
    }
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    colour->getRGB(&red, &green, &blue);
    if (statusFailed()) return;
    const u8 paint[4] = {255, colorTruncatedByte(red), colorTruncatedByte(green), colorTruncatedByte(blue)};
    const std::size_t bytes = static_cast<std::size_t>(count) * 4;
    int mask = 0;
    if (second) {
        mask = (second_h ? 1 : 0) | (second_s ? 2 : 0) | (second_v ? 4 : 0);
        for (std::size_t i = 0; i < bytes; i += 4) second[i] = 255;
    }
    // Bits 0 to 2 hold the flags of second, bits 3 to 5 those of the colour. Without second the
    // colour's flags fill both halves: colour_h alone gives 8 | 1 = 9, all three give 56 | 7 = 63.
    const int from_colour = (colour_h ? 1 : 0) | (colour_s ? 2 : 0) | (colour_v ? 4 : 0);
    mask |= from_colour << 3;
    if (!second) mask |= from_colour;

    if (mask == 0) {
        std::memmove(result, reference, bytes);
        return;
    }
    if (mask == 56 || mask == 63 || (mask == 7 && !second)) {
        for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(result + i, paint, 4);
        return;
    }
    // Reached only with second given, its three flags set and none of the colour's, so second is
    // the answer as it stands.
    if (mask == 7) {
        std::memmove(result, second, bytes);
        return;
    }
    const PixKernel over = pixOpTable[pixOpIndex(RGBA8, RGBA8, OP_OVER)];
    static const u8 full[4] = {255, 255, 255, 255};
    const u8 c1 = static_cast<u8>(condition), c3 = static_cast<u8>(mask);
    for (std::size_t i = 0; i < bytes; i += 4) {
        const u8* s = second ? second + i : full;
        const u8* c = paint;
        // Both s and c go in by address, so the kernel has to read them after this call, not
        // before.
        conditionArgb8(&s, reference + i, result + i, &c, second ? 0 : 1, c1, 3, c3, cword);
        over(s, result + i, second ? 255 : 0, c);
    }
}
