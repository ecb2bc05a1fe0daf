// EFFECT: the abstract base of the pixel algorithms (the effects), and
// BUILD_UP_EFFECT (class id 170), the effect painting goes through when an
// operation builds up.
//
// An effect holds an algorithm and its parameters; an effect operation owns
// one and hands it to the picture (PICTURE::applyEffect), a pixel store runs
// one over a box (PIX_STORE::effect, through PIX_STORE_EFFECT).
//
// Protocol of a pass:
//  1. initEffect(store, type): the source store and the work pixel type; the
//     base remembers the store, its type and scale, the work type with its
//     bytes per pixel, colour channels and maximum value, and the tile size.
//  2. setInterpreter / setInterp: the geometry interpreter or the store's
//     vector source (nothing in the base but remembering the latter).
//  3. Either the whole-area road (performsWholeArea TRUE): setAttributes,
//     then a run (performOnPicture or performOn(store)), whose _perform writes
//     rows through writeResult; or the whole-store road (handlesWholeStore
//     TRUE): one performOnWholeStore with everything the picture's tile walk
//     would use; or the vector road: per tile, setSourceTile (the previous
//     version of the tile being written) and loadPixelData on the tile's
//     vectors, which computes each vector's pixels in the work type from the
//     source tile.
//  4. releaseBuffers.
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
//    threads. An effect that draws random values draws them from the
//    pixel's place and a seed kept in its body (ADD_NOISE_EFFECT).
//  - A loaded effect keeps the parameters stored with it, so that a reopened
//    picture replays the pixels it showed when it was saved.
//
// Two flags the picture sets before a pass: the overlay flag
// (setPremultiplied: the picture shows an overlay, results are
// premultiplied) and the stroke flag (setStroke: the pass follows a brush
// stroke dab by dab).
//
// Body: 4 bytes, the in-memory header only (the effect word); the base
// stores no field and keeps no link. Subclasses register their own class
// ids and sizes.
//
// Failures go on the status stack; the base's unserved entries report -3
// "Invalid invocation of the method" at a location naming them.
#pragma once

#include <cstdint>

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

// Where writeResult sends rows.
enum EFFECT_OUTPUT : std::int32_t {
    EFFECT_OUTPUT_PICTURE = 0,  // PICTURE::update
    EFFECT_OUTPUT_STORE = 1,    // the store's pixels replaced
    EFFECT_OUTPUT_SINK = 2,     // a worker's tile of a tile-parallel pass
};

