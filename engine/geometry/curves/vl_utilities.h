// VL_UTILITIES: a class without data whose operations serve the user
// interface and several engine classes: the tone curves and the closed shape
// (vl_utilities.cpp), kept with the curves whose pieces and loops they are
// built from; length units, float boxes and window rectangles, the kind of a
// file name, the modifier keys and picture size estimates
// (vl_utilities_units.cpp); the box of the current selection and the "Image
// Clip" doublings (engine/model/session/vl_utilities_selection.cpp and
// vl_utilities_repeat.cpp, beside the session, picture and scratch stores
// they use). The operations that need a window (the lens file
// dialog, a brush's image on a button) are the shell's.
//
// Measuring units (16-bit codes): 0 device units (pixels), 1 inches, 2
// centimetres, 3 millimetres, 4 points (counted like device units), 5 picas
// (twelve points). Inches are the pivot between them.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/geometry/curves/tone_curve.h"

class PIX_STORE;

// A window rectangle: right and bottom exclusive.
struct WINDOW_RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const WINDOW_RECT& other) const noexcept = default;
};

class VL_UTILITIES {
public:
    // The 256-step curve: the points scaled by 255 and truncated, (0, first y)
    // in front when the first x is above 0, then the points themselves (mode
    // 0, or two points) or the smooth curve through them sampled at every
    // whole x, then (255, last y) when the last x is below 255; everything
    // divided by 255. A point count outside 2..16 reports -38002, x not
    // rising strictly -38003; nothing is written then.
    static void handleToneCurve(ToneCastChannelSpec& src_chan, ToneCastCurve& curve);

    // The curve of up to 1024 steps: units 0..R with R 255, 500, 750 or 1023
    // as the wanted count (array.count on entry) is at most 256, 500, 750 or
    // more; the points scaled by R (not truncated), (0, first y) in front when
    // the first x is above 0, then the points or the smooth curve; nothing is
    // appended at the end; everything divided by R. At most 1024 points. The
    // same failures as handleToneCurve.
    static void handleAllCurve(ToneCastChannelSpec& src_chan, RenderedCurveArr& array);

