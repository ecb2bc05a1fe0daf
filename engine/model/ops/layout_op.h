// LAYOUT_OP (kind 101): places and sizes the area of the picture into which
// a library's effects will be applied. A library (an animation file or a
// lens file) was made on a picture of some size; the op shows a box of that
// size (shrunk to fit when larger than the picture) centred on the picture,
// as a rubber-band rectangle with both diagonals, with eight handles drawn
// by the image view (HandleBoxView). The user moves the box by dragging
// inside it or by the arrow keys, and resizes it by its handles, Shift at the
// press keeping the library's proportions and Shift with Control growing
// about the centre. The op answers the scale and offset that map the
// library's area onto the box. It never changes the picture: its complete
// step is empty and nothing is recorded. Transient: TRANSFORM_OP's layout
// (315, 60, 8) and no duplicate of its own (BRED_OP's -3).
//
// The picture is the one the layout is set up on (beginLayout,
// viewScaleOffset), kept as the op's picture; the canvas is that of the
// session's current controller when it shows that picture (its zoom level
// scales the handle box and the handles' hit squares). Coordinates are
// picture pixels as floats. The view's handle box is the box in view pixels:
// with the zoom level n, s = n + 1 (n >= 0) or 1 / (1 - n) (n < 0); left and
// right are the box's times s truncated, top and bottom the same plus 1.
//
// Set-up (_setupLayout) with the library box L and the picture box P (right
// and bottom raised by 0.9999999): answers TRUE when L does not lie inside P;
// library width and height := L's, truncated (0 for an empty L), origin :=
// L's top-left; the box is the library size, or when larger than P the
// largest of its proportions that fits (the relatively wider library takes
// P's width), centred on P with integer halves.
//
// Hit codes (noteMouseMove): 251 top-left, 252 top-middle, 250 top-right,
// 235 right-middle, 237 bottom-right, 239 bottom-middle, 238 bottom-left,
// 236 left-middle (half-open squares of 7 view pixels round the handles,
// first hit in that order), 216 inside the box, 0 elsewhere; -1 after
// construction.
//
// Events: a press is taken when the hit code is not 0 or the pointer is in
// the box (else nothing happens and no completion flag is written); a drag
// moves the box (216) or resizes it about the anchor (the opposite handle,
// or the centre with Shift and Control); a release shows the handles and
// completes; an arrow key moves the box by 1, 2, 4 or 8 pixels as its
// repeat count passes 20, 30 and 40, and completes.
//
// Failures: -28960 "The library area has no width or height" where a
// proportional drag or computeScaleOffset would divide by a library width or
// height of 0 (nothing changes); -3 at "LAYOUT_OP::viewScaleOffset() const"
// when the session has no library service; the library service's failures
// stay on the status stack. Every routine
// returns at once while a failure is pending.
#pragma once

#include <cstdint>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/model/ops/transform_op.h"

class Q418_CANVAS;

inline constexpr Status_Code LAYOUT_OP_EMPTY_LIBRARY = -28960;
inline constexpr const char* MSG_LAYOUT_OP_EMPTY_LIBRARY = "The library area has no width or height";

// The hit codes (also the cursors' resource numbers; 249 where the code is
// 0).
inline constexpr std::int32_t LAYOUT_HIT_NONE = 0;
inline constexpr std::int32_t LAYOUT_HIT_TOP_LEFT = 251;
inline constexpr std::int32_t LAYOUT_HIT_TOP = 252;
inline constexpr std::int32_t LAYOUT_HIT_TOP_RIGHT = 250;
inline constexpr std::int32_t LAYOUT_HIT_RIGHT = 235;
inline constexpr std::int32_t LAYOUT_HIT_BOTTOM_RIGHT = 237;
inline constexpr std::int32_t LAYOUT_HIT_BOTTOM = 239;
inline constexpr std::int32_t LAYOUT_HIT_BOTTOM_LEFT = 238;
inline constexpr std::int32_t LAYOUT_HIT_LEFT = 236;
inline constexpr std::int32_t LAYOUT_HIT_INSIDE = 216;
inline constexpr std::int32_t LAYOUT_CURSOR_ELSEWHERE = 249;

