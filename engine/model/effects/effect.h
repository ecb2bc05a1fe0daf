// EFFECT: the abstract base of the pixel algorithms (the effects).
//
// An effect holds an algorithm and its parameters; an effect operation owns
// one and hands it to the picture (PICTURE::applyEffect), a pixel store runs
// one over a box (PIX_STORE::effect, through PIX_STORE_EFFECT). An effect
// never decides where it is applied: the caller prepares it for one pass over
// one source store and one work pixel type and applies opacity, masks, the
// lens region and the attenuator when it writes the results back.
//
// Protocol of a pass:
//  1. initEffect(store, type): the source store and the work pixel type; the
//     base remembers the store, its type and scale, the work type with its
//     bytes per pixel, colour channels and maximum value, and the tile size,
//     and encodes black in the work type (once per work type: a second pass
//     of the same type keeps the black pixel as it is).
//  2. setInterp: the geometry interpreter of the pass (the picture's road;
//     nothing in the base). The store road hands its vector source through
//     setVecSource instead.
//  3. Either the whole-area road (performsWholeArea TRUE): setAttributes,
//     then performOn(picture) or performOn(store), whose _perform writes
//     blocks through writeResult; or the whole-store road (handlesWholeStore
//     TRUE, the transform effects): one performOnWholeStore with everything
//     the picture's tile walk would use; or the vector road: per tile,
//     setTile (the previous version of the tile being written) and
//     loadPixelData on the tile's vectors, which computes each vector's
//     pixels in the work type from that tile.
//  4. releaseBuffers.
// An effect whose performsWholeArea is FALSE is never asked to _perform;
// isSelfRendering is FALSE for every effect, so none renders itself (the
// render-self entry is left out).
//
// What an effect reads, on every road and every pass (the first perform,
// a replay of a box, of one lens, of a whole op layer, a fold, an open
// with a stale Save stamp): the picture below it in the stacking order as
// the graphics and operations before it left it, and nothing else.
//  - Its source is the version of the store it writes as last committed
//    (the tile walk's previous tile, the whole-area road's source store).
//    Before a recorded effect operation replays, the picture commits the
//    store the replay writes (PICTURE::softCommitActiveStore): two Negative
//    lenses over each other, or one lens holding Negative twice, give the
//    picture back where both cover it, however often it is replayed.
//  - Its result for a pixel depends on that pixel's source, its place and
//    the effect's stored parameters only: never on the order in which
//    pixels pass, the tile size, the box a replay covers or the number of
//    threads. Effects that draw random values are the exception: their
//    draws follow their tiles, from a state seeded per tile from a seed
//    kept in the body (ADD_NOISE_EFFECT), or from the base's own generator
//    (nextRandom), and such an effect starts every pass of a recorded copy
//    from a state kept in its body; their results are the same at every
//    thread count, and a picture keeps its tile size.
//  - A loaded effect keeps the parameters stored with it, so that a reopened
//    picture replays the pixels it showed when it was saved.
//
// Flags the caller sets before a pass: premultiplied input (setPremultiplied:
// the picture shows an overlay; neighbourhood effects undo the alpha
// premultiplication of their input), the own tile buffer (setOwnTileBuffer:
// the area effects read whole tiles of their own), and the stroke flag
// (setStroke: the pass follows a brush stroke dab by dab). The alpha filter
// and the border filter are the subclasses' (their constructors clear them).
//
// Body: 4 bytes, the in-memory header only (the effect word, which no effect
// reads or writes); the base stores no field and keeps no link. Subclasses
// append their fields and register their own class ids and sizes; a body of
// an older, shorter layout is widened with zeros by the persistent-object
// base.
//
// Failures go on the status stack; the base's unserved entries
// (loadPixelData, duplicate, isEquivalent) report -3 "Invalid invocation of
// the method" at a location naming them.
#pragma once

#include <cstdint>
#include <new>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/pixels/store/store_effect.h"

class GEOM_COMP;
class GEOM_INTERP;
class PERS_OBJECT_FILE;
class PICTURE;
class PIX_STORE;
class PIX_VEC;
class PIX_VEC_LIST;
class REGION_LAYER;
class TILE;

inline constexpr Status_Code EFFECT_INVALID_CALL = -3;
inline constexpr const char* MSG_EFFECT_INVALID_CALL = "Invalid invocation of the method";

