// LAYOUT_OP: the layout box of a library's area (the protocol is at the top
// of layout_op.h).
#include "engine/model/ops/layout_op.h"

#include <cmath>
#include <cstdlib>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/layout_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

namespace {

constexpr const char* LOC_VIEW_SCALE_OFFSET = "LAYOUT_OP::viewScaleOffset() const";
constexpr const char* LOC_COMPUTE = "LAYOUT_OP::computeScaleOffset( float *sx, float *sy, FLOAT_POINT *offset )";
constexpr const char* LOC_DRAG = "LAYOUT_OP::handleEvent( DRAG_EVENT& )";
// The picture box's right and bottom are raised by this.
constexpr float EDGE = 0.9999999f;
// Handles are this many view pixels wide.
constexpr float HANDLE_SIDE = 7.0f;

// An event carries two key codes, so a modifier counts as held when it sits in either place; Shift
// and Control can thus both be found on one press.
bool held(const Q418_EVENT& e, std::int16_t key) { return e.first_key == key || e.second_key == key; }

// Truncates toward zero, not down: 3.9 gives 3 and -3.9 gives -3. Pixel positions and the signed
// extents of a resize both go through it.
std::int32_t t(float v) { return static_cast<std::int32_t>(v); }

// a x b div c, truncated toward zero (c not 0).
std::int32_t scaled(std::int32_t a, std::int32_t b, std::int32_t c) {
    // The product is formed in 64 bits because two 32-bit lengths can overflow before the division
    // brings the result back into range. With a = 100, b = 450, c = 200 the result is 225; a
    // negative b gives a negative result.
    return static_cast<std::int32_t>(std::int64_t{a} * b / c);
}

bool isCornerHit(std::int32_t code) {
    return code == LAYOUT_HIT_BOTTOM_RIGHT || code == LAYOUT_HIT_BOTTOM_LEFT || code == LAYOUT_HIT_TOP_RIGHT ||
           code == LAYOUT_HIT_TOP_LEFT;
}
bool isSideHit(std::int32_t code) { return code == LAYOUT_HIT_RIGHT || code == LAYOUT_HIT_LEFT; }
bool isEndHit(std::int32_t code) { return code == LAYOUT_HIT_BOTTOM || code == LAYOUT_HIT_TOP; }

// Null without a session, and the session's own answer may be null too, so callers test the result
// before use.
HandleBoxView* handleView() { return theSession ? theSession->viewHandleBoxView() : nullptr; }

}  // namespace

LAYOUT_OP::LAYOUT_OP()
    : TRANSFORM_OP(ImplConstr::detached(TRANSFORM_OP::CLASS_ID, TRANSFORM_OP::BODY_SIZE, TRANSFORM_OP::LINK_SIZE)),
      box_(LONG_POINT(0, 0), LONG_POINT(0, 0),
           ImplConstr::detached(RECTANGLE::CLASS_ID, RECTANGLE::BODY_SIZE, RECTANGLE::LINK_SIZE)) {
    // (-1, -1) marks that no press is under way; the release tests for it and sets it again.
    start_ = FLOAT_POINT(-1.0f, -1.0f);
}

LAYOUT_OP::~LAYOUT_OP() {
    ENGINE_ROUTINE;
    // showLayout returns at once while a failure is pending, which would leave the layer holding
    // pointers to the shapes of this dying object. A new status level is opened first so that the
    // removal still runs.
    if (statusFailed()) openLevel();
    // The shapes never stay registered with a layer after they are gone.
    if (shown_) showLayout(FALSE);
    // Without a session there is neither a tool nor a handle view to give the handles back to.
    if (!theSession) return;
    // Back to the move tool's handles round the selection when it moves
    // masks.
    BRED_OP* tool = theSession->viewCurrentTool();
    const std::int16_t kind = tool ? tool->viewKind() : 0;
    MOVE_OP* move = nullptr;
    // The move op is either the current tool itself or the one the select tool holds. Under other
    // tools move stays null, and the test below then leaves the handles alone.
    if (kind == OP_KIND_MOVE) move = dynamic_cast<MOVE_OP*>(tool);
    else if (kind == OP_KIND_SELECT) theSession->viewMoveOp(&move);
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    HandleBoxView* view = handleView();
    if (!move || move->viewMoveTarget() != MOVE_TARGET_MASKS || !picture || !view || statusFailed()) return;
    BBOX box;
    picture->viewSelection()->viewBBox(&box);
    // With nothing selected there is no box to put handles round, so they stay hidden.
    if (box.isEmpty()) return;
    view->setHandleBox(viewPixels(FLOAT_POINT(float(box.left), float(box.top)),
                                  FLOAT_POINT(float(box.right), float(box.bottom))),
                       FALSE);
    view->showHandles();
}

