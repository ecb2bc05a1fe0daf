// VL_UTILITIES: length units, float boxes and window rectangles, file kinds,
// modifier keys and picture size estimates.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/foundation/core/file_kinds.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/key_state.h"

namespace {

// The factors of the conversion table (inches are the pivot).
constexpr float CM_PER_INCH = 2.54f;
constexpr float MM_PER_INCH = 25.4f;
constexpr float INCH_PER_CM = 0.39370078f;
constexpr float INCH_PER_MM = 0.03937008f;
// One twelfth. The two factors below are the inch factors divided by twelve, which saves a step on
// the way to picas.
constexpr float PICA_PER_POINT = 0.083333336f;
constexpr float PICA_INCH_PER_CM = 0.0328084f;
constexpr float PICA_INCH_PER_MM = 0.0032808399f;

// Truncation toward zero, held inside the 32-bit range (NaN: 0).
std::int32_t truncateToInt(double value) noexcept {
    // A NaN would fail both range tests below and reach the cast, whose result is undefined for
    // it. The range tests come before the cast for the same reason.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

float VL_UTILITIES::convertUnits(std::int16_t from_unit, std::int16_t to_unit, float resolution, float value) noexcept {
    // An unknown from_unit ends here, so the outer default below can only mean picas. to_unit is
    // not tested: the inner defaults return the value as it is.
    if (resolution < 1.0f || from_unit < 0 || from_unit > UNIT_PICAS) return 0.0f;
    const float x = value;
    const float r = resolution;
    switch (from_unit) {
    case UNIT_PIXELS:
    case UNIT_POINTS:
        switch (to_unit) {
        case UNIT_INCHES: return x / r;
        case UNIT_CM: return x / r * CM_PER_INCH;
        case UNIT_MM: return x / r * MM_PER_INCH;
        // The resolution plays no part between pixels, points and picas: 300 pixels are 25 picas
        // at any resolution of 1 or more.
        case UNIT_PICAS: return x * PICA_PER_POINT;
        default: return x;
        }
    case UNIT_INCHES:
        switch (to_unit) {
        case UNIT_PIXELS:
        case UNIT_POINTS: return x * r;
        case UNIT_CM: return x * CM_PER_INCH;
        case UNIT_MM: return x * MM_PER_INCH;
        // The resolution is needed here because picas are counted in device units: 1 inch at 72
        // units per inch is 72 / 12 = 6 picas.
        case UNIT_PICAS: return x * r * PICA_PER_POINT;
        default: return x;
        }
    case UNIT_CM:
        switch (to_unit) {
        case UNIT_PIXELS:
        case UNIT_POINTS: return x * r * INCH_PER_CM;
        case UNIT_INCHES: return x * INCH_PER_CM;
        case UNIT_MM: return x * 10.0f;
        case UNIT_PICAS: return x * r * PICA_INCH_PER_CM;
        default: return x;
        }
    case UNIT_MM:
        switch (to_unit) {
        case UNIT_PIXELS:
        case UNIT_POINTS: return x * r * INCH_PER_MM;
        case UNIT_INCHES: return x * INCH_PER_MM;
        case UNIT_CM: return x * 0.1f;
        case UNIT_PICAS: return x * r * PICA_INCH_PER_MM;
        default: return x;
        }
    default:  // picas
        switch (to_unit) {
        case UNIT_PIXELS:
        case UNIT_POINTS: return x * 12.0f;
        // The way back from the inch case: 6 picas at 72 units per inch are 72 / 72 = 1 inch.
        case UNIT_INCHES: return 12.0f * x / r;
        case UNIT_CM: return 12.0f * x / r * CM_PER_INCH;
        case UNIT_MM: return 12.0f * x / r * MM_PER_INCH;
        default: return x;
        }
    }
}

void VL_UTILITIES::convertToAllUnits(float resolution, float value1, float value2, float* out1, float* out2,
                                     std::int32_t count) noexcept {
    // Both arrays must have room for six floats, as the loop fills them by unit code.
    if (count != 6 || !out1 || !out2) return;
    for (std::int16_t unit = 0; unit < 6; ++unit) {
        // With a resolution below 1 convertUnits answers 0 even for pixels to pixels, so all six
        // entries become 0.
        out1[unit] = convertUnits(UNIT_PIXELS, unit, resolution, value1);
        out2[unit] = convertUnits(UNIT_PIXELS, unit, resolution, value2);
    }
}

Boolean VL_UTILITIES::clampFloat(float minimum, float maximum, float* value) noexcept {
    if (!value) return FALSE;
    // A NaN fails both comparisons, so it stays in place and the answer is FALSE.
    if (*value < minimum) {
        *value = minimum;
        return TRUE;
    }
    if (*value > maximum) {
        *value = maximum;
        return TRUE;
    }
    return FALSE;
}

void VL_UTILITIES::floatBBoxToRect(const FLOAT_BBOX& box, WINDOW_RECT* rect) noexcept {
    if (!rect) return;
    rect->left = truncateToInt(box.left);
    rect->top = truncateToInt(box.top);
    // Starts from the truncated left, so the rectangle keeps the box's width and not its right
    // edge: left 1.7 and width 2.5 give 1 and trunc(1 + 2.5) = 3. The sum is made in double so
    // that large coordinates do not lose their units.
    rect->right = truncateToInt(static_cast<double>(rect->left) + box.width());
    rect->bottom = truncateToInt(static_cast<double>(rect->top) + box.height());
}

void VL_UTILITIES::rectToFloatBBox(const WINDOW_RECT& rect, FLOAT_BBOX* box) noexcept {
    if (!box) return;
    box->top = static_cast<float>(rect.top);
    box->left = static_cast<float>(rect.left);
    // Widened to 64 bits first, because subtracting 1 from the lowest 32-bit value would overflow.
    // A right of 100 gives 99.
    box->right = static_cast<float>(static_cast<std::int64_t>(rect.right) - 1);
    box->bottom = static_cast<float>(static_cast<std::int64_t>(rect.bottom) - 1);
}

std::int16_t VL_UTILITIES::fileTypeFromExtension(const char* name) noexcept { return fileKindFromName(name); }

Boolean VL_UTILITIES::isControlDown() noexcept { return platform::keyState().isControlDown() ? TRUE : FALSE; }
Boolean VL_UTILITIES::isShiftDown() noexcept { return platform::keyState().isShiftDown() ? TRUE : FALSE; }
Boolean VL_UTILITIES::isAltDown() noexcept { return platform::keyState().isAltDown() ? TRUE : FALSE; }

float VL_UTILITIES::estimatePictureSizeKB(std::int32_t width, std::int32_t height, std::int16_t pixel_type,
                                          Boolean doubled) noexcept {
    const std::int64_t w = std::max<std::int32_t>(width, 0);
    const std::int64_t h = std::max<std::int32_t>(height, 0);
    // Taken from the table itself, so the bound follows when pixel types are added.
    constexpr std::int32_t TYPES = static_cast<std::int32_t>(std::size(pixBytesPerPixel));
    const std::int64_t b = pixel_type >= 0 && pixel_type < TYPES ? pixBytesPerPixel[pixel_type] : 0;
    // A thumbnail of at most 128 pixels a side (an empty picture counts one
    // step, not a division by zero).
    const std::int64_t k = std::max<std::int64_t>((std::max(w, h) + 127) / 128, 1);
    // Both divisions round up, so a side of at least 1 never shrinks to 0. For 1000 x 500, k =
    // 1127 / 128 = 8, tw = 1007 / 8 = 125 and th = 507 / 8 = 63.
    const std::int64_t tw = (k + w - 1) / k;
    const std::int64_t th = (k + h - 1) / k;
    // Computed in double, since the product of two large sides and the pixel bytes could pass the
    // 64-bit range.
    double data = static_cast<double>(w) * static_cast<double>(h) * static_cast<double>(b - 1) + 1024.0;
    if (doubled) data *= 2.0;
    // The thumbnails are added after the doubling and so count once. For 1000 x 500 at b = 4, not
    // doubled: (1501024 + 63000) / 1024 + 180 = about 1707.
    return static_cast<float>((data + 2.0 * static_cast<double>(tw * th * b)) / 1024.0 + 180.0);
}
