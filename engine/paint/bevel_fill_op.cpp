// BEVEL_FILL_OP: the lit and shaded border (the rules are in the header).
#include "engine/paint/bevel_fill_op.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color.h"

namespace {

constexpr const char* LOC_DUPLICATE =
    "BEVEL_FILL_OP::duplicate( OP_RASTER_MGR * dest_ras_mgr_ptr,BRED_OP **dup_op_ptr_ptr )";
constexpr const char* LOC_FACETS = "BEVEL_FILL_OP::_setTempShapeIfNeed( )";
// Radians in one degree (pi / 180), used to turn the light angle into the argument of cos and sin.
constexpr float DEGREES = 0.017453292f;

// Deletes a list together with the shapes in it, also while a failure is pending, because the
// deletion then starts on a fresh status level. Use it only where the list still owns its shapes;
// a list whose shapes were handed on must be emptied and deleted directly.
void deleteShapeList(SHAPE_LIST* list) noexcept {
    if (!list) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    list->deleteAllShapes();
    if (statusFailed()) clearError();
    delete list;
}

// A list's members, each given the matrix m (copied, then applied).
void applyMatrix(SHAPE_LIST* list, const float (*m)[3]) {
    if (list && m) list->setAllMatrices(m);
}

}  // namespace

BEVEL_FILL_OP::BEVEL_FILL_OP(const ImplConstr& ic) : BORDER_FILL_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Only an operation not read from a file gets these defaults: light from 135 degrees, shadow
    // and highlight at 50 percent, bevel opacity at 100 percent. The colour opacity of 0 makes
    // _paintBorder skip the colour pass, so just the bevel shows.
    if (!viewFile()) {
        setBodyInt16(STYLE_OFFSET, 2);
        setBodyInt16(LIGHT_OFFSET, 135);
        setBodyInt16(SHADOW_OFFSET, 50);
        setBodyInt16(HIGHLIGHT_OFFSET, 50);
        setBodyInt16(BEVEL_OPACITY_OFFSET, 100);
        setOpacity(0.0f);
    } else if (viewStyle() == 0) {
        // The same look: no colour.
        setBodyInt16(STYLE_OFFSET, 2);
        // Style 0 is not one that _paintBorder paints. It becomes style 2 with no colour opacity,
        // which leaves the bevel pass as the only visible one.
        setOpacity(0.0f);
    }
    setFillStyleByte(1);
    anchor_transform_ = FALSE;
}

BEVEL_FILL_OP::~BEVEL_FILL_OP() { freeOutlines(); }

// Frees the outline lists with their shapes. The facet lists in per_shape_ are not touched here.
void BEVEL_FILL_OP::freeOutlines() noexcept {
    for (SHAPE_LIST* list : outlines_) deleteShapeList(list);
    outlines_.clear();
}

// The outlines go together with the base's temporary shapes, so a later build does not pair new
// bands with old outlines.
void BEVEL_FILL_OP::_freeTempShape() {
    freeOutlines();
    BORDER_FILL_OP::_freeTempShape();
}

// Null means either an index out of range or a shape for which no facet was built, so callers must
// test it.
SHAPE_LIST* BEVEL_FILL_OP::viewFacets(int i) const noexcept {
    return i >= 0 && std::size_t(i) < per_shape_.size() ? per_shape_[std::size_t(i)] : nullptr;
}

SHAPE_LIST* BEVEL_FILL_OP::viewOutline(int i) const noexcept {
    return i >= 0 && std::size_t(i) < outlines_.size() ? outlines_[std::size_t(i)] : nullptr;
}

