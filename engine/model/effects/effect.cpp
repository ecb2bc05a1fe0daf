#include "engine/model/effects/effect.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_LOAD = "EFFECT::loadPixelData( PIX_VEC_LIST * )";
constexpr const char* LOC_DUPLICATE = "EFFECT::duplicate( EFFECT ** )";
constexpr const char* LOC_EQUIVALENT = "EFFECT::isEquivalent( const EFFECT * )";
constexpr const char* LOC_BOX_INTERP = "EFFECT::newBoxInterpreter( )";

}  // namespace

// ---------------------------------------------------------------------------
// EFFECT

EFFECT::EFFECT(const ImplConstr& ic) : PERS_OBJECT(ic) {}

EFFECT::~EFFECT() = default;

void EFFECT::initEffect(PIX_STORE* store, Otype type) {
    source_store_ = store;
    source_type_ = store ? store->pixelType() : 0;
    scale_factor_ = store ? static_cast<std::int32_t>(store->scaleFactor()) : 0;
    tile_width_ = tile_height_ = 0;
    if (store) store->viewTileSize(&tile_width_, &tile_height_);
    pixel_type_ = type;
    const bool known = type > 0 && type < PIX_KERNEL_TYPES;
    bytes_per_pixel_ = known ? pixBytesPerPixel[type] : 0;
    channel_count_ = known ? pixColorChannelCount[type] : 0;
    max_value_ = known ? pixChannelMax[type] : 0;
}

void EFFECT::releaseBuffers() {}

void EFFECT::setInterpreter(GEOM_INTERP*) {}

void EFFECT::setSourceTile(TILE* tile) { tile_ = tile; }

void EFFECT::loadPixelData(PIX_VEC_LIST*) { reportInvalidInvocation(LOC_LOAD); }

void EFFECT::initForStroke() {}

void EFFECT::endStroke() {}

void EFFECT::duplicate(EFFECT**) { reportInvalidInvocation(LOC_DUPLICATE); }

void EFFECT::viewMargin(std::int16_t* margin) { *margin = 0; }

void EFFECT::setRegionShape(GEOM_COMP*) {}

Boolean EFFECT::performsWholeArea(Otype) { return FALSE; }

Boolean EFFECT::handlesWholeStore() { return FALSE; }

void EFFECT::performOnWholeStore(const WHOLE_STORE_PASS&) {}

void EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    attribute_box_ = box;
    whole_box_ = whole;
    use_alpha_ = use_alpha;
    invert_alpha_ = invert_alpha;
}

Boolean EFFECT::isEquivalent(const EFFECT*) {
    reportInvalidInvocation(LOC_EQUIVALENT);
    return FALSE;
}

void EFFECT::copyParametersTo(EFFECT*) {}

Boolean EFFECT::isSpecialTransform() { return FALSE; }

Boolean EFFECT::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

Boolean EFFECT::isNewerIn(CHANGE_RECORD&, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) { return FALSE; }

void EFFECT::_perform() {}

void EFFECT::writeResult(char* buffer, const BBOX& box, int mode) {
    ENGINE_ROUTINE;
    if (!buffer || box.isEmpty()) return;
    if (output_kind_ == EFFECT_OUTPUT_SINK) {
        if (sink_) sink_->writeBlock(buffer, box, mode);
        return;
    }
    if (output_kind_ == EFFECT_OUTPUT_PICTURE) {
        if (output_picture_) output_picture_->update(buffer, box, mode);
        return;
    }
    if (!output_store_) return;
    BBOX bounds, inside;
    output_store_->viewBBox(&bounds);
    box.intersect(bounds, inside);
    if (inside.isEmpty()) return;
    if (inside == box) {
        output_store_->putPixelBuffer(pixel_type_, box, buffer, FALSE);
        return;
    }
    // Only the part inside the store: its rows gathered first.
    const std::size_t b = static_cast<std::size_t>(bytes_per_pixel_);
    const std::size_t row = static_cast<std::size_t>(box.viewWidth()) * b;
    const std::size_t part_row = static_cast<std::size_t>(inside.viewWidth()) * b;
    char* part = new (std::nothrow) char[part_row * static_cast<std::size_t>(inside.viewHeight())];
    if (!part) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "EFFECT::writeResult( char *, const BBOX&, int )");
        return;
    }
    for (std::int32_t y = inside.top; y <= inside.bottom; ++y) {
        std::memcpy(part + static_cast<std::size_t>(y - inside.top) * part_row,
                    buffer + static_cast<std::size_t>(y - box.top) * row +
                        static_cast<std::size_t>(inside.left - box.left) * b,
                    part_row);
    }
    output_store_->putPixelBuffer(pixel_type_, inside, part, FALSE);
    delete[] part;
}

void EFFECT::performOnPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    run(EFFECT_OUTPUT_PICTURE, picture, nullptr);
    if (statusFailed()) {
        openLevel();
        releaseBuffers();
    }
}

