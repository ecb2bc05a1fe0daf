// Add Noise: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/add_noise.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_DUPLICATE = "ADD_NOISE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The finaliser of a 32-bit hash: every input bit reaches every output bit.
inline std::uint32_t mixBits(std::uint32_t h) noexcept {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// One colour byte c of a pixel of alpha a with the draw n.
inline std::uint8_t noisy(std::int32_t c, std::int32_t a, std::int32_t n) noexcept {
    // An opaque pixel needs no division by alpha, so the noise is added directly.
    if (a == 255) return static_cast<std::uint8_t>(std::clamp(c + n, 0, 255));
    // The colour is stored multiplied by alpha: it is divided out, the noise added and held to
    // 0..255, and alpha multiplied back in. With c 64, a 128 and n 10 this is 127, then 137, then
    // 68. Alpha 0 would divide by zero, so the caller must keep clear pixels out.
    const std::int32_t v = std::clamp(c * 255 / a + n, 0, 255);
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(static_cast<float>(v * a) * 0.003921569f));
}

}  // namespace

ADD_NOISE_EFFECT::ADD_NOISE_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The defaults below are written only to an unattached object that has a body, so an attached
    // one keeps the values it holds.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setAmount(3);
    setSeed(-(std::rand() % 32768));
}

void ADD_NOISE_EFFECT::setSeed(std::int32_t seed) {
    std::int32_t word = seed;
    // The body receives the word as RANDOM::setSeed leaves it, not the argument itself.
    RANDOM::setSeed(&word, seed);
    setBodyInt32(SEED_OFFSET, word);
}

// A pure function of the seed and the tile's index, so a tile gets the same noise in whatever
// order tiles are worked on. The first tile uses the effect's seed unchanged; the others hash row
// and column in one after the other, so that swapping the two gives a different seed. The
// arithmetic is unsigned because the products are meant to wrap.
std::int32_t ADD_NOISE_EFFECT::tileSeed(std::int32_t seed, std::int32_t row, std::int32_t column) noexcept {
    if (row == 0 && column == 0) return seed;
    std::uint32_t h = mixBits(static_cast<std::uint32_t>(seed) ^ 0x9E3779B9u);
    h = mixBits(h ^ (static_cast<std::uint32_t>(row) * 0x27D4EB2Fu));
    h = mixBits(h ^ (static_cast<std::uint32_t>(column) * 0x165667B1u));
    // -1 .. -(2^31 - 2): each fills the table from a start of its own.
    return -static_cast<std::int32_t>(h % 2147483646u + 1u);
}

// Sets the state up as for tile 0, 0, so pixels can be noised before any setTile. With
// tile_row_pixels_ at 0, _applyEffect cannot work out a place and carries on from next_place_.
void ADD_NOISE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    std::int32_t word = viewSeed();
    RANDOM::setSeed(&word, word);
    tile_seed_ = tileSeed(viewSeed(), 0, 0);
    draws_ = RANDOM_STATE{};
    draws_.seed(tile_seed_);
    tile_left_ = tile_top_ = 0;
    tile_scale_ = 1;
    tile_row_pixels_ = 0;
    next_place_ = 0;
    POINT_EFFECT::initEffect(store, type);
}

// Restarts the draws for the new tile, so nothing drawn for the tile before affects it. A null
// tile is treated as tile 0, 0 with an unknown row width.
void ADD_NOISE_EFFECT::setTile(TILE* tile) {
    POINT_EFFECT::setTile(tile);
    std::int32_t row = 0, column = 0;
    tile_left_ = tile_top_ = 0;
    tile_scale_ = 1;
    tile_row_pixels_ = 0;
    if (tile) {
        tile->viewTileIndex(&row, &column);
        BBOX box;
        tile->viewBBox(box);
        tile_left_ = box.left;
        tile_top_ = box.top;
        tile_scale_ = std::max(tile->viewScale(), 1);
        // A tile without a pixel size leaves the row width 0, which also avoids a division by
        // zero.
        if (tile->viewPixelBytes() > 0) tile_row_pixels_ = tile->viewRowBytes() / tile->viewPixelBytes();
    }
    tile_seed_ = tileSeed(viewSeed(), row, column);
    draws_ = RANDOM_STATE{};
    draws_.seed(tile_seed_);
    next_place_ = 0;
}

