// TEXTURE (class id 186, body 136, links 12): the texture attenuator (kind 1)
// that brush and effect operations carry when the user paints with a paper
// texture from the texture library.
//
// Body: kept and copied as it is (136 bytes, zero for a new texture). Link
// 1: the texture's grey pixel store (one byte a pixel, type GRAY8), which
// the texture owns: the destructor lets go of it (its data freed) unless
// the texture's file unloaded it. Link 2 stays empty.
//
// Attenuation: the store repeats endlessly right and down from the origin,
// the top-left of the area last given to setArea. A value v that the
// operation loads (a coverage byte: the first byte of each pixel) at picture
// position (x, y) becomes v x (255 - t) / 255, truncated, with t the texel
// at ((x - origin x) mod width, (y - origin y) mod height): a texel of 0
// leaves it, 255 clears it; positions left of or above the origin are left
// as they are. Both load forms (pixel vectors, a tile over a box) work in
// picture positions, stepping by the list's or the tile's scale. Without a
// store (or with an unset one) every value is let through unchanged. The
// texels are read from the store when a load is prepared (initForLoad,
// beginLoad) and when the store link changes.
//
// Relief (applyEffect): the store in link 1, or with on_copy a fresh copy
// of it handed to the caller, is embossed: an opaque ARGB copy of the grey
// pixels (255, g, g, g) takes the effect over its whole box at the integer
// strength trunc(amount x 255) held to 0..255 (the effect's pixels
// composited at that strength), then, when twice the border is less than
// the box's width, the box loses the border on the left and on the right,
// and likewise in height; the kept box, back in grey, becomes the target's
// pixels (a store of the kept box's size, placed at 0, 0), and the target
// becomes link 1. With on_copy the caller owns the copy (let go with
// freeData and delete) and link 1's former store is neither changed nor
// deleted: the caller points link 1 back at it with setPixStore. Without a
// store or an effect it does nothing. Failures stay on the status stack;
// after one the copy is let go and link 1 keeps the store it had.
//
// A texture does not follow the geometry of the operation it belongs to:
// moveBy and resizeBy are accepted and change nothing; the other geometric
// entries are the attenuator base's (-3).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/masks/attenuator.h"

class EFFECT;

class TEXTURE : public ATTENUATOR {
public:
    static constexpr Otype CLASS_ID = 186;
    static constexpr std::uint32_t BODY_SIZE = 136;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int STORE_LINK = 1;

    // New (in no file): the body zeroed, no store. Loaded: the stored body
    // and store.
    explicit TEXTURE(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~TEXTURE() override;

    // Link 1 (null: none).
    PIX_STORE* viewPixStore() const noexcept;
    // Link 1 := store; the store it held is neither changed nor deleted
    // (the caller's from then on).
    void setPixStore(PIX_STORE* store);

    void applyEffect(EFFECT* effect, Boolean on_copy, PIX_STORE** copy, std::int32_t border, float amount);

    // ----- ATTENUATOR
    void setArea(const BBOX& area) override;
    void initForLoad(Otype pixel_type) override;
    void beginLoad() override;
    void endLoad() override {}
    void loadPixelData(TILE* tile, const BBOX& box) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    void moveBy(float, float) override {}
    void resizeBy(float, float, OP_RASTER_MGR*) override {}
    // A copy with this texture's body and a duplicate of its store (in a
    // duplication pass, the pass's copy; the store through the manager when
    // given); 1 "The process has run out of virtual memory" at
    // "TEXTURE::duplicate( OP_RASTER_MGR *, ATTENUATOR **, Boolean * )".
    void duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** copy, Boolean* created) override;

    // The texels read (for tests): width x height grey bytes, rows from the
    // top; empty without a store.
    const std::vector<std::uint8_t>& viewTexels() const noexcept { return texels_; }
    std::int32_t viewTexelWidth() const noexcept { return texel_width_; }
    std::int32_t viewTexelHeight() const noexcept { return texel_height_; }

private:
    // The store's pixels into texels_ (none without a set store).
    void readTexels();
    // v x (255 - texel) / 255 at picture position (x, y).
    std::int32_t attenuated(std::int32_t value, std::int32_t x, std::int32_t y) const noexcept;

    std::vector<std::uint8_t> texels_;
    std::int32_t texel_width_ = 0;
    std::int32_t texel_height_ = 0;
    const PIX_STORE* read_from_ = nullptr;  // the store texels_ came from
    std::int32_t origin_x_ = 0;
    std::int32_t origin_y_ = 0;
};

// Registers TEXTURE's load constructor.
void registerTextureClasses();