void BEVEL_FILL_OP::setBevelParameters(float inner, float outer, float offset, std::uint16_t soft_edge,
                                       std::uint8_t fill_style, std::int16_t style, std::int16_t light,
                                       std::int16_t shadow, std::int16_t highlight, std::int16_t bevel_opacity) {
    // The base takes the border's own settings and the rest are stored as given. The light angle
    // is not wrapped here, as it is in setLightAngle.
    setParameters(inner, outer, offset, soft_edge, fill_style);
    setBodyInt16(STYLE_OFFSET, style);
    setBodyInt16(LIGHT_OFFSET, light);
    setBodyInt16(SHADOW_OFFSET, shadow);
    setBodyInt16(HIGHLIGHT_OFFSET, highlight);
    setBodyInt16(BEVEL_OPACITY_OFFSET, bevel_opacity);
}

void BEVEL_FILL_OP::setLightAngle(int angle) noexcept {
    // The remainder keeps the sign of the angle in C++, so negative results are moved up by a full
    // turn: -45 becomes 315 and 450 becomes 90.
    int a = angle % 360;
    if (a < 0) a += 360;
    setBodyInt16(LIGHT_OFFSET, static_cast<std::int16_t>(a));
}

// ----- Facets

void BEVEL_FILL_OP::_setTempShapeIfNeed() {
    // Builds the band to paint, the facets of each shape and an outline of each shape. The base
    // builder does the contour work: it is run repeatedly with zero widths at changing offsets,
    // each result is taken out of band_, and at the end the real widths and style are put back.
    ENGINE_ROUTINE;
    // Widths are cut to whole numbers. Non-finite values become 0 and the rest are clamped first,
    // so the cast to int stays within range.
    const auto whole = [](float v) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0;
    };
    const int I = whole(viewInnerWidth()), O = whole(viewOuterWidth()), F = whole(viewCenterOffset());
    const std::uint8_t style = viewFillStyle();
    LENS* lens = parentLens();
    GEOM_COMP* shape = lensShape(lens);
    if (!shape) return;
    // This first run provides the anchors, band_ and band_count_ that the steps below depend on.
    BORDER_FILL_OP::_setTempShapeIfNeed();
    if (statusFailed()) return;
    SHAPE_LIST* anchors = viewAnchors();
    // A shape that is not vertex-based keeps just the plain band and gets no facets or outlines.
    if (!anchors || !band_ || !shape->isVertexBased()) return;
    // Facets from an earlier call are reused; only their display settings are brought up to date
    // with the lens's shape.
    if (!per_shape_.empty()) {
        for (SHAPE_LIST* list : outlines_)
            if (list && !statusFailed()) list->copyDisplaySettings(shape);
        for (SHAPE_LIST* list : per_shape_)
            if (list && !statusFailed()) list->copyDisplaySettings(shape);
        return;
    }
    // The full band is held aside because contoursAt takes each result out of band_. It comes back
    // if anything fails, or if the border has no width.
    SHAPE_LIST* set_aside = band_;
    band_ = nullptr;
    freeOutlines();
    const std::int32_t count = band_count_;
    // The extra slot keeps per_shape_ non-empty even when count is 0, so the reuse test above
    // works for that case as well.
    per_shape_.assign(std::size_t(count) + 1, nullptr);
    outlines_.assign(std::size_t(count) + 1, nullptr);
    // Undoes the temporary state after a failure: a band built meanwhile is deleted, and the first
    // band, its count, the widths and the style return.
    const auto restore = [&] {
        if (band_) {
            band_->deleteAllShapes();
            delete band_;
        }
        band_ = set_aside;
        band_count_ = count;
        setWidths(static_cast<float>(I), static_cast<float>(O), static_cast<float>(F));
        setFillStyleByte(style);
    };
    // The contours at distance d (widths 0) as a list of their own.
    const auto contoursAt = [&](float d) -> SHAPE_LIST* {
        setWidths(0.0f, 0.0f, d);
        BORDER_FILL_OP::_setTempShapeIfNeed();
        SHAPE_LIST* contours = band_;
        band_ = nullptr;
        return contours;
    };
    // The contours run from one unit inside the outer edge to the inner edge. Outer width 3, inner
    // width 2 and offset 0 give edges 3 and -2, so d takes the values 2, 1, 0, -1 and -2: five
    // strips for a border five units wide.
    const int outer_edge = O + F, inner_edge = F - I;
    float s = 1.0f;
    float d = static_cast<float>(outer_edge) - 1.0f;
    // The slack of s lets a border without width, where d starts one below the inner edge, still
    // make one pass.
    while (d >= static_cast<float>(inner_edge) - s && !statusFailed()) {
        SHAPE_LIST* contours = contoursAt(d);
        if (statusFailed() || !contours) {
            deleteShapeList(contours);
            break;
        }
        const std::vector<GEOM_COMP*> members = listEntries<GEOM_COMP>(contours);
        // Strips inside the centre offset have their direction reversed, so they are shaded as the
        // opposite slope. With offset 0 and outer width 3, the contours at 2, 1 and 0 keep their
        // direction while -1 and -2 are turned. Without an outer width all of them are turned.
        const bool negate = d < static_cast<float>(F) || O == 0;
        // Contour j belongs to shape j, and contours beyond the number of shapes in the band are
        // ignored.
        for (std::size_t j = 0; j < members.size() && j < std::size_t(count) && !statusFailed(); ++j) {
            auto* contour = dynamic_cast<POLYSTR*>(members[j]);
            if (!contour || contour->viewKind() != GEOM_KIND_POLYSTR) continue;
            SHAPE_LIST* faces = nullptr;
            // The contour is extruded by the height of the current strip, giving the faces that
            // will be shaded one by one.
            contour->generateExtrusionFaces(&faces, -s, nullptr);
            if (statusFailed() || !faces) continue;
            for (GEOM_COMP* face : listEntries<GEOM_COMP>(faces)) {
                if (negate)
                    if (auto* poly = dynamic_cast<POLYSTR*>(face)) poly->reverseExtrusionDirection();
                if (!per_shape_[j]) per_shape_[j] = SHAPE_LIST::create(LOC_FACETS);
                if (!per_shape_[j]) break;
                per_shape_[j]->addAtEnd(face);
            }
            if (statusFailed()) {
                deleteShapeList(faces);
                break;
            }
            // The faces now belong to the facet list of shape j, so this list is emptied before it
            // is deleted.
            faces->removeAll();
            delete faces;
        }
        deleteShapeList(contours);
        if (statusFailed() || d <= static_cast<float>(inner_edge)) break;
        const float previous = d;
        d -= s;
        // A step that would pass the inner edge or cross the centre offset stops exactly there,
        // and s shrinks to the distance covered. With whole widths and a step of 1, d stays whole
        // and neither branch is taken.
        if (d < static_cast<float>(inner_edge)) {
            d = static_cast<float>(inner_edge);
            s = previous - static_cast<float>(inner_edge);
        } else if (previous > static_cast<float>(F) && d < static_cast<float>(F)) {
            d = static_cast<float>(F);
            s = previous - static_cast<float>(F);
        }
        // A step of zero or less would keep the loop from ending, so it goes back to 1.
        if (s <= 0.0f) s = 1.0f;
    }
    // Merging waits until the strips of every distance have been gathered, so that facets from
    // different strips can be joined.
    for (SHAPE_LIST* list : per_shape_) {
        if (!list || statusFailed()) continue;
        list->copyDisplaySettings(shape);
        if (!statusFailed()) list->mergeByDirection();
    }
    // The outlines just inside the outer edge.
    if (!statusFailed()) {
        // With an outer edge of 3 this asks for the contours at distance 2.9. They are what
        // _paintInside fills for style 3.
        SHAPE_LIST* contours = contoursAt(static_cast<float>(outer_edge) - 0.1f);
        if (contours && !statusFailed()) {
            contours->copyDisplaySettings(shape);
            const std::vector<GEOM_COMP*> members = listEntries<GEOM_COMP>(contours);
            std::vector<GEOM_COMP*> kept;
            for (std::size_t j = 0; j < members.size() && !statusFailed(); ++j) {
                // Surplus contours stay in the list and are deleted with it below.
                if (j >= std::size_t(count)) continue;
                outlines_[j] = SHAPE_LIST::create(LOC_FACETS);
                if (!outlines_[j]) break;
                outlines_[j]->addAtEnd(members[j]);
                kept.push_back(members[j]);
            }
            // The contours the outlines took leave the list without going.
            for (GEOM_COMP* member : kept) contours->removeMember(member);
        }
        deleteShapeList(contours);
    }
    if (statusFailed()) {
        // The new level gives the restoring calls a clear status and leaves the failure beneath it
        // for the caller.
        openLevel();
        restore();
        return;
    }
    setWidths(static_cast<float>(I), static_cast<float>(O), static_cast<float>(F));
    // A border with real width gets a new band from the restored widths, and only once that has
    // worked is the old band deleted. Without width the first band is put back.
    if (inner_edge < outer_edge) {
        BORDER_FILL_OP::_setTempShapeIfNeed();
        if (statusFailed()) {
            openLevel();
            restore();
            return;
        }
        deleteShapeList(set_aside);
    } else {
        band_ = set_aside;
    }
    setFillStyleByte(style);
    // The contour runs went through the same base builder, so the count is read afresh from the
    // band that was kept.
    band_count_ = band_ ? band_->viewCount() : 0;
    // The anchors' transforms, each list by its own anchor's matrix.
    if (band_ && anchors->viewCount() > 0) band_->copyMatrices(anchors, 0, anchors->viewCount() - 1);
    const std::vector<GEOM_COMP*> anchor_list = listEntries<GEOM_COMP>(anchors);
    // Facets and outline j take the matrix of anchor j, which keeps them in step with the band
    // they belong to.
    for (std::size_t j = 0; j < anchor_list.size() && !statusFailed(); ++j) {
        const float (*m)[3] = anchor_list[j]->viewTransformMatrix();
        if (j < per_shape_.size()) applyMatrix(per_shape_[j], m);
        if (j < outlines_.size() && !statusFailed()) applyMatrix(outlines_[j], m);
    }
}