// Brings the draws to the pixel numbered place, counted from the tile's start. The generator only
// runs forward, so an earlier place means seeding again and replaying from 0.
void ADD_NOISE_EFFECT::drawUpTo(std::int64_t place) {
    if (place < next_place_) {
        draws_ = RANDOM_STATE{};
        draws_.seed(tile_seed_);
        next_place_ = 0;
    }
    // A pixel uses one draw per colour byte and none for alpha; a one-byte pixel uses one. Going
    // from place 4 to 10 with 4-byte pixels passes over 6 * 3 = 18 draws. transformRun must use up
    // exactly this many per pixel.
    const std::int64_t skipped = (place - next_place_) * std::max(viewBytesPerPixel() - 1, 1);
    for (std::int64_t i = 0; i < skipped; ++i) draws_.next();
    next_place_ = place;
}

// Each call starts at place 0, so it repeats the tile's first draws instead of continuing the call
// before.
void ADD_NOISE_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    run_place_ = 0;
    run_x_ = 0;
    transformRun(pixels, count, 0, 0);
}

// The caller sets run_place_ and run_x_ first; x is then turned into a place by its distance from
// run_x_.
void ADD_NOISE_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t) {
    const std::int32_t b = viewBytesPerPixel();
    // At least 1, since the draw below takes a remainder by amount.
    const std::int32_t amount = std::max(viewAmount(), 1);
    drawUpTo(run_place_ + (x - run_x_));
    RANDOM_STATE& s = draws_;
    // The noise moves in steps of 2: for amount 3, draws with remainder 0, 1 and 2 give 3, 1 and
    // -1.
    const auto draw = [&]() { return amount - 2 * (s.next() % amount); };
    if (b == 1) {
        for (std::int32_t i = 0; i < count; ++i)
            pixels[i] = static_cast<std::uint8_t>(std::clamp(pixels[i] + draw(), 0, 255));
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(b) * i;
            const std::int32_t a = p[0];
            // Skipping keeps noisy from dividing by zero, and using up the draws keeps the later
            // pixels' noise the same whether or not this one is clear.
            if (a == 0) {
                // A clear pixel stays; its draws are passed over.
                for (std::int32_t k = 1; k < b; ++k) s.next();
                continue;
            }
            for (std::int32_t k = 1; k < b; ++k) p[k] = noisy(p[k], a, draw());
        }
    }
    // drawUpTo left next_place_ at the run's first pixel, so adding count makes it match the draws
    // used.
    next_place_ += count;
}

void ADD_NOISE_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    if (!scan || !edit || count <= 0) return;
    const Otype kind = scan->viewKind();
    if (kind < PIX_VEC_PIXEL || kind > PIX_VEC_ROW_COPY) {
        reportError(ADD_NOISE_UNKNOWN_VECTOR, MSG_ADD_NOISE_UNKNOWN_VECTOR, LOC_ADD_NOISE_APPLY);
        return;
    }
    // The place of the vector's first pixel in the tile (the runs follow it
    // one place a pixel).
    run_x_ = edit->viewX();
    // With rows of 256 pixels, scale 1 and a tile at left 256, top 0, the pixel at x 266, y 2 has
    // place 2 * 256 + 10 = 522. Without a row width the vector continues where the last one ended.
    run_place_ = tile_row_pixels_ > 0 ? static_cast<std::int64_t>((edit->viewY() - tile_top_) / tile_scale_) *
                                                tile_row_pixels_ +
                                            (edit->viewX() - tile_left_) / tile_scale_
                                      : next_place_;
    // A vector starting before the tile's origin can give a negative place, which the draws cannot
    // reach.
    if (run_place_ < 0) run_place_ = next_place_;
    // ARGB in and out, as the picture's vectors come: noised in the edit
    // vector itself, as the runs of the walker would leave it.
    if (viewPixelType() == RGBA8 && scan->viewPixelType() == RGBA8 && edit->viewPixelType() == RGBA8 &&
        scan->viewStride() == 4 && edit->viewStride() == 4) {
        // memmove, because the two vectors may share or overlap their memory.
        std::memmove(edit->pixelAt(0), scan->pixelAt(0), static_cast<std::size_t>(count) * 4);
        transformRun(edit->pixelAt(0), count, run_x_, edit->viewY());
        return;
    }
    // The members set above must be in place by now, as transformRun reads them to find each run's
    // draws.
    applyByRuns(scan, edit, count);
}