void EFFECT::performOn(PIX_STORE* store) { run(EFFECT_OUTPUT_STORE, nullptr, store); }

void EFFECT::run(std::int32_t kind, PICTURE* picture, PIX_STORE* store) {
    ENGINE_ROUTINE;
    output_kind_ = kind;
    output_picture_ = picture;
    output_store_ = store;
    _perform();
}

Boolean EFFECT::isStoreEffect() { return performsWholeArea(source_store_ ? source_store_->pixelType() : pixel_type_); }

void EFFECT::setInterp(PIX_VEC_SOURCE* interp) { vec_source_ = interp; }

EFFECT* EFFECT::newWorkerCopy() {
    ENGINE_ROUTINE;
    const PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(viewClassId());
    if (!make) return nullptr;
    PERS_OBJECT* made = make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, viewClassId()), -1, -1);
    auto* copy = dynamic_cast<EFFECT*>(made);
    if (statusFailed() || !copy || typeid(*copy) != typeid(*this)) {
        // Nothing reported: the pass runs with fewer workers.
        if (statusFailed()) clearError();
        delete made;
        return nullptr;
    }
    copyParametersTo(copy);
    if (statusFailed()) {
        clearError();
        delete copy;
        return nullptr;
    }
    copy->premultiplied_ = premultiplied_;
    copy->stroke_ = stroke_;
    copy->init_flag_ = init_flag_;
    return copy;
}

Boolean EFFECT::performsByTiles() {
    return PERS_CLASS_FACTORY::viewLoadConstructor(viewClassId()) ? TRUE : FALSE;
}

void EFFECT::performInto(EFFECT_BLOCK_SINK* sink) {
    ENGINE_ROUTINE;
    PIX_STORE* const source = source_store_;
    const std::int32_t kind = output_kind_;
    if (sink) source_store_ = sink->viewSource();
    output_kind_ = EFFECT_OUTPUT_SINK;
    sink_ = sink;
    _perform();
    source_store_ = source;
    output_kind_ = kind;
    sink_ = nullptr;
}

PIX_VEC_SOURCE* EFFECT::newBoxInterpreter() {
    ENGINE_ROUTINE;
    auto* source = new (std::nothrow) BOX_ROW_SOURCE;
    if (!source) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BOX_INTERP);
    return source;
}

void EFFECT::loadSourcePixels(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!tile_ || !list) return;
    BBOX tb;
    tile_->viewBBox(tb);
    const std::int32_t s = std::max(tile_->viewScale(), 1);
    const std::int32_t pb = tile_->viewPixelBytes();
    const Otype tile_type = source_type_ ? source_type_ : pixel_type_;
    const std::uint8_t* pixels = tile_->viewPixels();
    const std::ptrdiff_t row_bytes = tile_->viewRowBytes();
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        const std::int32_t x = v->viewX(), y = v->viewY(), n = v->viewCount();
        if (n <= 0 || y < tb.top || y > tb.bottom || x < tb.left || x + (n - 1) * s > tb.right) continue;
        const std::uint8_t* from = pixels + ((y - tb.top) / s) * row_bytes + ((x - tb.left) / s) * pb;
        if (v->viewPixelType() == tile_type && v->viewStride() == pb) {
            std::memcpy(v->viewDataPtr(), from, static_cast<std::size_t>(n) * static_cast<std::size_t>(pb));
        } else {
            v->storePixelsFrom(tile_type, from, pb, 0);
        }
    }
    list->popCursor();
}

// ---------------------------------------------------------------------------
// BUILD_UP_EFFECT

BUILD_UP_EFFECT::BUILD_UP_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void BUILD_UP_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) BUILD_UP_EFFECT;
    if (!made || statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "BUILD_UP_EFFECT::duplicate( EFFECT ** )");
        return;
    }
    std::memcpy(made->viewBody() + 4, viewBody() + 4, BODY_SIZE - 4);
    *copy = made;
}

void registerBuildUpEffectClass() {
    PERS_CLASS_FACTORY::registerClass(
        BUILD_UP_EFFECT::CLASS_ID,
        [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new (std::nothrow) BUILD_UP_EFFECT(ic); });
}

// ---------------------------------------------------------------------------
// BOX_ROW_SOURCE

void BOX_ROW_SOURCE::setRegion(const BBOX& region) {
    shape_.intersect(region, region_);
    x_ = region_.left;
    y_ = region_.top;
}

void BOX_ROW_SOURCE::nextVectors(PIX_VEC_LIST* list, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    while (!region_.isEmpty() && y_ <= region_.bottom) {
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list->addPixRow(x_, y_, region_.right - x_ + 1, &row, full);
        if (statusFailed()) return;
        if (!row) return;  // the bucket is full: the caller empties it
        x_ += row->viewCount() * std::max(list->viewScale(), 1);
        if (x_ > region_.right) {
            x_ = region_.left;
            ++y_;
        }
        if (full) break;
    }
    if (region_.isEmpty() || y_ > region_.bottom) *done = TRUE;
}
