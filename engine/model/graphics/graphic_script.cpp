// GRAPHIC as a shape of an exported Flash movie: what it needs before the
// frames, how it is defined in its first frame and what later frames send.
#include <algorithm>
#include <cstdint>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"

namespace {

// The class ids of the ops a graphic's script reads.
constexpr Otype PAINT_OP_CLASS_ID = 20;
constexpr Otype BORDER_FILL_OP_CLASS_ID = 249;
constexpr Otype LINE_TOOL_OP_CLASS_ID = 250;
// The bitmap fill of a cache: a JPEG of quality 128.
constexpr std::int32_t BITMAP_MODE = 0;
constexpr std::int32_t BITMAP_QUALITY = 128;
constexpr const char* LOC_UPDATE_SCRIPT = "GRAPHIC::updateScript( )";

// Both the first definition and the later frames of an op holder test its front op with this, so a
// holder that gets no shape at the start gets no updates either.
Boolean isStrokeOp(BRED_OP* op) {
    const Otype id = op->viewClassId();
    return id == PAINT_OP_CLASS_ID || id == LINE_TOOL_OP_CLASS_ID ? TRUE : FALSE;
}

// Whether the record's change bits, or at t = 0 its first-frame bits, hold
// one of bits.
Boolean changes(const FLASH_SHAPE* shape, std::uint32_t bits, float t) {
    // The first-frame bits count at exactly t = 0: a bit held by previous_flags alone gives TRUE
    // at t = 0 and FALSE at t = 0.5.
    if (shape->flags & bits) return TRUE;
    return t == 0.0f && (shape->previous_flags & bits) ? TRUE : FALSE;
}

// The current store of the graphic's cache (null without one).
PIX_STORE* cacheStoreOf(const GRAPHIC* graphic) {
    PIX_STORE* store = nullptr;
    if (GRAPHIC_CACHE* cache = graphic->viewCache()) cache->viewStore(&store);
    return store;
}

// The line width of a stroke's brush: a round brush (801) its larger side
// rounded, a line brush (803) its one size; -1 with -9602 reported for any
// other kind.
std::int32_t strokeWidthOf(GEOM_INTERP* brush) {
    // A null brush gets kind 0, which matches neither case and so ends in the type error below, as
    // does a brush whose cast fails.
    const std::int32_t kind = brush ? brush->interpKind : 0;
    if (kind == GEOM_INTERP_KIND_BRUSH) {
        if (auto* round = dynamic_cast<BRUSH*>(brush)) {
            float width = 0.0f;
            float height = 0.0f;
            round->viewSize(width, height);
            // Adding 0.5 before the cast rounds to the nearest whole width: a brush of 3.2 by 4.6
            // gives 5.1, cut to 5.
            return static_cast<std::int32_t>(std::max(width, height) + 0.5f);
        }
    } else if (kind == GEOM_INTERP_KIND_LINE_BRUSH) {
        if (auto* line = dynamic_cast<BRUSH_BASE*>(brush)) {
            long width = 0;
            line->viewLineWidth(width);
            return static_cast<std::int32_t>(width);
        }
    }
    reportError(GRAPHIC::GI_TYPE_ERROR, GRAPHIC::MSG_GI_TYPE_ERROR, LOC_UPDATE_SCRIPT);
    return -1;
}

// The first enabled op of the class whose opacity is above 0: its colour
// copied into colour and its opacity; null (opacity 0) when there is none.
BRED_OP* firstVisiblePaint(GRAPHIC* graphic, Otype class_id, RGB_COLOR* colour, float* opacity) {
    ENGINE_ROUTINE;
    *opacity = 0.0f;
    for (BRED_OP* op : graphic->viewOps()) {
        if (op->isDisabled() || op->viewClassId() != class_id) continue;
        GEOM_INTERP* brush = nullptr;
        COLOR* source = nullptr;
        float value = 0.0f;
        op->viewPaintParams(&brush, &value, &source);
        if (statusFailed()) return nullptr;
        // Written as a negated comparison so that a NaN opacity is skipped along with zero and
        // negative ones.
        if (!(value > 0.0f)) continue;
        // An op without a colour still counts as the visible paint; the caller's colour then keeps
        // the value it had. The opacity is stored after this step, so a failure here returns null
        // with opacity 0.
        if (colour && source) colour->setColor(source);
        if (statusFailed()) return nullptr;
        *opacity = value;
        return op;
    }
    return nullptr;
}

}  // namespace