// ----- Painting

void BEVEL_FILL_OP::_paintBorder(LENS* lens) {
    // Paints each shape of the band in up to two passes, colour first and bevel on top. Both
    // passes use the same opacity and pixel type fields, so every turn of the loop sets them to
    // the colour's values again before the bevel pass changes them.
    ENGINE_ROUTINE;
    // The stored opacity is a percentage: 75 becomes 0.75.
    const float bevel_opacity = static_cast<float>(viewBevelOpacity()) * 0.01f;
    const std::int32_t pixel_type = viewBodyInt32(PIXEL_TYPE_OFFSET);
    float colour_opacity = 0.0f;
    viewOpacity(&colour_opacity);
    std::uint8_t modes[4];
    for (int i = 0; i < 4; ++i) modes[i] = viewModeByte(i);
    _setTempShapeIfNeed();
    // Nothing has been changed yet at this point, so returning here needs no restoring.
    if (statusFailed() || !band_) return;
    const std::vector<GEOM_COMP*> shapes = listEntries<GEOM_COMP>(band_);
    for (std::size_t i = 0; i < shapes.size() && !statusFailed(); ++i) {
        setOpacity(colour_opacity);
        setBodyInt32(PIXEL_TYPE_OFFSET, pixel_type);
        if (colour_opacity != 0.0f) {
            // Style 2 paints the band itself and style 3 fills the shape's outline. Other styles
            // paint no colour, but the bevel pass still follows.
            if (viewStyle() == 2) paintOneShape(lens, shapes[i]);
            else if (viewStyle() == 3) _paintInside(lens, static_cast<int>(i));
        }
        // With neither highlight nor shadow each facet would add or subtract nothing, so the pass
        // is left out.
        if (!statusFailed() && bevel_opacity != 0.0f && (viewHighlightBrightness() != 0 || viewShadowDarkness() != 0)) {
            setOpacity(bevel_opacity);
            setBodyInt32(PIXEL_TYPE_OFFSET, 1);
            _paintBevelBorder(lens, static_cast<int>(i));
        }
    }
    // The settings belong to the operation and not to this call, so they are put back after a
    // failure too, on a status level that keeps the failure for the caller.
    const bool failed = statusFailed();
    if (failed) openLevel();
    setOpacity(colour_opacity);
    setBodyInt32(PIXEL_TYPE_OFFSET, pixel_type);
    for (int i = 0; i < 4; ++i) setModeByte(i, modes[i]);
}

