// TEXTURE (class id 186, body 136, links 12): the paper texture, a grey
// pixel store kept in a texture library, used as the attenuator (kind 1)
// of painting operations.
//
// Body (offsets from the start of the body, little-endian):
//     0  4  zero
//     4 63  name, NUL-terminated (at most 62 characters kept)
//    67 65  second name: the library file the texture was made in (at most
//           64 characters kept)
//   132  4  int32 quality of the store: -1 pages kept raw, 0 or more JPEG
//           at that level. New textures 0; a texture read from a file whose
//           schema is below 2.4 reads -1.
// Link 1: the texture store, a COMPRESSED_RASTER of grey pixels (GRAY8)
// made outside any file and written into the library when it commits; the
// texture owns it (its data freed and deleted with the texture unless the
// texture's file unloaded it). Link 2 is never set by the texture; a
// duplicate starts without it.
//
// Attenuation (the calling order of a painting operation): setPlacement
// (setArea) with the box painted, whose top left is the texture's origin;
// setTargetPixelType (initForLoad); beginLoad; any number of loadPixelData;
// endLoad. The store in use is link 1 when the reduction factor (the
// current picture's fast-mode factor, 0 counted as 1) is below 2, else the
// reduced store, a point-sampled view of link 1 at that factor made on
// first use. Texture width and height are the store's size divided by its
// scale. A value v at picture position (x, y) becomes v x (255 - t) / 255,
// truncated, where t is the texel at column ((x - origin x) / N) mod width
// and row ((y - origin y) / N) mod height, N the scale of the store in use:
// a texel of 0 leaves it, 255 clears it; left of or above the origin
// nothing changes. The tile form attenuates every byte of each pixel of the
// tile inside the box (pixels at the tile's scale); the vector form the
// alpha of each vector pixel. Texels are fetched in runs that stay inside
// one tile row of the texture store, and one tile is kept between runs. A
// texture whose store is missing, unset or of zero width or height lets
// every value through.
//
// Relief (applyEffect): the store in link 1, or with on_copy a fresh copy
// of it handed to the caller, is embossed: an opaque ARGB copy of the grey
// pixels (255, g, g, g) takes the effect over its whole box at the integer
// strength trunc(amount x 255) held to 0..255, then, when twice the border
// is less than the box's width, the box loses the border on the left and
// on the right, and likewise in height; the kept box, back in grey, becomes
// the target's pixels (a store of the kept box's size, placed at 0, 0), and
// the target becomes link 1. With on_copy the caller owns the copy (let go
// with freeData and delete) and link 1's former store is neither changed
// nor deleted. Without a store or an effect it does nothing.
//
// Offline store (createOfflinePixStore): for a current picture that is a
// reduced copy of factor R, the given store scaled by 1/R into a raster
// file of the texture's library (or of the picture's raster manager's
// file). The factor last built for is one value for the whole process:
// a call with the same R does nothing, also for another texture. Without a
// store nothing is done.
//
// A texture does not follow the geometry of the operation it belongs to:
// moveBy and resizeBy are accepted and change nothing; the other geometric
// entries are the attenuator base's (-3).
#pragma once

#include <cstdint>

#include "engine/geometry/masks/attenuator.h"

class EFFECT;
class TILE;

class TEXTURE : public ATTENUATOR {
public:
    static constexpr Otype CLASS_ID = 186;
    static constexpr std::uint32_t BODY_SIZE = 136;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int STORE_LINK = 1;
    static constexpr int SECOND_LINK = 2;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_FIELD = 63;
    static constexpr std::size_t SECOND_NAME_OFFSET = 67;
    static constexpr std::size_t SECOND_NAME_FIELD = 65;
    static constexpr std::size_t QUALITY_OFFSET = 132;

    // New (in no file): the body zeroed (quality 0), no store. Loaded: the
    // stored body and store; quality -1 from a file below schema 2.4.
    explicit TEXTURE(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // New, with its names (either may be null).
    TEXTURE(const char* name, const char* second_name,
            const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Clears the session's current texture when it is this one.
    ~TEXTURE() override;

    const char* viewName() const noexcept;
    const char* viewSecondName() const noexcept;
    std::int32_t viewQuality() const noexcept;
    void setName(const char* name) noexcept;
    void setSecondName(const char* name) noexcept;
    void setQuality(std::int32_t quality) noexcept;

    // Link 1 (null: none).
    PIX_STORE* viewPixStore() const noexcept;
    // Link 1 := store; the store it held is neither changed nor deleted
    // (the caller's from then on).
    void setPixStore(PIX_STORE* store);

    // The texture store made anew from the box of the source (clipped to
    // the source's box) in grey, as a COMPRESSED_RASTER at the texture's
    // quality (below 0 raw), committed; the old link 1 is forgotten, not
    // deleted. Then the names. The manager is not used. Out of memory: 1
    // at "TEXTURE::createFrom( PIX_STORE *, const BBOX&, \t\t\t\tOP_RASTER_MGR *,
    // vchar * )". The second form ignores its two extra arguments.
    void createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr, const char* name,
                    const char* second_name);
    void createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr, const char* name, PIX_STORE* unused_store,
                    std::int32_t unused_value, const char* second_name);