// ---------------------------------------------------------------------------
// The view's handles

float LAYOUT_OP::zoomFactor() const noexcept { return canvas_ ? canvas_->viewZoomFactor() : 1.0f; }
std::int32_t LAYOUT_OP::zoomLevel() const noexcept { return canvas_ ? canvas_->viewZoomLevel() : 0; }

BBOX LAYOUT_OP::viewPixels(const FLOAT_POINT& ul, const FLOAT_POINT& lr) const noexcept {
    const std::int32_t n = zoomLevel();
    // Level 0 is one to one, level 2 enlarges three times and level -1 halves, since 1 / (1 + 1) =
    // 0.5. The two formulas meet at level 0, where both give 1.
    const float s = n >= 0 ? static_cast<float>(n + 1) : 1.0f / static_cast<float>(1 - n);
    // The order is top, left, right, bottom, with top and bottom one view pixel lower. At level 1
    // an upper left corner of (10, 20) gives left 20 and top 41.
    return BBOX(t(ul.y * s) + 1, t(ul.x * s), t(lr.x * s), t(lr.y * s) + 1);
}

void LAYOUT_OP::setHandleBox(Boolean draw) {
    HandleBoxView* view = handleView();
    if (!view) return;
    FLOAT_POINT ul, lr;
    viewBoxCorners(ul, lr);
    view->setHandleBox(viewPixels(ul, lr), draw);
}

void LAYOUT_OP::showHandles() {
    if (HandleBoxView* view = handleView()) view->showHandles();
}

void LAYOUT_OP::hideHandles() {
    if (HandleBoxView* view = handleView()) view->hideHandles();
}

void LAYOUT_OP::redrawHandles() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The handle box is placed before the handles are shown, so that they appear at the present
    // corners and not at those of an earlier box.
    setHandleBox(TRUE);
    showHandles();
}

// ---------------------------------------------------------------------------
// The box

void LAYOUT_OP::viewBoxCorners(FLOAT_POINT& ul, FLOAT_POINT& lr) { box_.viewCorners(ul, lr); }

void LAYOUT_OP::_setLayoutBox(const FLOAT_POINT& ul, const FLOAT_POINT& lr) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The layer is involved only while the shapes are registered with it; before that the corners
    // are set without any redraw.
    RBAND_REND_LAYER* layer = shown_ ? rbandLayer() : nullptr;
    // The box and its two diagonals change together. The redraw is asked for once with the old
    // corners and once with the new ones, so that both the place left and the place taken are
    // covered.
    GEOM_COMP* shapes[] = {&box_, &diagonal1_, &diagonal2_};
    if (layer)
        for (GEOM_COMP* shape : shapes)
            if (!statusFailed()) layer->redrawShape(shape, TRUE);
    if (!statusFailed()) box_.setCorners(ul, lr);
    if (!statusFailed()) diagonal1_.setEnds(ul, lr);
    if (!statusFailed()) diagonal2_.setEnds(FLOAT_POINT(lr.x, ul.y), FLOAT_POINT(static_cast<float>(t(ul.x)), lr.y));
    if (layer)
        for (GEOM_COMP* shape : shapes)
            if (!statusFailed()) layer->redrawShape(shape, TRUE);
}

// Shifts the box and both diagonals by the same delta, which keeps the size and therefore the
// scale. If one move fails the later ones are skipped.
void LAYOUT_OP::moveShapes(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    box_.moveBy(delta);
    if (!statusFailed()) diagonal1_.moveBy(delta);
    if (!statusFailed()) diagonal2_.moveBy(delta);
}