void BEVEL_FILL_OP::_paintInside(LENS* lens, int gc_idx) {
    ENGINE_ROUTINE;
    SHAPE_LIST* outline = viewOutline(gc_idx);
    if (!outline) return;
    // The build puts one contour into each outline list, so the first entry is the whole outline.
    GEOM_COMP* contour = nullptr;
    outline->viewAt(0, &contour);
    if (!statusFailed() && contour) paintOneShape(lens, contour);
}

void BEVEL_FILL_OP::_paintBevelBorder(LENS* lens, int gc_idx) {
    // Shades the facets of one shape by how far each faces the light. Every facet is painted in a
    // grey that is added to or subtracted from what lies beneath, by temporarily replacing the
    // colour link and one mode byte.
    ENGINE_ROUTINE;
    SHAPE_LIST* facets = viewFacets(gc_idx);
    if (!facets) return;
    const float a = static_cast<float>(viewLightAngle()) * DEGREES;
    const float ca = std::cos(a), sa = std::sin(a);
    // The shadow forms the negative end of the scale and the highlight the positive end; the signs
    // of the stored values do not matter. Shadow 50 and highlight 50 give -0.5 to 0.5, a span of
    // 1.
    const float low = -std::fabs(static_cast<float>(viewShadowDarkness()) * 0.01f);
    const float high = std::min(std::fabs(static_cast<float>(viewHighlightBrightness()) * 0.01f), 1.0f);
    const float span = high - low;
    PERS_OBJECT* colour_link = viewLinkSlot(SOURCE_LINK).object;
    const std::uint8_t combine = viewModeByte(1);
    RGB_COLOR grey;
    std::vector<GEOM_COMP*> shapes;
    for (GEOM_COMP* facet : listEntries<GEOM_COMP>(facets))
        if (facet->viewKind() == GEOM_KIND_POLYSTR) shapes.push_back(facet);
    // The link points at a local colour while the facets are painted, so it must be set back
    // before this method returns.
    setLinkAt(SOURCE_LINK, &grey);
    paintShapesThrough(lens, shapes, false, [&](GEOM_COMP* facet) {
        auto* poly = dynamic_cast<POLYSTR*>(facet);
        const D2_VECTOR* n = poly ? poly->viewExtrusionDirection() : nullptr;
        // A facet without a direction cannot be shaded and is painted as plain white in Replace
        // mode.
        float level = 1.0f;
        std::uint8_t mode = 0;  // Replace
        if (n) {
            // The product with the light's direction, from -1 to 1, is mapped to 0 to 1. With
            // light at 135 degrees and both strengths 50, direction (0, -1) gives b = 0.854 and c
            // = 0.354, which is added; (0, 1) gives b = 0.146 and c = -0.354, which is subtracted.
            const float b = std::clamp((n->viewDx() * ca - n->viewDy() * sa + 1.0f) * 0.5f, 0.0f, 1.0f);
            const float c = low + b * span;
            // A level of exactly 0 falls to Subtract, where taking away nothing leaves the pixels
            // unchanged.
            mode = c > 0.0f ? 2 : 1;  // Add, else Subtract
            level = std::fabs(c);
        }
        setModeByte(1, mode);
        grey.setRGB(level, level, level);
    });
    // The colour link and the mode go back even after a failed paint; otherwise the link would
    // still point at the local grey.
    const bool failed = statusFailed();
    if (failed) openLevel();
    setLinkAt(SOURCE_LINK, colour_link);
    setModeByte(1, combine);
}

