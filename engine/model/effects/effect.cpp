/*
 * Carries an effect through one pass: it records the source store and work pixel type, runs the
 * whole-area algorithm against a chosen output and sends the finished blocks there. initEffect has
 * to come first, because it sets the pixel constants, scale and black pixel that are read later.
 * The performOn pair and performInto differ mainly in where the output fields point when _perform
 * starts, and writeResult follows those fields. For passes cut into tiles, newWorkerCopy makes
 * separate effects whose blocks go to a sink. The row source at the end cuts a region into pixel
 * rows and can stop and resume between calls.
 */
#include "engine/model/effects/effect.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/picture/picture.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_LOAD = "EFFECT::loadPixelData( PIX_VEC_LIST *pix_vec_list_ptr )";
constexpr const char* LOC_DUPLICATE = "EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_EQUIVALENT = "EFFECT::isEquivalent( const EFFECT* other_effect_ptr )";
constexpr const char* LOC_BOX_INTERP = "EFFECT::newBoxInterpreter( )";

}  // namespace

// ---------------------------------------------------------------------------
// EFFECT

EFFECT::EFFECT(const ImplConstr& ic) : PERS_OBJECT(ic) {}

EFFECT::~EFFECT() = default;

void EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    source_store_ = store;
    // Type 0 from a null store makes loadSourcePixels read the tile in the work type instead.
    source_type_ = store ? store->pixelType() : 0;
    if (store) {
        std::uint32_t width = 0, height = 0;
        store->viewTileSize(&width, &height);
        if (statusFailed()) return;
        tile_width_ = static_cast<std::int32_t>(width);
        tile_height_ = static_cast<std::int32_t>(height);
    } else {
        tile_width_ = tile_height_ = 0;
    }
    // Type 0 and types from PIX_KERNEL_TYPES up must not index the tables; they get zero channels,
    // bytes and maximum.
    const bool known = type > 0 && type < PIX_KERNEL_TYPES;
    channel_count_ = known ? pixColorChannelCount[type] : 0;
    bytes_per_pixel_ = known ? pixBytesPerPixel[type] : 0;
    max_value_ = known ? pixChannelMax[type] : 0;
    scale_factor_ = store ? static_cast<std::int32_t>(store->scaleFactor()) : 0;
    // Black in the work type, encoded again only when the type changes.
    if (!black_pixel_ptr_ || type != pixel_type_) {
        // All 8 bytes are cleared first because a pixel may fill fewer. For an unknown type they
        // stay zero, yet the pointer is still set.
        std::memset(black_pixel_, 0, sizeof black_pixel_);
        if (known) floatsToOpaquePixTable[type](0.0f, 0.0f, 0.0f, black_pixel_);
        black_pixel_ptr_ = black_pixel_;
    }
    pixel_type_ = type;
}

void EFFECT::releaseBuffers() {}

void EFFECT::setInterp(GEOM_INTERP*) {}

void EFFECT::setTile(TILE* tile) { tile_ = tile; }

void EFFECT::loadPixelData(PIX_VEC_LIST*) { reportInvalidInvocation(LOC_LOAD); }

void EFFECT::initForStroke() {}

void EFFECT::endStroke() {}

void EFFECT::duplicate(EFFECT**) { reportInvalidInvocation(LOC_DUPLICATE); }

void EFFECT::viewMargin(std::int16_t* margin) { *margin = 0; }

void EFFECT::setShape(GEOM_COMP*) {}

Boolean EFFECT::performsWholeArea(Otype) { return FALSE; }

void EFFECT::setOwnTileBuffer(Boolean on) { own_tile_buffer_ = on; }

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

Boolean EFFECT::isTransformEffect() { return FALSE; }

Boolean EFFECT::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

void EFFECT::setPremultiplied(Boolean on) { premultiplied_ = on; }

// Versions settle the cheap case: an older first version answers TRUE at once. Equal versions, or
// a newer first one, lead to loading both objects and comparing their bytes.
Boolean EFFECT::hasChanged(CHANGE_RECORD*, PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second) {
    ENGINE_ROUTINE;
    if (!first || !second) return FALSE;
    const std::int32_t id = viewId();
    std::int32_t v_first = 0, v_second = 0;
    if (id <= 0 || !PERS_OBJECT_FILE::viewEntityVersions(first, second, id, &v_first, &v_second)) return FALSE;
    if (v_first < v_second) return TRUE;
    PERS_OBJECT_FILE* own = viewFile();
    if (!own) return FALSE;
    PERS_OBJECT* a = nullptr;
    PERS_OBJECT* b = nullptr;
    first->viewObject(id, &a);
    if (!statusFailed()) second->viewObject(id, &b);
    if (statusFailed() || !a || !b) return FALSE;
    // The class's stored body size as the file records it (its 4-byte
    // header counted), else the loaded bodies' own length.
    std::int32_t n = std::min(a->viewBodyLength(), b->viewBodyLength());
    std::uint16_t body_size = 0;
    std::uint8_t link_count = 0;
    // A recorded size of 12 caps the comparison at 8 bytes, because the 4 header bytes are skipped
    // in both bodies.
    if (own->viewStoredLayout(viewClassId(), &body_size, &link_count) && body_size > 4)
        n = std::min<std::int32_t>(n, body_size - 4);
    if (n <= 0) return FALSE;
    return std::memcmp(a->viewBody() + 4, b->viewBody() + 4, static_cast<std::size_t>(n)) != 0 ? TRUE : FALSE;
}