// Where writeResult sends its blocks.
enum EFFECT_OUTPUT : std::int32_t {
    EFFECT_OUTPUT_PICTURE = 0,  // PICTURE::update
    EFFECT_OUTPUT_STORE = 1,    // PIX_STORE::writeBuffer
    EFFECT_OUTPUT_SINK = 2,     // a worker's tile of a tile-parallel pass
};

// writeResult's plain-copy mode (the buffer written as it is; the target
// applies its own opacity).
inline constexpr int EFFECT_WRITE_COPY = -2;

// What the picture hands an effect that processes the whole target store
// itself (EFFECT::performOnWholeStore), in the order of its tile walk.
struct WHOLE_STORE_PASS {
    GEOM_INTERP* interp = nullptr;
    float opacity = 1.0f;
    Boolean flag = FALSE;             // TRUE from PICTURE::applyEffect
    Boolean use_region_mask = FALSE;  // limit to the shown regions
    Boolean mask_flag = FALSE;        // the regions' coverage turned around
    std::int32_t value_1 = 0;
    std::int32_t value_2 = 0;
    Otype pixel_type = 0;             // the render pixel type
    PIX_STORE* store = nullptr;       // the render target
    BBOX replay_box;                  // the active replay box
    BBOX effect_box;                  // the interpreter's box, unclipped
    REGION_LAYER* region_layer = nullptr;
};

class EFFECT : public PERS_OBJECT, public PIX_STORE_EFFECT {
public:
    static constexpr Otype CLASS_ID = 291;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // Bytes of the black pixel buffer (the largest pixel is 5 bytes).
    static constexpr std::size_t BLACK_PIXEL_BYTES = 8;

    explicit EFFECT(const ImplConstr& ic);
    ~EFFECT() override;

    // ----- Virtual operations, in slot order.