// Lets the region and each enabled op prepare the graphic's shape record, then turns the record's
// flags into an answer made of bits 1 and 2. Bit 2 comes from an effect or raster shape that is at
// its start, bit 1 from changed pixels or the changed shape of an effect. A new effect shape with
// CHANGE_SHAPE set therefore answers 3.
std::uint8_t GRAPHIC::prepareScript(FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    if (!movie) {
        reportInvalidInvocation("GRAPHIC::prepareScript( )");
        return 0;
    }
    // The depth moves on before the disabled test, here and in updateScript, so a disabled graphic
    // still takes its depth and the graphics after it get the same depth in both passes.
    movie->nextDepth();
    if (isDisabled()) return 0;
    FLASH_SHAPE* shape = movie->shapeForId(viewId());
    if (statusFailed() || !shape) return 0;
    if (REGION* region = viewRegion()) {
        region->prepareScript(shape, from, to);
        if (statusFailed()) return 0;
    }
    for (BRED_OP* op : viewOps()) {
        if (op->isDisabled()) continue;
        op->prepareScript(shape, from, to);
        if (statusFailed()) return 0;
    }
    std::uint8_t answer = 0;
    // Read after the region and the ops have been handed the record, so bits they set on it are
    // taken into account.
    const std::uint32_t flags = shape->flags;
    if (flags & FLASH_SHAPE::FLAG_EFFECT) {
        cacheable = TRUE;
        answer = shape->isNew() || shape->previousFlagsMatch() ? 2 : 0;
        if (flags & FLASH_SHAPE::CHANGE_SHAPE) answer |= 1;
    }
    // Unlike an effect, a raster shape asks for the cache just when it is new; later changes to it
    // reach the answer through CHANGE_PIXELS below.
    if ((flags & FLASH_SHAPE::FLAG_RASTER) && (flags & FLASH_SHAPE::FLAG_NEW)) {
        cacheable = TRUE;
        answer |= 2;
    }
    if (flags & FLASH_SHAPE::CHANGE_PIXELS) answer |= 1;
    return answer;
}

// Defines a shape the movie has not seen yet, or passes a known one on to updateScriptFrame. For a
// new shape the order is opacity, bitmap or colours, outline, then place(), with the status tested
// between steps so that a failed definition is not placed.
void GRAPHIC::updateScript(PICTURE* picture, FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to,
                           float t, std::int32_t) {
    ENGINE_ROUTINE;
    if (!movie) {
        reportInvalidInvocation(LOC_UPDATE_SCRIPT);
        return;
    }
    movie->nextDepth();
    if (isDisabled()) return;
    FLASH_SHAPE* shape = movie->shapeForId(viewId());
    if (statusFailed() || !shape) return;
    if (!shape->isNew()) {
        updateScriptFrame(shape, from, to, t);
        return;
    }
    if (isLens()) {
        REGION* region = viewRegion();
        OPACITY_SPREAD* spread = region ? region->viewOpacitySpread() : nullptr;
        // Just a uniform spread can be given as one number for the whole shape; with another kind
        // of spread no opacity is set here.
        if (spread && spread->viewClassId() == OPACITY_SPREAD::UNIFORM_CLASS_ID) {
            float start = 1.0f;
            spread->viewOpacities(&start, nullptr);
            if (statusFailed()) return;
            shape->setOpacity(start);
        }
        PIX_STORE* cached = cacheStoreOf(this);
        // The cached bitmap stands for the whole look of an effect lens, so no fill or line colour
        // is sent with it. A raster lens below can have both its bitmap and its colours.
        if (shape->flags & FLASH_SHAPE::FLAG_EFFECT) {
            if (cached) shape->setBitmap(cached, BITMAP_MODE, BITMAP_QUALITY);
        } else {
            if ((shape->flags & FLASH_SHAPE::FLAG_RASTER) && cached)
                shape->setBitmap(cached, BITMAP_MODE, BITMAP_QUALITY);
            if (statusFailed()) return;
            RGB_COLOR fill;
            float opacity = viewFillFromPaintOp(&fill);
            if (statusFailed()) return;
            if (opacity > 0.0f) shape->setFillColor(&fill, opacity);
            if (statusFailed()) return;
            RGB_COLOR line;
            std::int32_t width = 0;
            opacity = viewLineFromBorderOp(&line, &width);
            if (statusFailed()) return;
            // The width is 0 when no border op is visible or when the rounded sum is below 1:
            // widths 0.2 and 0.2 give 0.9 with the rounding, cut to 0, so no line is set.
            if (width > 0) shape->setLineColor(&line, opacity, width);
        }
        if (statusFailed()) return;
        shape->setShapeFromLoops(region ? region->viewShape() : nullptr, FALSE);
        if (statusFailed()) return;
        shape->place();
        return;
    }
    // An op holder: described by its first op, a paint or line-tool stroke.
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed() || ops.empty() || !isStrokeOp(ops.front())) return;
    BRED_OP* op = ops.front();
    GEOM_INTERP* brush = nullptr;
    COLOR* colour = nullptr;
    float opacity = 0.0f;
    op->viewPaintParams(&brush, &opacity, &colour);
    if (statusFailed()) return;
    GEOM_COMP* stroke = nullptr;
    op->viewOpShape(&stroke);
    // The op's own shape decides the case: with a shape it is drawn as a line, without one it
    // covers the picture as a fill.
    if (stroke) {
        const std::int32_t width = strokeWidthOf(brush);
        // strokeWidthOf answers -1 when it reports an error, so the status must be tested before
        // the width is used.
        if (statusFailed()) return;
        // At opacity 0 the line colour is left out, but the outline is still set and the shape
        // placed, so that the record exists for later frames.
        if (opacity > 0.0f) shape->setLineColor(colour, opacity, width);
        if (statusFailed()) return;
        if (stroke->viewKind() == GEOM_KIND_POLYSTR) shape->setShapeFromPolyLine(stroke, TRUE);
        else shape->setShapeFromLoops(stroke, TRUE);
    } else {
        // A whole-picture paint: a filled box of the graphic's picture.
        if (opacity > 0.0f) shape->setFillColor(colour, opacity);
        if (!statusFailed() && picture) {
            BBOX box;
            picture->viewBBox(&box);
            shape->setShapeFromBox(box, TRUE);
        }
    }
    if (statusFailed()) return;
    shape->place();
}