// ----- Copies

void BEVEL_FILL_OP::copyParametersTo(BORDER_FILL_OP* other) {
    ENGINE_ROUTINE;
    // A target of another border class receives only the base's parameters.
    if (auto* bevel = dynamic_cast<BEVEL_FILL_OP*>(other)) {
        for (std::size_t at : {STYLE_OFFSET, LIGHT_OFFSET, SHADOW_OFFSET, HIGHLIGHT_OFFSET, BEVEL_OPACITY_OFFSET})
            bevel->setBodyInt16(at, viewBodyInt16(at));
    }
    BORDER_FILL_OP::copyParametersTo(other);
}

void BEVEL_FILL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<BEVEL_FILL_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) BEVEL_FILL_OP; },
                               [this](BEVEL_FILL_OP* copy, Boolean) { copyParametersTo(copy); });
}

Boolean BEVEL_FILL_OP::isEquivalent(const BRED_OP* other) {
    // An operation of another class is never equivalent. The five bevel values are compared before
    // the base compares the rest.
    const auto* bevel = dynamic_cast<const BEVEL_FILL_OP*>(other);
    if (!bevel) return FALSE;
    for (std::size_t at : {STYLE_OFFSET, LIGHT_OFFSET, SHADOW_OFFSET, HIGHLIGHT_OFFSET, BEVEL_OPACITY_OFFSET})
        if (bevel->viewBodyInt16(at) != viewBodyInt16(at)) return FALSE;
    return BORDER_FILL_OP::isEquivalent(other);
}