void ADD_NOISE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<ADD_NOISE_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean ADD_NOISE_EFFECT::isEquivalent(const EFFECT* other) {
    // The class is compared before the static_cast below, which checks nothing itself.
    if (!other || other->viewClassId() != CLASS_ID || !other->viewBody() || !viewBody()) return FALSE;
    const auto* o = static_cast<const ADD_NOISE_EFFECT*>(other);
    return o->viewSeed() == viewSeed() && o->viewAmount() == viewAmount() && o->viewFloat() == viewFloat() ? TRUE
                                                                                                               : FALSE;
}

// Does nothing for an effect of another class or when either body is absent. The seed is copied
// too, so the other effect draws the same noise pattern.
void ADD_NOISE_EFFECT::copyParametersTo(EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID) return;
    auto* o = dynamic_cast<ADD_NOISE_EFFECT*>(other);
    if (!o || !o->viewBody() || !viewBody()) return;
    o->setSeed(viewSeed());
    copyPointParametersTo(o);
}

// Only the amount is interpolated; the seed stays as it is, so the pattern does not jump between
// steps. TRUE means that the amount really changed.
Boolean ADD_NOISE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to)) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    // The second object is read only if the first read succeeded, so the first failure stays the
    // one reported.
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<ADD_NOISE_EFFECT*>(first);
    const auto* b = dynamic_cast<ADD_NOISE_EFFECT*>(second);
    if (!a || !b) return FALSE;
    const std::int32_t a1 = a->viewAmount(), a2 = b->viewAmount();
    // The cast drops the fraction: from 3 to 10 at t 0.5 gives 6.5, stored as 6.
    const auto amount = static_cast<std::int32_t>(static_cast<float>(a1) + static_cast<float>(a2 - a1) * t);
    if (amount == viewAmount()) return FALSE;
    setAmount(amount);
    return TRUE;
}

// ---------------------------------------------------------------------------
// ADD_NOISE_OP

ADD_NOISE_EFFECT* ADD_NOISE_OP::viewNoiseEffect() const noexcept {
    // Null when the operation has no effect or one of another class; the amount then reads as 0
    // and setting it does nothing.
    return dynamic_cast<ADD_NOISE_EFFECT*>(viewEffect());
}

std::int32_t ADD_NOISE_OP::viewAmount() const noexcept {
    const ADD_NOISE_EFFECT* effect = viewNoiseEffect();
    return effect ? effect->viewAmount() : 0;
}

void ADD_NOISE_OP::setAmount(std::int32_t amount) noexcept {
    if (ADD_NOISE_EFFECT* effect = viewNoiseEffect()) effect->setAmount(amount);
}

void registerAddNoiseClasses() {
    PERS_CLASS_FACTORY::registerClass(ADD_NOISE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The nothrow form makes a failed allocation return null
                                          // instead of throwing through the factory.
                                          return new (std::nothrow) ADD_NOISE_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(ADD_NOISE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ADD_NOISE_OP(ic);
                                      });
    registerEffectPairOf<ADD_NOISE_OP, ADD_NOISE_EFFECT>();
    // The session's op of the Add Noise command.
    registerCachedObject("AddNoiseOp", makeCachedObject<ADD_NOISE_OP>);
}