// Sends what changed in a shape that is already defined, in one of three ways: a fresh bitmap for
// an effect lens, region and paint updates for another lens, or matrix and paint updates for an op
// holder.
void GRAPHIC::updateScriptFrame(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!shape) return;
    // The record to place at the end: the shape itself, unless an effect lens swaps in a duplicate
    // that carries the new bitmap.
    FLASH_SHAPE* record = shape;
    REGION* region = viewRegion();
    if (isLens() && (shape->flags & FLASH_SHAPE::FLAG_EFFECT)) {
        // An effect lens sends its cache again when its shape or pixels
        // change (or its first frame needs the bitmap).
        PIX_STORE* cached = cacheStoreOf(this);
        const Boolean resend = (shape->flags & (FLASH_SHAPE::CHANGE_SHAPE | FLASH_SHAPE::CHANGE_PIXELS)) ||
                               (t == 0.0f && shape->previousFlagsMatch());
        if (resend && region && cached) {
            record = shape->duplicateForId(viewId());
            if (statusFailed()) return;
            // duplicateForId may give null; record is then null too, and the test at the end
            // places nothing.
            if (record) {
                record->setBitmap(cached, BITMAP_MODE, BITMAP_QUALITY);
                if (!statusFailed()) record->setShapeFromLoops(region->viewShape(), FALSE);
                if (statusFailed()) return;
            }
        }
    } else if (isLens()) {
        if (region && changes(shape, FLASH_SHAPE::CHANGE_SHAPE | FLASH_SHAPE::CHANGE_OPACITY, t)) {
            region->updateScriptFrame(shape, from, to, t);
            if (statusFailed()) return;
        }
        // A shape drawn from a bitmap has its colours in the pixels, so paint changes are not sent
        // for it.
        if (!(shape->style & FLASH_SHAPE::STYLE_BITMAP) &&
            changes(shape, FLASH_SHAPE::CHANGE_PAINT | FLASH_SHAPE::CHANGE_COLOR, t)) {
            for (BRED_OP* op : viewOps()) {
                if (op->isDisabled() || op->viewClassId() != PAINT_OP_CLASS_ID) continue;
                op->updateScriptFrame(shape, from, to, t);
                if (statusFailed()) return;
            }
        }
    } else {
        const std::vector<BRED_OP*> ops = viewOps();
        if (statusFailed()) return;
        if (!ops.empty() && isStrokeOp(ops.front())) {
            BRED_OP* op = ops.front();
            GEOM_COMP* stroke = nullptr;
            op->viewOpShape(&stroke);
            // Tests flags directly and not through changes(), so a shape bit held by
            // previous_flags alone sends no matrix at t = 0.
            if ((shape->flags & FLASH_SHAPE::CHANGE_SHAPE) && stroke) {
                REGION::SCRIPT_MATRIX receiver(shape);
                stroke->interpolateMatrix(&receiver, from, to, t);
                if (statusFailed()) return;
            }
            if (changes(shape, FLASH_SHAPE::CHANGE_PAINT | FLASH_SHAPE::CHANGE_COLOR, t)) {
                op->updateScriptFrame(shape, from, to, t);
                if (statusFailed()) return;
            }
        }
    }
    // Placing depends on the record's own flags, and for a duplicated effect record those are the
    // duplicate's flags, not the ones of shape.
    if (record && (record->flags & FLASH_SHAPE::CHANGE_BITS)) record->place();
}

float GRAPHIC::viewFillFromPaintOp(RGB_COLOR* colour) {
    float opacity = 0.0f;
    firstVisiblePaint(this, PAINT_OP_CLASS_ID, colour, &opacity);
    return opacity;
}

float GRAPHIC::viewLineFromBorderOp(RGB_COLOR* colour, std::int32_t* width) {
    ENGINE_ROUTINE;
    // Set first, so that each early return below leaves width 0, which updateScript takes as no
    // line.
    if (width) *width = 0;
    float opacity = 0.0f;
    BRED_OP* op = firstVisiblePaint(this, BORDER_FILL_OP_CLASS_ID, colour, &opacity);
    if (!op) return 0.0f;
    float inner = 0.0f;
    float outer = 0.0f;
    op->viewBorderWidths(&inner, &outer);
    if (statusFailed()) return 0.0f;
    // The two border widths are drawn as one line and rounded together: inner 1.2 and outer 2.4
    // give 4.1 with the rounding, cut to 4.
    if (width) *width = static_cast<std::int32_t>(inner + outer + 0.5f);
    return opacity;
}