Boolean BEVEL_FILL_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const BEVEL_FILL_OP* a = nullptr;
    const BEVEL_FILL_OP* b = nullptr;
    if (PERS_OBJECT_FILE::viewKeyFrames(from, to, viewId(), &a, &b)) {
        // The style is left out because it is a choice and not an amount, so the operation keeps
        // its own. The others are blended and cut toward zero: 10 and 21 at t = 0.5 give 15.5,
        // stored as 15.
        for (std::size_t at : {LIGHT_OFFSET, SHADOW_OFFSET, HIGHLIGHT_OFFSET, BEVEL_OPACITY_OFFSET}) {
            const float x = a->viewBodyInt16(at), y = b->viewBodyInt16(at);
            setBodyInt16(at, static_cast<std::int16_t>(x + (y - x) * t));
        }
        changed = TRUE;
    }
    if (statusFailed()) return FALSE;
    const Boolean base = BORDER_FILL_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    // The base interpolates its own values whether or not key frames were found here, and a change
    // in either part counts.
    return changed || base ? TRUE : FALSE;
}

void BEVEL_FILL_OP::viewRenderedBBox(BBOX& box, std::int16_t* soft_edge, std::int32_t* a, std::int32_t* b) {
    ENGINE_ROUTINE;
    FLOAT_BBOX old;
    bool any = false;
    // The outline boxes are joined before the base method runs, so they describe the outlines as
    // they stood when the call came in.
    if (rebuild_) {
        for (SHAPE_LIST* list : outlines_) {
            if (!list) continue;
            FLOAT_BBOX part;
            list->viewBBox(part, 0, -1);
            if (statusFailed() || part.isEmpty()) continue;
            if (any) old.expandToInclude(part);
            else old = part;
            any = true;
        }
    }
    BORDER_FILL_OP::viewRenderedBBox(box, soft_edge, a, b);
    if (statusFailed()) return;
    if (any) {
        // The casts cut toward zero, and the margin of one pixel makes up for the lost fraction: a
        // right edge of 10.7 becomes 11 and a top of -3.2 becomes -4.
        const BBOX extra(static_cast<std::int32_t>(old.top) - 1, static_cast<std::int32_t>(old.left) - 1,
                         static_cast<std::int32_t>(old.right) + 1, static_cast<std::int32_t>(old.bottom) + 1);
        if (box.isEmpty()) box = extra;
        else box.expandToInclude(extra);
    }
    // An empty box must stay empty, because growing it would turn it into an area to render.
    if (!box.isEmpty()) box = BBOX(box.top - 1, box.left - 1, box.right + 1, box.bottom + 1);
}