// Sets the picture, the canvas and the library's measures, then gives the box its default place in
// the middle of the picture. Returns TRUE when the library's area reaches outside the picture. A
// null picture gives FALSE and leaves the box and the library's measures as they were.
Boolean LAYOUT_OP::_setupLayout(PICTURE* picture, const FLOAT_BBOX* lib) {
    ENGINE_ROUTINE;
    if (statusFailed()) return FALSE;
    picture_ = picture;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    // The canvas is taken only when the current window shows this very picture; otherwise it is
    // null and zoomFactor and zoomLevel answer 1 and 0.
    canvas_ = bred && picture && bred->viewPicture() == picture ? bred->viewCanvas() : nullptr;
    hideHandles();
    if (!picture) return FALSE;

    BBOX box;
    picture->viewBBox(&box);
    const FLOAT_BBOX pf(static_cast<float>(box.top), static_cast<float>(box.left),
                        static_cast<float>(box.right) + EDGE, static_cast<float>(box.bottom) + EDGE);
    const Boolean outside =
        lib->left >= pf.left && lib->right <= pf.right && lib->top >= pf.top && lib->bottom <= pf.bottom ? FALSE
                                                                                                          : TRUE;
    // The sizes are whole pixels, and an empty area gives 0 for both; computeScaleOffset and the
    // proportional resize report an error on a zero size instead of dividing by it.
    library_width_ = lib->isEmpty() ? 0 : t(lib->right - lib->left);
    library_height_ = lib->isEmpty() ? 0 : t(lib->bottom - lib->top);
    library_origin_ = FLOAT_POINT(lib->left, lib->top);

    // The library's size, or the largest of its proportions that fits.
    const float pw = pf.width(), ph = pf.height();
    std::int32_t w = library_width_, h = library_height_;
    if (static_cast<float>(library_width_) > pw || static_cast<float>(library_height_) > ph) {
        // Cross-multiplying compares the proportions without a division. In a 400 x 300 picture a
        // 1000 x 500 library gives 500 x 400 = 200000 < 1000 x 300 = 300000, so the width is the
        // limit and the box becomes 400 x 200.
        if (static_cast<double>(library_height_) * pw < static_cast<double>(library_width_) * ph) {
            w = t(pw);
            h = static_cast<std::int32_t>(static_cast<double>(library_height_) * pw / library_width_);
        } else {
            h = t(ph);
            w = static_cast<std::int32_t>(static_cast<double>(library_width_) * ph / library_height_);
        }
    }
    // Centres the box: with a picture from (0, 0) to (400, 300) and a box of 400 x 200, ul is (200
    // - 200, 150 - 100) = (0, 50).
    const FLOAT_POINT ul((pf.left + pf.right) * 0.5f - static_cast<float>(w / 2),
                         (pf.top + pf.bottom) * 0.5f - static_cast<float>(h / 2));
    _setLayoutBox(ul, FLOAT_POINT(ul.x + static_cast<float>(w), ul.y + static_cast<float>(h)));
    return outside;
}

void LAYOUT_OP::beginLayout(PICTURE* picture, const FLOAT_BBOX* library_box) {
    ENGINE_ROUTINE;
    // The setup must come first, because showLayout does nothing without picture_ and takes both
    // the layer and the handle positions from what the setup stored.
    _setupLayout(picture, library_box);
    if (!statusFailed()) showLayout(TRUE);
}

// shown_ makes repeated calls harmless: the shapes are added once and removed once. The layer is
// given the addresses of members of this op, so they must be taken off before the op goes.
void LAYOUT_OP::showLayout(Boolean show) {
    ENGINE_ROUTINE;
    if (statusFailed() || !picture_) return;
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    if (show && !shown_) {
        setHandleBox(FALSE);
        showHandles();
        if (layer) {
            layer->addShape(&box_, RBAND_KIND_SELECTION, 0);
            if (!statusFailed()) layer->addShape(&diagonal1_, RBAND_KIND_SELECTION, 0);
            if (!statusFailed()) layer->addShape(&diagonal2_, RBAND_KIND_SELECTION, 0);
        }
        shown_ = TRUE;
    } else if (!show && shown_) {
        hideHandles();
        if (layer) {
            layer->removeShape(&diagonal2_, RBAND_KIND_SELECTION);
            layer->removeShape(&diagonal1_, RBAND_KIND_SELECTION);
            layer->removeShape(&box_, RBAND_KIND_SELECTION);
        }
        shown_ = FALSE;
    }
}