void EFFECT::_perform() {}

// A null target, or an output kind not listed here, drops the block without reporting anything.
void EFFECT::writeResult(char* buffer, const BBOX& box, int mode) {
    ENGINE_ROUTINE;
    if (output_kind_ == EFFECT_OUTPUT_SINK) {
        if (sink_) sink_->writeBlock(buffer, box, mode);
        return;
    }
    if (output_kind_ == EFFECT_OUTPUT_PICTURE) {
        if (output_picture_) output_picture_->update(buffer, box, mode);
    } else if (output_kind_ == EFFECT_OUTPUT_STORE) {
        if (output_store_) output_store_->writeBuffer(buffer, box, mode);
    }
}

BBOX EFFECT::viewPassBox() const {
    if (output_kind_ == EFFECT_OUTPUT_SINK && sink_) {
        const BBOX pass = sink_->viewPassBox();
        if (!pass.isEmpty()) return pass;
    }
    return attribute_box_;
}

void EFFECT::performOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    run(EFFECT_OUTPUT_PICTURE, picture, nullptr);
    if (statusFailed()) {
        // The buffers go on a level of their own: _perform's failure stays
        // the one reported.
        openLevel();
        releaseBuffers();
    }
}

void EFFECT::performOn(PIX_STORE* store) { run(EFFECT_OUTPUT_STORE, nullptr, store); }

// Sets both target pointers, the unused one to null, so that no target of an earlier pass stays
// reachable.
void EFFECT::run(std::int32_t kind, PICTURE* picture, PIX_STORE* store) {
    ENGINE_ROUTINE;
    output_kind_ = kind;
    output_picture_ = picture;
    output_store_ = store;
    _perform();
}

Boolean EFFECT::isStoreEffect(Otype type) { return performsWholeArea(type); }

void EFFECT::setVecSource(PIX_VEC_SOURCE* source) { vec_source_ = source; }

// The caller owns the copy. Parameters come from copyParametersTo, but the pass flags live in base
// fields and are assigned one by one, so a new per-pass flag in the base has to be added to that
// row too.
EFFECT* EFFECT::newWorkerCopy() {
    ENGINE_ROUTINE;
    const PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(viewClassId());
    if (!make) return nullptr;
    PERS_OBJECT* made = make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, viewClassId()), -1, -1);
    auto* copy = dynamic_cast<EFFECT*>(made);
    // The exact type is compared because copyParametersTo expects the same class; an object of a
    // derived class would pass the cast alone.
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
    copy->own_tile_buffer_ = own_tile_buffer_;
    copy->alpha_filter_ = alpha_filter_;
    copy->border_filter_ = border_filter_;
    // Every copy continues from the same generator state, so its next draw equals the one this
    // effect would make.
    copy->random_state_ = random_state_;
    return copy;
}

// Makes the same factory test that newWorkerCopy starts with, so FALSE means no worker copy could
// be made.
Boolean EFFECT::performsByTiles() {
    return PERS_CLASS_FACTORY::viewLoadConstructor(viewClassId()) ? TRUE : FALSE;
}

// Borrows the effect's own fields for one run and puts them back even when _perform reports a
// failure. Since those fields are shared state, one effect cannot serve two runs at the same time.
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
    // Held at 1 or more because it divides the distances below.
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
        // All n pixels, s units apart, must lie in the tile. With x 260, s 2 and n 3 the last one
        // is at 264; if tb.right is 263 the whole vector is skipped, not just that pixel.
        if (n <= 0 || y < tb.top || y > tb.bottom || x < tb.left || x + (n - 1) * s > tb.right) continue;
        // Distances are divided by the scale to find the tile's row and column: with tb.left 256,
        // s 2 and x 260 the column is 2, so reading starts 2 * pb bytes into the row.
        const std::uint8_t* from = pixels + ((y - tb.top) / s) * row_bytes + ((x - tb.left) / s) * pb;
        if (v->viewPixelType() == tile_type && v->viewStride() == pb) {
            // One block copy is possible only when the type matches and the vector's pixels are
            // spaced like the tile's.
            std::memcpy(v->viewDataPtr(), from, static_cast<std::size_t>(n) * static_cast<std::size_t>(pb));
        } else {
            v->storePixelsFrom(tile_type, from, pb, 0);
        }
    }
    list->popCursor();
}

// ---------------------------------------------------------------------------
// BOX_ROW_SOURCE

void BOX_ROW_SOURCE::setRegion(const BBOX& region) {
    // The region is clipped to the shape box, so setShapeBox has to come before this call.
    shape_.intersect(region, region_);
    x_ = region_.left;
    y_ = region_.top;
}

// Adds rows until the list is full or the region ends. x_ and y_ keep the place between calls, so
// the next call goes on where this one stopped.
void BOX_ROW_SOURCE::nextVectors(PIX_VEC_LIST* list, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    while (!region_.isEmpty() && y_ <= region_.bottom) {
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        // A row may be granted fewer pixels than asked for. At scale 1, in a region 100 pixels
        // wide, a first row of 64 moves x_ on by 64 and the next request is for 36.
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
    // Tested after the loop as well, because the row that filled the list may also have been the
    // region's last.
    if (region_.isEmpty() || y_ > region_.bottom) *done = TRUE;
}