    // Prepares a pass (see the protocol). The tile size comes from the store;
    // a failure there stops the preparation, the later members keeping their
    // earlier values. An unset store leaves the tile size and scale 0.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the effect's work buffers (nothing in the base).
    void releaseBuffers() override;
    // The geometry interpreter that drives the pass (nothing in the base).
    virtual void setInterp(GEOM_INTERP* interp);
    // The tile the next loadPixelData reads (remembered).
    void setTile(TILE* tile) override;
    // Computes the pixels of the vectors (-3 in the base).
    void loadPixelData(PIX_VEC_LIST* list) override;
    // Around a brush stroke the effect operation replays (nothing here).
    virtual void initForStroke();
    virtual void endStroke();
    // FALSE for every effect: none renders itself.
    virtual Boolean isSelfRendering() { return FALSE; }
    // A new effect with this one's parameters (-3 in the base, *copy kept).
    virtual void duplicate(EFFECT** copy);
    // The pixels an effect reads around each pixel it writes (0 here).
    void viewMargin(std::int16_t* margin) override;
    // The shape being filled (nothing in the base).
    virtual void setShape(GEOM_COMP* shape);
    // TRUE when the effect processes a whole area itself for that pixel
    // type (FALSE in the base: the vector road).
    virtual Boolean performsWholeArea(Otype type);
    // The own-tile-buffer flag (TRUE after construction).
    virtual void setOwnTileBuffer(Boolean on);
    // The area of a whole-area pass: its box, the box of the whole shape,
    // use alpha, invert alpha (remembered).
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // TRUE when the other effect computes the same pixels (-3 in the base,
    // FALSE answered).
    virtual Boolean isEquivalent(const EFFECT* other);
    // This effect's parameters into another effect of the same class
    // (nothing in the base).
    virtual void copyParametersTo(EFFECT* other);
    // TRUE for the geometric transform effects (FALSE here).
    virtual Boolean isTransformEffect();
    // Key-frame interpolation of the parameters between the versions of two
    // files at t; TRUE when they changed (FALSE here, nothing changed).
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t);
    // The premultiplied-input flag (FALSE after construction).
    virtual void setPremultiplied(Boolean on);
    // TRUE when the effect differs between two object files: FALSE when
    // either file does not hold its entity (no failure left); TRUE when the
    // first holds an older version than the second; otherwise, for an
    // effect of an object file, TRUE when the stored bodies of the two
    // copies differ over the class's stored body size. A failure of a call
    // answers FALSE with its error left. The record is the caller's (the
    // base does not touch it).
    virtual Boolean hasChanged(CHANGE_RECORD* record, PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second);
    // The whole-area algorithm (nothing in the base).
    virtual void _perform();
    // A block of the work type over the box (rows top first, unpadded) to the
    // output target: PICTURE::update in output mode 0, PIX_STORE::writeBuffer
    // in output mode 1, with the same three values; in output mode 2 (a
    // worker's run, performInto) the sink's writeBlock; nothing otherwise.
    virtual void writeResult(char* buffer, const BBOX& box, int mode);

    // ----- Further entries of this engine

    // TRUE when the effect processes the whole target store itself in place
    // of the picture's tile walk (FALSE in the base; the transform effects).
    virtual Boolean handlesWholeStore();
    // The whole-store run (nothing in the base).
    virtual void performOnWholeStore(const WHOLE_STORE_PASS& pass);
    // The stroke flag: TRUE while the pass follows a stroke dab by dab.
    virtual void setStroke(Boolean on) { stroke_ = on; }
    Boolean isStroke() const noexcept { return stroke_; }

    // ----- Runs

    // Output target the picture (mode 0), then _perform; when _perform
    // fails the work buffers are released and its failure stays the one
    // reported.
    void performOn(PICTURE* picture);
    // Output target the store (mode 1), then _perform; nothing more on a
    // failure (the store's road releases the buffers after a success only).
    void performOn(PIX_STORE* store) override;
    // The store's test: performsWholeArea for the store's type.
    Boolean isStoreEffect(Otype type) override;
    // The vector source of the store road: rows over the box, region by
    // region (null with 1 reported when memory runs out).
    void setVecSource(PIX_VEC_SOURCE* source) override;
    PIX_VEC_SOURCE* newBoxInterpreter() override;

    // ----- Tile-parallel passes (PIX_STORE_EFFECT; the picture's and the
    // store's passes)

    // A working copy for a worker: a new effect made by the class factory's
    // load constructor of this effect's class id (detached), given this
    // effect's parameters (copyParametersTo) and the flags set for the pass
    // (premultiplied, stroke, own tile buffer, alpha and border filters, the
    // generator's state); the caller prepares it as it prepares this
    // effect. Null, with nothing reported, when the factory makes no effect
    // of this class (or one of another type) or memory runs out.
    EFFECT* newWorkerCopy() override;
    // TRUE for an effect of a class the factory makes: its whole-area run
    // may be cut into one run a tile (each reading only its tile's part of
    // the box and the margin around it).
    Boolean performsByTiles() override;
    // One whole-area run of a worker: _perform with the sink's pinned view
    // as source store and every block written into the sink (the source
    // store and output target as they were afterwards). An effect reads its
    // source through viewSourceStore.
    void performInto(EFFECT_BLOCK_SINK* sink) override;

    // ----- State the subclasses read

    PIX_STORE* viewSourceStore() const noexcept { return source_store_; }
    // The source store's own pixel type.
    Otype viewSourceType() const noexcept { return source_type_; }
    // The work pixel type given to initEffect.
    Otype viewPixelType() const noexcept { return pixel_type_; }
    std::int32_t viewBytesPerPixel() const noexcept { return bytes_per_pixel_; }
    std::int32_t viewChannelCount() const noexcept { return channel_count_; }
    std::int32_t viewMaxValue() const noexcept { return max_value_; }
    std::int32_t viewScaleFactor() const noexcept { return scale_factor_; }
    void viewTileSize(std::uint32_t* width, std::uint32_t* height) const noexcept {
        *width = tile_width_;
        *height = tile_height_;
    }
    TILE* viewTile() const noexcept { return tile_; }
    // The black pixel of the work type (null before the first initEffect);
    // per-pixel paths use its buffer as a scratch pixel.
    std::uint8_t* viewBlackPixel() noexcept { return black_pixel_ptr_; }
    std::int32_t viewOutputKind() const noexcept { return output_kind_; }
    PICTURE* viewOutputPicture() const noexcept { return output_picture_; }
    PIX_STORE* viewOutputStore() const noexcept { return output_store_; }
    const BBOX& viewAttributeBox() const noexcept { return attribute_box_; }
    // The box of the whole pass a run belongs to (picture pixels): in a
    // worker's run of a tile-parallel pass the box the pass covers (the
    // run's own box is one tile's part of it), otherwise the attribute box.
    // Effects that lay a grid from the corner of their area read it.
    BBOX viewPassBox() const;
    Boolean viewUseAlpha() const noexcept { return use_alpha_; }
    Boolean viewInvertAlpha() const noexcept { return invert_alpha_; }
    Boolean isPremultiplied() const noexcept { return premultiplied_; }
    Boolean viewOwnTileBuffer() const noexcept { return own_tile_buffer_; }
    // Set: the convolution filters the alpha like the colours.
    Boolean viewAlphaFilter() const noexcept { return alpha_filter_; }
    void setAlphaFilter(Boolean on) noexcept { alpha_filter_ = on; }
    // Set: pixels near the store's edges are filtered like the others.
    Boolean viewBorderFilter() const noexcept { return border_filter_; }
    void setBorderFilter(Boolean on) noexcept { border_filter_ = on; }
    // The effect's own generator: each draw sets state := state x 1664525 +
    // 1013904223 (modulo 2^32) and answers the new state. Not persisted: a
    // new or duplicated effect starts at 0.
    std::uint32_t nextRandom() noexcept {
        random_state_ = random_state_ * 1664525u + 1013904223u;
        return random_state_;
    }
    std::uint32_t viewRandomState() const noexcept { return random_state_; }
    void setRandomState(std::uint32_t state) noexcept { random_state_ = state; }