// ----- Transforms

template <class FN>
void BEVEL_FILL_OP::forOutlines(FN fn) {
    // Runs fn on the outlines in the range given by _viewGCRange. A negative last means up to the
    // end, and a larger one is cut to the lists there are: with 4 lists, 1 to -1 covers 1, 2 and
    // 3, and 2 to 9 covers 2 and 3. Empty slots are passed over.
    if (!viewAnchors() || !band_) return;
    int first = 0, last = -1;
    _viewGCRange(&first, &last);
    const int end = last < 0 ? static_cast<int>(outlines_.size()) - 1 : std::min(last, int(outlines_.size()) - 1);
    for (int i = std::max(0, first); i <= end && !statusFailed(); ++i)
        if (outlines_[std::size_t(i)]) fn(outlines_[std::size_t(i)]);
}

void BEVEL_FILL_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    // The base transforms its own shapes first, and the outlines follow only if that worked. The
    // same order holds in the other transforms below.
    BORDER_FILL_OP::moveBy(dx, dy);
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->moveBy(dx, dy, 0, -1); });
}

void BEVEL_FILL_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::scale(sx, sy, anchor);
    // forOutlines does nothing without a band, so the temporary shapes are built here if they are
    // not there.
    if (!statusFailed()) _setTempShapeIfNeed();
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->scale(sx, sy, anchor, 0, -1); });
}

void BEVEL_FILL_OP::shear(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::shear(sx, sy, anchor);
    if (!statusFailed()) _setTempShapeIfNeed();
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->shear(sx, sy, anchor, 0, -1); });
}

void BEVEL_FILL_OP::rotate(float angle, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::rotate(angle, anchor);
    // The lists take the angle with the opposite sign to the one this operation is given.
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->rotate(-angle, anchor, 0, -1); });
}

void BEVEL_FILL_OP::flip(float angle, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::flip(angle, anchor);
    if (!statusFailed()) _setTempShapeIfNeed();
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->flip(angle, anchor, 0, -1); });
}

void BEVEL_FILL_OP::bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::bilinear(ul, ur, ll, lr);
    // The outlines follow the map too, so a Fill Inside never fills a stale
    // outline.
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->bilinear(ul, ur, ll, lr, 0, -1); });
}

void BEVEL_FILL_OP::perspective(const float matrix[3][3]) {
    ENGINE_ROUTINE;
    BORDER_FILL_OP::perspective(matrix);
    if (!statusFailed()) _setTempShapeIfNeed();
    // The matrix is handed over whole through setAllMatrices, as the build does with the anchors'
    // matrices.
    if (!statusFailed()) forOutlines([&](SHAPE_LIST* list) { list->setAllMatrices(matrix); });
}

void registerBevelFillOpClass() {
    // The class is registered twice: by its identifier, so an object can be made from an
    // ImplConstr, and by name as a cached object. The maker returns null when memory runs out.
    PERS_CLASS_FACTORY::registerClass(BEVEL_FILL_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) BEVEL_FILL_OP(ic);
                                      });
    registerCachedObject("BevelFillOp", makeCachedObject<BEVEL_FILL_OP>);
}