    void setPlacement(const BBOX& box);
    void setTargetPixelType(Otype type);

    // The texel at (x, y) in units of the store in use from the origin
    // (any values; the texture repeats) and how many of the wanted ones
    // follow it in the same tile row, cut at the texture's right edge.
    // Null (and 0) when no tile could be had. Between beginLoad and endLoad.
    const std::uint8_t* _viewTexels(std::int64_t x, std::int64_t y, std::int32_t wanted, std::int32_t* count);
    // The reduced store made anew at the factor (none for 1 or below).
    void _makeReducedStore(std::int32_t factor);

    void applyEffect(EFFECT* effect, Boolean on_copy, PIX_STORE** copy, std::int32_t border, float amount);

    // The offline store for a reduced current picture (see the header).
    // Out of memory: 1 at "TEXTURE::createOfflinePixStore( PIX_STORE ** )".
    void createOfflinePixStore(PIX_STORE* store);
    PIX_STORE* viewOfflineStore() const noexcept { return offline_; }
    // The factor the offline store was last built for (-1: none yet), and
    // its reset (a new process's start, for tests).
    static std::int32_t viewOfflineFactor() noexcept;
    static void forgetOfflineFactor() noexcept;

    // ----- ATTENUATOR
    void setArea(const BBOX& area) override { setPlacement(area); }
    void initForLoad(Otype pixel_type) override { setTargetPixelType(pixel_type); }
    void beginLoad() override;
    void endLoad() override;
    void loadPixelData(TILE* tile, const BBOX& box) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    void moveBy(float, float) override {}
    void resizeBy(float, float, OP_RASTER_MGR*) override {}
    void makeLowResStore(int factor) override { _makeReducedStore(factor); }
    // A copy with this texture's names and quality (in a duplication pass,
    // the pass's copy, made once): the store compressed into a new
    // COMPRESSED_RASTER unless the current picture is importing or the
    // store is compressed already, else the store's own duplicate through
    // the manager. Out of memory: 1 at "TEXTURE::duplicate( OP_RASTER_MGR *,
    // ATTENUATOR ** )"; a texture made before a failure is deleted.
    void duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** copy, Boolean* created) override;

    // The texture's size in units of the store in use (0 before a load or
    // without a store).
    std::int32_t viewTexelWidth() const noexcept { return width_; }
    std::int32_t viewTexelHeight() const noexcept { return height_; }
    // The store the last load read (link 1 or the reduced store).
    PIX_STORE* viewStoreInUse() const noexcept { return in_use_; }

private:
    void setField(std::size_t offset, std::size_t field, const char* text) noexcept;
    // Opens the store in use and reads its geometry (beginLoad's work).
    void prepare();
    void releaseCachedTile() noexcept;
    // Attenuates count values spaced step bytes apart, starting at p, the
    // first at texel column cx of texture row ty.
    void attenuateRun(std::uint8_t* p, std::int32_t count, std::int32_t bytes, std::int64_t cx, std::int64_t ty);

    BBOX placement_;
    std::int32_t origin_x_ = 0, origin_y_ = 0;
    std::int32_t target_bytes_ = 1, store_bytes_ = 1;
    PIX_STORE* in_use_ = nullptr;  // opened by prepare, closed by endLoad
    std::int32_t scale_ = 1;
    std::int32_t width_ = 0, height_ = 0;
    std::int32_t tile_width_ = 0, tile_height_ = 0, tile_rows_ = 0, tile_columns_ = 0;
    std::int32_t tile_bytes_ = 0;
    TILE* tile_ = nullptr;
    std::int32_t tile_row_ = -1, tile_column_ = -1;
    PIX_STORE* offline_ = nullptr;
};

// Registers TEXTURE's load constructor.
void registerTextureClasses();