// Finds the mapping x' = sx * x + offset.x (and likewise for y) that lays the library's area on
// the box. On a failure the outputs are not written.
void LAYOUT_OP::computeScaleOffset(float* sx, float* sy, FLOAT_POINT* offset) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    if (library_width_ == 0 || library_height_ == 0) {
        reportError(LAYOUT_OP_EMPTY_LIBRARY, MSG_LAYOUT_OP_EMPTY_LIBRARY, LOC_COMPUTE);
        return;
    }
    FLOAT_POINT ul, lr;
    viewBoxCorners(ul, lr);
    *sx = (lr.x - ul.x) / static_cast<float>(library_width_);
    // The library's origin must land on the box's upper left corner. For a library 200 wide
    // starting at x = 50 and a box from 100 to 200, sx is 0.5 and the offset 100 - 25 = 75; x = 50
    // then goes to 100 and x = 250 to 200.
    offset->x = ul.x - *sx * library_origin_.x;
    *sy = (lr.y - ul.y) / static_cast<float>(library_height_);
    offset->y = ul.y - *sy * library_origin_.y;
}

void LAYOUT_OP::viewScaleOffset(PICTURE* picture, const char* path, std::int16_t kind, float* sx, float* sy,
                                FLOAT_POINT* offset, FLOAT_BBOX* library_box) {
    // The scales start at 1 and the library box at its default, and they stay so for other kinds.
    // The offset is written only through computeScaleOffset, so the caller's value remains when no
    // scaling is worked out.
    ENGINE_ROUTINE;
    *sx = 1.0f;
    *sy = 1.0f;
    *library_box = FLOAT_BBOX();
    if (statusFailed() || (kind != LIBRARY_KIND_ANIMATION && kind != LIBRARY_KIND_LENS_FILE)) return;
    LibraryAreaService* libraries = theSession ? theSession->viewLibraryAreaService() : nullptr;
    if (!libraries) {
        reportInvalidInvocation(LOC_VIEW_SCALE_OFFSET);
        return;
    }
    FLOAT_BBOX area;
    libraries->viewLibraryArea(path, kind, &area);
    if (statusFailed()) return;
    if (kind == LIBRARY_KIND_ANIMATION) {
        *library_box = area;
        // The box is set up afresh here, so a box the user had dragged is replaced by the default
        // one before the scale is read from it.
        _setupLayout(picture, library_box);
        computeScaleOffset(sx, sy, offset);
        return;
    }
    *library_box = FLOAT_BBOX(area.top, area.left, area.right + EDGE, area.bottom + EDGE);
    // A lens file whose area lies inside the picture applies where it was
    // made.
    if (_setupLayout(picture, library_box)) computeScaleOffset(sx, sy, offset);
}

// ---------------------------------------------------------------------------
// Pointer and keys

void LAYOUT_OP::noteMouseMove(const Q418_EVENT* event) {
    // Half a handle's width in picture pixels, so that handles keep their size in the view: at a
    // zoom factor of 2 this is 7, a square of 14 picture pixels.
    const float c = zoomFactor() * HANDLE_SIDE * 0.5f;
    FLOAT_POINT ul, lr;
    viewBoxCorners(ul, lr);
    const float mx = (ul.x + lr.x) * 0.5f, my = (ul.y + lr.y) * 0.5f;
    const FLOAT_POINT& p = event->position;
    struct HANDLE {
        float x, y;
        std::int32_t code;
    };
    const HANDLE handles[] = {
        {ul.x, ul.y, LAYOUT_HIT_TOP_LEFT},     {mx, ul.y, LAYOUT_HIT_TOP},
        {lr.x, ul.y, LAYOUT_HIT_TOP_RIGHT},    {lr.x, my, LAYOUT_HIT_RIGHT},
        {lr.x, lr.y, LAYOUT_HIT_BOTTOM_RIGHT}, {mx, lr.y, LAYOUT_HIT_BOTTOM},
        {ul.x, lr.y, LAYOUT_HIT_BOTTOM_LEFT},  {ul.x, my, LAYOUT_HIT_LEFT},
    };
    // The first match wins, so on a box so small that its handles overlap, the order of the table
    // decides, with the top left corner first. Handles are tested before the inside because they
    // reach into the box.
    for (const HANDLE& h : handles) {
        if (p.x >= h.x - c && p.x < h.x + c && p.y >= h.y - c && p.y < h.y + c) {
            hit_code_ = h.code;
            return;
        }
    }
    const bool inside = ul.x <= p.x && p.x < lr.x && ul.y <= p.y && p.y < lr.y;
    hit_code_ = inside ? LAYOUT_HIT_INSIDE : LAYOUT_HIT_NONE;
}