// writeResult's plain-copy mode (the buffer written as it is).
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
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit EFFECT(const ImplConstr& ic);
    ~EFFECT() override;

    // ----- Virtual operations, in order.

    // Remembers the store and the work type (see the protocol); an unset
    // store leaves the tile size and scale 0.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the effect's work buffers (nothing in the base).
    void releaseBuffers() override;
    // The geometry interpreter of the pass (nothing in the base).
    virtual void setInterpreter(GEOM_INTERP* interp);
    // The previous version of the tile being written (remembered).
    void setSourceTile(TILE* tile) override;
    // Computes the pixels of the vectors (-3 in the base).
    void loadPixelData(PIX_VEC_LIST* list) override;
    // Around a brush stroke (nothing in the base).
    virtual void initForStroke();
    virtual void endStroke();
    // A new effect with this one's parameters (-3 in the base, *copy kept).
    virtual void duplicate(EFFECT** copy);
    // The pixels an effect reads around each pixel it writes (0 here).
    void viewMargin(std::int16_t* margin) override;
    // The shape of the region the effect works in (nothing in the base).
    virtual void setRegionShape(GEOM_COMP* shape);
    // TRUE when the effect processes a whole area itself for that channel
    // type (FALSE in the base: the vector road).
    virtual Boolean performsWholeArea(Otype channel_type);
    // TRUE when the effect processes the whole target store itself in place
    // of the picture's tile walk (FALSE in the base).
    virtual Boolean handlesWholeStore();
    // The whole-store run (nothing in the base).
    virtual void performOnWholeStore(const WHOLE_STORE_PASS& pass);
    // The stroke flag: TRUE while the pass follows a stroke dab by dab.
    virtual void setStroke(Boolean on) { stroke_ = on; }
    Boolean isStroke() const noexcept { return stroke_; }
    // The area of a whole-area pass: its box (clipped), the whole box, use
    // alpha, invert alpha (remembered).
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // TRUE when the other effect computes the same pixels (-3 in the base).
    virtual Boolean isEquivalent(const EFFECT* other);
    // This effect's parameters into another effect of the same class
    // (nothing in the base).
    virtual void copyParametersTo(EFFECT* other);
    // TRUE for the geometric effects (FALSE here).
    virtual Boolean isSpecialTransform();
    // Key-frame interpolation of the parameters between the versions of two
    // files at t; TRUE when they changed (FALSE here).
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // TRUE when the parameters differ between the two versions (FALSE here;
    // the record's change bits are the caller's).
    virtual Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // The whole-area algorithm (nothing in the base).
    virtual void _perform();
    // A buffer of the work type over the box (rows top first, unpadded) to
    // the output target: the picture (PICTURE::update with the mode) or the
    // store (its pixels replaced). A box outside the store is clipped.
    virtual void writeResult(char* buffer, const BBOX& box, int mode);

    // ----- Runs

    // Output target the picture, then _perform; the work buffers are
    // released when _perform fails (the failure stays).
    void performOnPicture(PICTURE* picture);
    // Output target the store, then _perform.
    void performOn(PIX_STORE* store) override;
    // The store's test: performsWholeArea for the store's type.
    Boolean isStoreEffect() override;
    // The vector source of the store road: rows over the box, region by
    // region (null with 1 reported when memory runs out).
    void setInterp(PIX_VEC_SOURCE* interp) override;
    PIX_VEC_SOURCE* newBoxInterpreter() override;

    // ----- Tile-parallel passes (PIX_STORE_EFFECT; the picture's and the
    // store's passes)

    // A working copy for a worker: a new effect made by the class factory's
    // load constructor of this effect's class id (detached), given this
    // effect's parameters (copyParametersTo) and the flags set for the pass
    // (premultiplied, stroke, init flag); the caller prepares it as it
    // prepares this effect. Null, with nothing reported, when the factory
    // makes no effect of this class (or one of another type) or memory runs
    // out.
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
    Otype viewSourceType() const noexcept { return source_type_; }
    Otype viewPixelType() const noexcept { return pixel_type_; }
    std::int32_t viewBytesPerPixel() const noexcept { return bytes_per_pixel_; }
    std::int32_t viewChannelCount() const noexcept { return channel_count_; }
    std::int32_t viewMaxValue() const noexcept { return max_value_; }
    std::int32_t viewScaleFactor() const noexcept { return scale_factor_; }
    void viewTileSize(std::uint32_t* width, std::uint32_t* height) const noexcept {
        *width = tile_width_;
        *height = tile_height_;
    }
    TILE* viewSourceTile() const noexcept { return tile_; }
    std::int32_t viewOutputKind() const noexcept { return output_kind_; }
    PICTURE* viewOutputPicture() const noexcept { return output_picture_; }
    PIX_STORE* viewOutputStore() const noexcept { return output_store_; }
    const BBOX& viewAttributeBox() const noexcept { return attribute_box_; }
    Boolean viewUseAlpha() const noexcept { return use_alpha_; }
    Boolean viewInvertAlpha() const noexcept { return invert_alpha_; }
    // The flag area and convolution effects consult when they initialise.
    void setInitFlag(Boolean flag) noexcept { init_flag_ = flag; }
    Boolean viewInitFlag() const noexcept { return init_flag_; }
    // The picture shows an overlay: results are premultiplied.
    void setPremultiplied(Boolean on) noexcept { premultiplied_ = on; }
    Boolean isPremultiplied() const noexcept { return premultiplied_; }

protected:
    // The source pixels of every vector of the list, in the work type, read
    // from the source tile (a vector or pixel outside the tile is left as it
    // is). The helper of the effects that compute a pixel from itself.
    void loadSourcePixels(PIX_VEC_LIST* list);

private:
    // The output target set, then _perform.
    void run(std::int32_t kind, PICTURE* picture, PIX_STORE* store);

    PIX_STORE* source_store_ = nullptr;
    Otype source_type_ = 0;
    Otype pixel_type_ = 0;
    std::int32_t bytes_per_pixel_ = 0;
    std::int32_t channel_count_ = 0;
    std::int32_t max_value_ = 0;
    std::int32_t scale_factor_ = 0;
    std::uint32_t tile_width_ = 0;
    std::uint32_t tile_height_ = 0;
    TILE* tile_ = nullptr;
    PIX_VEC_SOURCE* vec_source_ = nullptr;
    std::int32_t output_kind_ = EFFECT_OUTPUT_PICTURE;
    PICTURE* output_picture_ = nullptr;
    PIX_STORE* output_store_ = nullptr;
    EFFECT_BLOCK_SINK* sink_ = nullptr;
    BBOX attribute_box_;
    BBOX whole_box_;
    Boolean use_alpha_ = FALSE;
    Boolean invert_alpha_ = FALSE;
    Boolean init_flag_ = FALSE;
    Boolean premultiplied_ = FALSE;
    Boolean stroke_ = FALSE;
};

// The session's build-up effect: a stand-in until painting's build-up lands
// (no algorithm of its own; body 12, no link).
class BUILD_UP_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 170;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    explicit BUILD_UP_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // A new free-standing build-up effect with this one's body. Out of
    // memory: 1 at "BUILD_UP_EFFECT::duplicate( EFFECT ** )".
    void duplicate(EFFECT** copy) override;
};

// Registers the load constructor of the build-up effect (kept by the raster
// operations that paint with build-up).
void registerBuildUpEffectClass();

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