protected:
    // The source pixels of every vector of the list, in the work type, read
    // from the current tile (a vector or pixel outside the tile is left as
    // it is). The helper of the test effects that compute a pixel from
    // itself.
    void loadSourcePixels(PIX_VEC_LIST* list);

private:
    // The output target set, then _perform.
    void run(std::int32_t kind, PICTURE* picture, PIX_STORE* store);

    std::int32_t tile_width_ = 0;
    std::int32_t tile_height_ = 0;
    std::int32_t channel_count_ = 0;
    std::int32_t bytes_per_pixel_ = 0;
    std::int32_t max_value_ = 0;
    std::int32_t scale_factor_ = 0;
    Otype source_type_ = 0;
    Otype pixel_type_ = 0;
    TILE* tile_ = nullptr;
    PIX_STORE* source_store_ = nullptr;
    std::uint8_t* black_pixel_ptr_ = nullptr;
    std::uint8_t black_pixel_[BLACK_PIXEL_BYTES] = {};
    std::int32_t output_kind_ = EFFECT_OUTPUT_PICTURE;
    PICTURE* output_picture_ = nullptr;
    PIX_STORE* output_store_ = nullptr;
    EFFECT_BLOCK_SINK* sink_ = nullptr;
    Boolean premultiplied_ = FALSE;
    Boolean alpha_filter_ = TRUE;
    Boolean border_filter_ = TRUE;
    Boolean own_tile_buffer_ = TRUE;
    std::uint32_t random_state_ = 0;
    PIX_VEC_SOURCE* vec_source_ = nullptr;
    BBOX attribute_box_;
    BBOX whole_box_;
    Boolean use_alpha_ = FALSE;
    Boolean invert_alpha_ = FALSE;
    Boolean stroke_ = FALSE;
};

// The duplicate of an effect of class E (its duplicate slot): a new E
// given this effect's parameters (copyParametersTo). Out of memory is
// reported at location; a failure of the constructor or the copy deletes
// the new effect and leaves *copy as it was.
template <class E>
void duplicateEffectAs(EFFECT* self, EFFECT** copy, const char* location) {
    ENGINE_ROUTINE;
    E* made = new (std::nothrow) E;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (!statusFailed()) self->copyParametersTo(made);
    if (statusFailed()) {
        delete made;
        return;
    }
    if (copy) *copy = made;
}

// A vector source of rows over a box: each region's rows, top first, each
// row as long as the list's bucket allows.
class BOX_ROW_SOURCE : public PIX_VEC_SOURCE {
public:
    void setShapeBox(const BBOX& rectangle) override { shape_ = rectangle; }
    void begin(Boolean) override {}
    void setRegion(const BBOX& region) override;
    void nextVectors(PIX_VEC_LIST* list, Boolean* done) override;
    void end() override {}

private:
    BBOX shape_;
    BBOX region_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};