// Starts a move or a resize according to the hit_code_ left by the last noteMouseMove; the press
// does not work the code out again, so pointer moves must be reported before it. The modifiers and
// the anchor are fixed here for the whole gesture.
void LAYOUT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    FLOAT_POINT ul, lr;
    viewBoxCorners(ul, lr);
    const FLOAT_POINT& p = event.position;
    const bool inside = ul.x <= p.x && p.x < lr.x && ul.y <= p.y && p.y < lr.y;
    // A press clear of the box and its handles leaves the state and *is_op_completed untouched.
    if (hit_code_ == LAYOUT_HIT_NONE && !inside) return;
    hideHandles();
    current_ = start_ = previous_ = p;
    // The layout stays on the picture it was set up on; one never set up
    // takes the window's.
    if (!picture_ && bred) picture_ = bred->viewPicture();
    if (hit_code_ != LAYOUT_HIT_NONE) {
        keep_proportions_ = held(event, MODIFIER_SHIFT) ? TRUE : FALSE;
        about_centre_ = held(event, MODIFIER_CONTROL) ? TRUE : FALSE;
        const float mx = (ul.x + lr.x) * 0.5f, my = (ul.y + lr.y) * 0.5f;
        // Resizing about the centre needs both keys. With Control alone the anchor is the opposite
        // corner or side, as without any key.
        if (keep_proportions_ && about_centre_) {
            anchor_ = FLOAT_POINT(mx, my);
        } else {
            // The anchor is the point that stays put, opposite the handle: pulling the right side
            // holds the middle of the left one. A press inside the box needs none and falls to the
            // default.
            switch (hit_code_) {
                case LAYOUT_HIT_TOP_LEFT: anchor_ = lr; break;
                case LAYOUT_HIT_TOP: anchor_ = FLOAT_POINT(mx, lr.y); break;
                case LAYOUT_HIT_TOP_RIGHT: anchor_ = FLOAT_POINT(ul.x, lr.y); break;
                case LAYOUT_HIT_RIGHT: anchor_ = FLOAT_POINT(ul.x, my); break;
                case LAYOUT_HIT_BOTTOM_RIGHT: anchor_ = ul; break;
                case LAYOUT_HIT_BOTTOM: anchor_ = FLOAT_POINT(mx, ul.y); break;
                case LAYOUT_HIT_BOTTOM_LEFT: anchor_ = FLOAT_POINT(lr.x, ul.y); break;
                case LAYOUT_HIT_LEFT: anchor_ = FLOAT_POINT(lr.x, my); break;
                default: break;
            }
        }
    }
    *is_op_completed = FALSE;
}

// Gives the new extents as signed distances from the anchor to the pointer; for a side or an end,
// the extent across the pull is derived from the library's proportions or kept from the present
// box. Returns false, with the error reported, when proportions are wanted from a library of zero
// size.
bool LAYOUT_OP::resizeDeltas(std::int32_t* dx, std::int32_t* dy) {
    const FLOAT_POINT& a = anchor_;
    const FLOAT_POINT& p = current_;
    FLOAT_POINT ul, lr;
    viewBoxCorners(ul, lr);
    const std::int32_t lw = library_width_, lh = library_height_;
    if (keep_proportions_ && (lw == 0 || lh == 0)) {
        reportError(LAYOUT_OP_EMPTY_LIBRARY, MSG_LAYOUT_OP_EMPTY_LIBRARY, LOC_DRAG);
        return false;
    }
    if (isCornerHit(hit_code_)) {
        *dx = t(p.x - a.x);
        *dy = t(p.y - a.y);
        if (!keep_proportions_) return true;
        const std::int32_t ex = *dx, ey = *dy;
        // The axis whose quotient is larger decides; ties go to the vertical.
        const bool derived_y = std::abs(ex) / lw > std::abs(ey) / lh;
        // For a 200 x 100 library and a pull of ex = 450, ey = 120 the quotients are 2 and 1, so
        // the width leads and dy becomes 100 * 450 / 200 = 225.
        if (derived_y) {
            *dx = ex;
            *dy = scaled(lh, ex, lw);
        } else {
            *dy = ey;
            *dx = scaled(lw, ey, lh);
        }
        // On this diagonal the two extents have opposite signs: from the bottom left anchor, a
        // pull to the top right has dx > 0 and dy < 0. The derived extent has taken the leading
        // one's sign, so it is turned round.
        if (hit_code_ == LAYOUT_HIT_TOP_RIGHT || hit_code_ == LAYOUT_HIT_BOTTOM_LEFT) {
            if (derived_y) *dy = -*dy;
            else *dx = -*dx;
        }
    } else if (isSideHit(hit_code_)) {
        *dx = t(p.x - a.x);
        *dy = keep_proportions_ ? scaled(lh, *dx, lw) : t(lr.y - ul.y);
    } else {
        *dy = t(p.y - a.y);
        *dx = keep_proportions_ ? scaled(lw, *dy, lh) : t(lr.x - ul.x);
    }
    return true;
}