class LAYOUT_OP : public TRANSFORM_OP {
public:
    LAYOUT_OP();
    // With the move tool (or the select tool while the session's move op
    // moves masks) current and a selection with a box, the view's handles
    // go back round the selection.
    ~LAYOUT_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_LAYOUT; }
    // The layout never changes the picture, so the controller takes no
    // undo checkpoint for its gestures (one would undo nothing).
    Boolean modifiesPicture() override { return FALSE; }

    // _setupLayout on the picture with the library box, then showLayout.
    void beginLayout(PICTURE* picture, const FLOAT_BBOX* library_box);
    // Shows (when hidden) or hides (when shown) the box, its diagonals and
    // the handles on the op's picture.
    void showLayout(Boolean show);
    // sx := box width / library width, offset.x := box left - sx x library
    // left (y alike): a library point (x, y) lands at offset + s (x, y).
    void computeScaleOffset(float* sx, float* sy, FLOAT_POINT* offset);
    // Scale 1 and an empty library box, then by kind: 1 (animation file)
    // the library box (0, 0, width, height) of its picture size, set up on
    // the picture, and its scale and offset; 0 (lens file) its stored box
    // with right and bottom raised by 0.9999999, set up, and only when it
    // does not lie inside the picture its scale and offset (else *offset is
    // left as the caller set it); other kinds nothing. The op's box changes.
    void viewScaleOffset(PICTURE* picture, const char* path, std::int16_t kind, float* sx, float* sy,
                         FLOAT_POINT* offset, FLOAT_BBOX* library_box);
    // The hit code for the pointer (the image view calls it on every move).
    void noteMouseMove(const Q418_EVENT* event);
    // The handle box set again (while the view draws) and the handles shown.
    void redrawHandles();

    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    // The layout changes nothing.
    void _noteTransformComplete() override {}

    // See the top of the file; TRUE when the library box does not lie
    // inside the picture. Nothing without a picture (FALSE).
    Boolean _setupLayout(PICTURE* picture, const FLOAT_BBOX* library_box);
    // The box's corners and diagonals, redrawn on the rubber-band layer.
    void _setLayoutBox(const FLOAT_POINT& ul, const FLOAT_POINT& lr);

    // ----- State, for the dialogs and the view
    void viewBoxCorners(FLOAT_POINT& ul, FLOAT_POINT& lr);
    std::int32_t viewLibraryWidth() const noexcept { return library_width_; }
    std::int32_t viewLibraryHeight() const noexcept { return library_height_; }
    FLOAT_POINT viewLibraryOrigin() const noexcept { return library_origin_; }
    FLOAT_POINT viewAnchor() const noexcept { return anchor_; }
    std::int32_t viewHitCode() const noexcept { return hit_code_; }
    Boolean isShown() const noexcept { return shown_; }
    Boolean isKeepProportions() const noexcept { return keep_proportions_; }
    Boolean isAboutCentre() const noexcept { return about_centre_; }
    RECTANGLE* viewBoxShape() noexcept { return &box_; }
    STRAIGHT_LINE* viewDiagonal(int which) noexcept { return which == 1 ? &diagonal1_ : &diagonal2_; }

private:
    // The view's handle box for a picture box (zoom of the canvas).
    BBOX viewPixels(const FLOAT_POINT& ul, const FLOAT_POINT& lr) const noexcept;
    void setHandleBox(Boolean draw);
    void showHandles();
    void hideHandles();
    float zoomFactor() const noexcept;
    std::int32_t zoomLevel() const noexcept;
    // Moves the three shapes.
    void moveShapes(const FLOAT_POINT& delta);
    // The resize step of a drag: dx and dy by the handle and the flags;
    // FALSE (reported) for a proportional step over an empty library.
    bool resizeDeltas(std::int32_t* dx, std::int32_t* dy);

    std::int32_t library_width_ = 0;
    std::int32_t library_height_ = 0;
    FLOAT_POINT library_origin_;
    FLOAT_POINT anchor_;
    std::int32_t hit_code_ = -1;
    RECTANGLE box_;
    STRAIGHT_LINE diagonal1_;
    STRAIGHT_LINE diagonal2_;
    Boolean shown_ = FALSE;
    Boolean keep_proportions_ = FALSE;
    Boolean about_centre_ = FALSE;
    Q418_CANVAS* canvas_ = nullptr;  // borrowed
};