    // Appends the smooth curve through the points (curve units) to the output
    // from its count on: the first point, then for each segment the points at
    // the whole x strictly between its ends where the segment has a single y,
    // then the segment's end point. The segment from P(i) to P(i+1) is the
    // cubic Bezier curve with handles P(i) + (P(i+1) - P(i-1)) / 6 and
    // P(i+1) - (P(i+2) - P(i)) / 6 (the end points doubled at the ends).
    // 256-step form: y of the samples truncated; at most 256 points, and 255
    // while the last x is below 255, leaving room for the final point.
    // 1024-step form: at most 1024 points, the last control point always
    // among them. A point count outside 2..16 reports -38002.
    static void createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurve& curve);
    static void createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurveArr& curve);

    // Eight points around the centre (0.5, 0.5) (the first eight of the
    // record, whatever its count) become a smooth closed curve, sampled on the
    // ray of every whole degree d from the centre into entry 359 - d: on the
    // rays of the points (point 0 at 0 degrees, then points 7, 6, ..., 1 every
    // 45 degrees) the point itself, otherwise the crossing of the ray with the
    // curve farthest from the centre (the previous degree's point when there
    // is none). The last entry is then made equal to the first. Memory
    // exhaustion reports 1.
    static void createACloseShape(const ToneCastChannelSpec& shape, CloseShapeOutline& outline);

    // ----- Units, boxes, file kinds, keys, sizes (vl_utilities_units.cpp)

    enum : std::int16_t { UNIT_PIXELS = 0, UNIT_INCHES, UNIT_CM, UNIT_MM, UNIT_POINTS, UNIT_PICAS };

    // value (in from_unit) in to_unit at resolution device units per inch.
    // 0 when the resolution is below 1 or from_unit is not a unit; a to_unit
    // that is not a unit (or the same unit) gives the value unchanged.
    static float convertUnits(std::int16_t from_unit, std::int16_t to_unit, float resolution, float value) noexcept;
    // count 6: entry u of out1 and out2 := value1 and value2 converted from
    // device units to unit u, u = 0..5. Any other count changes nothing.
    static void convertToAllUnits(float resolution, float value1, float value2, float* out1, float* out2,
                                  std::int32_t count) noexcept;
    // Moves *value into [minimum, maximum]; TRUE when it changed it.
    static Boolean clampFloat(float minimum, float maximum, float* value) noexcept;
    // left, top := the box's left and top truncated toward zero; right :=
    // left + the box's width and bottom := top + its height, truncated (an
    // empty box has width and height 0). Coordinates beyond the 32-bit range
    // are held at its ends.
    static void floatBBoxToRect(const FLOAT_BBOX& box, WINDOW_RECT* rect) noexcept;
    // top, left := the rectangle's; right, bottom := its right - 1 and
    // bottom - 1 (a rectangle w wide gives a box w - 1 wide).
    static void rectToFloatBBox(const WINDOW_RECT& rect, FLOAT_BBOX* box) noexcept;
    // The kind of a file name by its extension (file_kinds.h: 0 unknown,
    // 14 ".JPG", 25 "MPEG", 26 "QT"...).
    static std::int16_t fileTypeFromExtension(const char* name) noexcept;
    // The modifier keys as the installed key state (platform/key_state.h)
    // tells.
    static Boolean isControlDown() noexcept;
    static Boolean isShiftDown() noexcept;
    static Boolean isAltDown() noexcept;
    // Whether the key of a virtual-key code is held, and whether either of two
    // is (vl_utilities_keys.cpp).
    static Boolean isKeyDown(std::int32_t virtual_key) noexcept;
    static Boolean isEitherKeyDown(std::int32_t first_key, std::int32_t second_key) noexcept;
    // An estimate of a picture's size in kilobytes: its pixels at the pixel
    // type's bytes less one (twice when doubled), 1024 bytes of header and
    // two thumbnails of at most 128 pixels a side, plus 180:
    //   (w h (b - 1) + 1024 [x2] + 2 tw th b) / 1024 + 180,
    // k = (max(w, h) + 127) / 128 (at least 1), tw = (k + w - 1) / k,
    // th = (k + h - 1) / k. Negative sizes count as 0; an unknown pixel type
    // has 0 bytes.
    static float estimatePictureSizeKB(std::int32_t width, std::int32_t height, std::int16_t pixel_type,
                                       Boolean doubled) noexcept;

    // ----- The current selection's box (engine/model/session/vl_utilities_selection.cpp)

    // The box of the session's current picture's selection: empty without a
    // current picture or selection; mode 1 the region's shape box; modes 2
    // to 4 the union, in list order, of the selected lenses' boxes and those
    // of every member lens of the selected groups (lens_boxes TRUE: each
    // lens's own box, else its shape's box); any other mode the picture's
    // box with 0.9999999 added to its right and bottom.
    static void viewSelectionFloatBBox(FLOAT_BBOX* out, Boolean lens_boxes);
    // The same truncated toward zero; empty after a failure (which stays on
    // the status stack).
    static void viewSelectionBBox(BBOX* out, Boolean lens_boxes);

    // ----- "Image Clip" (engine/model/session/vl_utilities_repeat.cpp)

    // A new simple scratch store (the caller owns it) of the source's type
    // and resolution holding the source (its box B, w x h) and its mirror
    // image copied at full opacity: horizontally 2w x h, the mirror (left to
    // right) on the right; vertically w x 2h, the mirror (top to bottom)
    // below; 2x2 the vertical doubling doubled horizontally, 2w x 2h. The
    // progress display "Image Clip" (kind 1) shows the steps. After a
    // failure the answer is null, the failure stays on the status stack for
    // the caller to show, and the display and every store made are gone.
    static PIX_STORE* repeatImageHorizontally(PIX_STORE* source);
    static PIX_STORE* repeatImageVertically(PIX_STORE* source);
    static PIX_STORE* repeatImage2x2(PIX_STORE* source);
};