void LAYOUT_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    current_ = event.position;
    if (hit_code_ == LAYOUT_HIT_INSIDE) {
        // Moves by the step since the last event, not since the press; previous_ is brought up to
        // date at the end, or each step would be added again.
        moveShapes(FLOAT_POINT(current_.x - previous_.x, current_.y - previous_.y));
    } else if (isCornerHit(hit_code_) || isSideHit(hit_code_) || isEndHit(hit_code_)) {
        std::int32_t dx = 0, dy = 0;
        if (!resizeDeltas(&dx, &dy)) return;
        const float ax = anchor_.x, ay = anchor_.y;
        // Sorts the two ends so that ul stays the upper left corner when the pointer crosses the
        // anchor: an anchor at 100 with dx = -30 gives 70 to 100.
        auto ordered = [](float a, float b, float& lo, float& hi) {
            lo = a < b ? a : b;
            hi = a < b ? b : a;
        };
        FLOAT_POINT ul, lr;
        if (keep_proportions_ && about_centre_) {
            // The anchor is the centre here, so dx and dy are half extents and go to both sides.
            // With the centre at x = 100, the right handle pulled to 160 and a 200 x 100 library,
            // dx is 60 and dy 30, which makes a box of 120 x 60.
            ul = FLOAT_POINT(ax - float(std::abs(dx)), ay - float(std::abs(dy)));
            lr = FLOAT_POINT(ax + float(std::abs(dx)), ay + float(std::abs(dy)));
        } else if (isCornerHit(hit_code_)) {
            ordered(ax, ax + float(dx), ul.x, lr.x);
            ordered(ay, ay + float(dy), ul.y, lr.y);
        } else if (isSideHit(hit_code_)) {
            ordered(ax, ax + float(dx), ul.x, lr.x);
            // The anchor lies at mid-height, so half of the extent goes above it and half below.
            // The halves are whole pixels: 101 gives 50 on either side.
            ul.y = ay - float(std::abs(dy / 2));
            lr.y = ay + float(std::abs(dy / 2));
        } else {
            ordered(ay, ay + float(dy), ul.y, lr.y);
            ul.x = ax - float(std::abs(dx / 2));
            lr.x = ax + float(std::abs(dx / 2));
        }
        _setLayoutBox(ul, lr);
    }
    if (statusFailed()) return;
    previous_ = current_;
    *is_op_completed = FALSE;
}

void LAYOUT_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The handles come back only after a press that was accepted, since that is what hid them; a
    // release without one just completes.
    if (start_.x != -1.0f || start_.y != -1.0f) {
        setHandleBox(FALSE);
        showHandles();
        current_ = event.position;
    }
    *is_op_completed = TRUE;
    start_ = FLOAT_POINT(-1.0f, -1.0f);
}

void LAYOUT_OP::handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    hideHandles();
    const std::uint32_t n = event.repeat_count;
    // A held key speeds up: one pixel a step up to a repeat count of 19, two from 20, four from 30
    // and eight from 40.
    const float step = n < 20 ? 1.0f : n < 30 ? 2.0f : n < 40 ? 4.0f : 8.0f;
    FLOAT_POINT offset(0.0f, 0.0f);
    switch (event.key_code) {
        case KEY_LEFT: offset.x = -step; break;
        case KEY_UP: offset.y = -step; break;
        case KEY_RIGHT: offset.x = step; break;
        case KEY_DOWN: offset.y = step; break;
        default: break;
    }
    // Keys other than the arrows arrive with a zero offset, so the box stays where it is and the
    // event still completes.
    moveShapes(offset);
    if (statusFailed()) return;
    // The handle box is placed again because the view keeps its own copy of the position in view
    // pixels, which moveShapes does not touch.
    setHandleBox(FALSE);
    *is_op_completed = TRUE;
}
