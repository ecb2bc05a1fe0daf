/*
 * Holds a grey raster as a texture and uses it to weaken pixels or alpha values, repeating it
 * endlessly from an origin. prepare() opens the full or the reduced store and notes its size,
 * scale and tile layout; _viewTexels() then serves runs of texels from one cached tile; endLoad()
 * gives the tile back and closes the store. The two loadPixelData() methods do this themselves
 * unless beginLoad() has already opened a store. Other methods create, emboss, duplicate and
 * downscale the store, and the ones that replace it call endLoad() so that no open tile outlives
 * it.
 */
#include "engine/libraries/textures/texture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/formats/compressed_raster.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster_file.h"
#include "engine/pixels/tiles/tile.h"

namespace {
constexpr const char* LOC_CREATE_FROM = "TEXTURE::createFrom( PIX_STORE *, const BBOX&, \t\t\t\tOP_RASTER_MGR *, vchar * )";
constexpr const char* LOC_DUPLICATE = "TEXTURE::duplicate( OP_RASTER_MGR *, ATTENUATOR ** )";
constexpr const char* LOC_APPLY = "TEXTURE::applyEffect( EFFECT *, Boolean, PIX_STORE **, long, float )";
constexpr const char* LOC_OFFLINE = "TEXTURE::createOfflinePixStore( PIX_STORE ** )";
constexpr const char* LOC_REDUCED = "TEXTURE::_makeReducedStore( int )";

// The factor the offline store was last built for, one for the process.
std::int32_t offline_factor = -1;

// A store of the engine's own making let go: its data freed, deleted.
void letGo(PIX_STORE* store) noexcept {
    // The data is freed before the object is deleted. With an error pending this happens on a new
    // level, so that freeData() does not start under the old error.
    if (!store) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    store->freeData();
    delete store;
}

// As the deleter of OwnedStore it gives temporary stores the same treatment as letGo(), so the
// early returns in applyEffect() need no cleanup of their own.
struct StoreLetGo {
    void operator()(PIX_STORE* store) const noexcept { letGo(store); }
};
using OwnedStore = std::unique_ptr<PIX_STORE, StoreLetGo>;

std::int32_t bytesOf(Otype type) noexcept {
    // Types 1 to 25 index the table; for others the answer is 1. Entries below 1 are raised to 1
    // as well, so a texel step built from this never stands still.
    return type > 0 && type < 26 ? std::max<std::int32_t>(pixBytesPerPixel[type], 1) : 1;
}

std::int64_t floorMod(std::int64_t a, std::int64_t m) noexcept {
    // The C++ remainder takes the sign of a: -1 % 64 is -1, which becomes 63 here. That lets the
    // texture repeat to the left of and above its origin too. m must be positive.
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

PICTURE* currentPicture() noexcept {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Gives an unset compressed store that the caller owns, or null with the error reported. The
// status is tested after new because a constructor can fail without returning null.
COMPRESSED_RASTER* newCompressedRaster(std::int32_t quality, const char* location) {
    auto* store = new (std::nothrow) COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (statusFailed()) {
        delete store;
        return nullptr;
    }
    // Any negative quality is passed on as -1.
    store->setCompressLevel(quality < 0 ? -1 : quality);
    return store;
}

}  // namespace

TEXTURE::TEXTURE(const ImplConstr& ic) : ATTENUATOR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setKind(KIND_TEXTURE);
    if (!viewBody()) return;
    // A texture in no file is new and starts with an empty store link. One from a file keeps its
    // link and goes on to the version test.
    if (!viewFile()) {
        setLinkAt(STORE_LINK, nullptr);
        return;
    }
    // Files below schema 2.4 kept the store raw.
    std::int16_t major = static_cast<std::int16_t>(PERS_SCHEMA_MAJOR);
    std::int16_t minor = static_cast<std::int16_t>(PERS_SCHEMA_MINOR);
    viewFile()->viewVersion(&major, &minor);
    if (statusFailed()) return;
    // Versions 1.9 and 2.3 get quality -1, while 2.4 and 3.0 keep the stored value. major and
    // minor start at the current schema.
    if (major < 2 || (major == 2 && minor < 4)) setBodyInt32(QUALITY_OFFSET, -1);
}

// The delegated constructor has run to its end before this body starts, so the kind and link are
// set before the names are written.
TEXTURE::TEXTURE(const char* name, const char* second_name, const ImplConstr& ic) : TEXTURE(ic) {
    if (statusFailed() || !viewBody()) return;
    setName(name);
    setSecondName(second_name);
}

TEXTURE::~TEXTURE() {
    // The session's current texture never names a deleted one: a library's
    // close unloads its textures, whichever library the session shows.
    if (theSession) {
        ATTENUATOR* current = nullptr;
        theSession->viewCurrentTexture(&current);
        if (current == this) theSession->setCurrentTexture(nullptr);
    }
    // The tile goes back through in_use_->releaseTile(), so it has to be released before that
    // store is closed and forgotten.
    releaseCachedTile();
    if (in_use_) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        in_use_->close(TRUE);
        if (statusFailed()) clearError();
        in_use_ = nullptr;
    }
    letGo(offline_);
    offline_ = nullptr;
    // The offline store is in no link and is let go in either case. The linked stores are left
    // alone when the file is unloading the texture.
    if (isUnloaded() || !viewBody()) return;
    PIX_STORE* store = viewPixStore();
    // The slot count is checked first because a texture may have fewer link slots than SECOND_LINK
    // needs.
    PERS_OBJECT* second = viewLinkSlotCount() >= SECOND_LINK ? viewLinkSlot(SECOND_LINK).object : nullptr;
    setLinkAt(STORE_LINK, nullptr);
    if (second) {
        setLinkAt(SECOND_LINK, nullptr);
        delete second;
    }
    letGo(store);
}

const char* TEXTURE::viewName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + NAME_OFFSET) : "";
}

const char* TEXTURE::viewSecondName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + SECOND_NAME_OFFSET) : "";
}

std::int32_t TEXTURE::viewQuality() const noexcept { return viewBody() ? viewBodyInt32(QUALITY_OFFSET) : 0; }

// Clears the field, then copies at most field - 1 bytes, so the text always ends in NUL. The
// clearing comes before the text is read, so text must not point into the same field; null just
// empties it.
void TEXTURE::setField(std::size_t offset, std::size_t field, const char* text) noexcept {
    if (!viewBody()) return;
    std::uint8_t* at = viewBody() + offset;
    std::memset(at, 0, field);
    if (!text) return;
    const std::size_t length = std::min(std::strlen(text), field - 1);
    std::memcpy(at, text, length);
}

void TEXTURE::setName(const char* name) noexcept { setField(NAME_OFFSET, NAME_FIELD, name); }
void TEXTURE::setSecondName(const char* name) noexcept { setField(SECOND_NAME_OFFSET, SECOND_NAME_FIELD, name); }
void TEXTURE::setQuality(std::int32_t quality) noexcept {
    if (viewBody()) setBodyInt32(QUALITY_OFFSET, quality);
}

PIX_STORE* TEXTURE::viewPixStore() const noexcept {
    // Null for a missing body, an empty link or a linked object of another type. The store
    // returned may still be unset, which is why callers test isSet() as well.
    return viewBody() ? dynamic_cast<PIX_STORE*>(viewLinkSlot(STORE_LINK).object) : nullptr;
}

// Makes store the texture's raster and measures it. The load is ended first, as the open store may
// be the one being replaced. The earlier store is only unlinked here; letting it go is the
// caller's business.
void TEXTURE::setPixStore(PIX_STORE* store) {
    endLoad();
    setLinkAt(STORE_LINK, store);
    // The reduced store was a view of the old store.
    setReducedStore(nullptr);
    width_ = height_ = 0;
    if (store && store->isSet()) {
        BBOX box;
        store->viewBBox(&box);
        // The box is in unreduced coordinates, so it is divided by the store's scale to count
        // texels: a box 512 wide at scale 2 gives 256. The scale is held to at least 1 so the
        // division is valid.
        const std::int32_t s = std::max<std::int32_t>(static_cast<std::int32_t>(store->scaleFactor()), 1);
        width_ = box.viewWidth() / s;
        height_ = box.viewHeight() / s;
    }
}

void TEXTURE::createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR*, const char* name,
                         const char* second_name) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    endLoad();
    setLinkAt(STORE_LINK, nullptr);
    setReducedStore(nullptr);
    COMPRESSED_RASTER* store = newCompressedRaster(viewQuality(), LOC_CREATE_FROM);
    if (!store) return;
    // Linked while still empty, so the texture owns the store from here on whatever fails below.
    // After an error the link can therefore hold a store that is unset.
    setLinkAt(STORE_LINK, store);
    BBOX source_box;
    if (source) source->viewBBox(&source_box);
    BBOX clipped(std::max(box.top, source_box.top), std::max(box.left, source_box.left),
                 std::min(box.right, source_box.right), std::min(box.bottom, source_box.bottom));
    // Without a source, or with a box that lies wholly outside it, there are no texels to take and
    // the call fails.
    if (!source || clipped.isEmpty()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_CREATE_FROM);
        return;
    }
    store->createBlank(static_cast<std::uint32_t>(clipped.viewWidth()), static_cast<std::uint32_t>(clipped.viewHeight()),
                       GRAY8, 0, 0, 0);
    LONG_POINT at(clipped.left, clipped.top);
    // The copy turns the source pixels into the store's GRAY8, and commit() follows only if that
    // succeeded. Size and names are set after both.
    if (!statusFailed()) store->copyFrom(source, clipped, at, 1.0f, -1, -1, 0);
    if (!statusFailed()) store->commit();
    if (statusFailed()) return;
    width_ = clipped.viewWidth();
    height_ = clipped.viewHeight();
    setName(name);
    // A null second name keeps the one already there, whereas a null name passed to setName()
    // clears the field.
    if (second_name) setSecondName(second_name);
}

void TEXTURE::createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr, const char* name, PIX_STORE*,
                         std::int32_t, const char* second_name) {
    createFrom(source, box, mgr, name, second_name);
}

// Only the top left corner steers the loading: texel (0, 0) falls on it, and pixels left of or
// above it are not touched. The right and bottom edges do not limit the texture, which repeats.
void TEXTURE::setPlacement(const BBOX& box) {
    placement_ = box;
    origin_x_ = box.left;
    origin_y_ = box.top;
}

void TEXTURE::setTargetPixelType(Otype type) {
    target_bytes_ = bytesOf(type);
    PIX_STORE* store = viewPixStore();
    // This is the full store's texel size. prepare() sets it again from the store it really opens.
    store_bytes_ = store && store->isSet() ? bytesOf(store->pixelType()) : 1;
}

// Replaces the reduced view of the store. A factor of 1 or less, or an unset store, leaves none,
// and prepare() then falls back to the full store.
void TEXTURE::_makeReducedStore(std::int32_t factor) {
    ENGINE_ROUTINE;
    setReducedStore(nullptr);
    PIX_STORE* store = viewPixStore();
    if (factor <= 1 || !store || !store->isSet()) return;
    FAST_RASTER* reduced = FAST_RASTER::makeReducedView(store, factor, LOC_REDUCED);
    if (reduced) setReducedStore(reduced);
}

// Opens the store to read from and works out what _viewTexels() needs. A load still open is ended
// first, so each open has its own close. When there is nothing to read, width_ and height_ stay 0,
// which the loading methods take as a texture without effect.
void TEXTURE::prepare() {
    ENGINE_ROUTINE;
    endLoad();
    width_ = height_ = 0;
    PIX_STORE* full = viewPixStore();
    if (!full || !full->isSet()) return;
    const std::int32_t factor = viewScaleFactor();
    if (statusFailed()) return;
    // The reduced store is used only when the scale factor is 2 or more and such a store exists.
    PIX_STORE* store = factor >= 2 && viewReducedStore() ? viewReducedStore() : full;
    store->open(TRUE);
    if (statusFailed()) return;
    // Set only after open() has succeeded, so endLoad() never closes a store that was not opened.
    in_use_ = store;
    scale_ = std::max<std::int32_t>(static_cast<std::int32_t>(store->scaleFactor()), 1);
    BBOX box;
    store->viewBBox(&box);
    // As in setPixStore(), the box is divided by the scale: 1024 across in a store reduced by 4
    // gives 256 texels. scale_ later turns pixel distances into texel positions.
    width_ = box.viewWidth() / scale_;
    height_ = box.viewHeight() / scale_;
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    store->viewTileSize(&tw, &th);
    store->viewTileCounts(&rows, &columns);
    tile_width_ = static_cast<std::int32_t>(tw);
    tile_height_ = static_cast<std::int32_t>(th);
    tile_rows_ = static_cast<std::int32_t>(rows);
    tile_columns_ = static_cast<std::int32_t>(columns);
    store_bytes_ = bytesOf(store->pixelType());
    tile_bytes_ = store_bytes_ * tile_width_ * tile_height_;
    // A texture without texels lets every value through.
    if (tile_width_ <= 0 || tile_height_ <= 0 || tile_rows_ <= 0 || tile_columns_ <= 0) width_ = height_ = 0;
}

// Keeps the store open across several loadPixelData() calls, which see in_use_ set and leave it
// open. endLoad() must follow.
void TEXTURE::beginLoad() { prepare(); }

void TEXTURE::releaseCachedTile() noexcept {
    if (!tile_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // A tile belongs to the store that lent it and goes back there; with no store open it is
    // deleted directly.
    if (in_use_) in_use_->releaseTile(tile_);
    else delete tile_;
    if (statusFailed()) clearError();
    tile_ = nullptr;
    // No real tile has index -1, so the next _viewTexels() call has to fetch one.
    tile_row_ = tile_column_ = -1;
}

void TEXTURE::endLoad() {
    releaseCachedTile();
    if (!in_use_) return;
    ENGINE_ROUTINE;
    const bool pending = statusFailed();
    // With an error pending, the close runs on its own level, whose errors are then cleared. With
    // none pending, a failed close stays reported.
    if (pending) openLevel();
    in_use_->close(TRUE);
    if (pending) clearError();
    in_use_ = nullptr;
}

// Finds the texel at (x, y), wrapped into the texture, and tells through count how many can be
// read on from there. With width 100, tiles 64 wide, x = -10 and wanted = 50: xx is 90, the column
// is 1, in_x is 26, and the run is the least of 50, 38 and 10, so 10. The pointer holds only until
// another tile is fetched or the load ends.
const std::uint8_t* TEXTURE::_viewTexels(std::int64_t x, std::int64_t y, std::int32_t wanted, std::int32_t* count) {
    ENGINE_ROUTINE;
    *count = 0;
    if (!in_use_ || width_ <= 0 || height_ <= 0 || wanted <= 0) return nullptr;
    const std::int64_t yy = floorMod(y, height_);
    const std::int64_t xx = floorMod(x, width_);
    const auto row = static_cast<std::int32_t>((yy / tile_height_) % tile_rows_);
    const auto column = static_cast<std::int32_t>((xx / tile_width_) % tile_columns_);
    // Neighbouring requests mostly fall in the same tile, so the last one is kept. Its row and
    // column are noted only after a successful fetch, so a failed one is not taken for cached.
    if (!tile_ || row != tile_row_ || column != tile_column_) {
        releaseCachedTile();
        in_use_->viewTile(row, column, &tile_);
        if (statusFailed() || !tile_) {
            tile_ = nullptr;
            return nullptr;
        }
        tile_row_ = row;
        tile_column_ = column;
    }
    const std::int64_t in_x = xx % tile_width_;
    const std::int64_t in_y = yy % tile_height_;
    // A run stops at the tile's edge, where memory no longer continues the row, and at the
    // texture's edge, where the pattern starts again.
    const std::int64_t run = std::min<std::int64_t>({wanted, tile_width_ - in_x, width_ - xx});
    *count = static_cast<std::int32_t>(run);
    return tile_->viewPixels() + in_y * tile_->viewRowBytes() + in_x * store_bytes_;
}

// Multiplies count pixels of the given byte size by what the texels let through. A run may cross
// tiles and repeats: each turn handles the n texels that _viewTexels() could give and asks again
// from cx + n. If none come back, the remaining pixels stay as they are.
void TEXTURE::attenuateRun(std::uint8_t* p, std::int32_t count, std::int32_t bytes, std::int64_t cx, std::int64_t ty) {
    const std::int32_t step = store_bytes_;
    while (count > 0) {
        std::int32_t n = 0;
        const std::uint8_t* texel = _viewTexels(cx, ty, count, &n);
        if (!texel || n <= 0) return;
        // Four-byte pixels with one-byte texels get a loop with fixed steps; the arithmetic is the
        // same as in the general loop.
        if (bytes == 4 && step == 1) {
            for (std::int32_t j = 0; j < n; ++j) {
                // Texel 0 leaves a pixel unchanged and 255 clears it. Value 200 under texel 55 has
                // keep 200 and becomes 200 * 200 / 255 = 156, rounded down. The pixel's bytes all
                // take the same factor.
                const std::uint32_t keep = 255u - texel[j];
                for (int b = 0; b < 4; ++b) p[4 * j + b] = static_cast<std::uint8_t>(p[4 * j + b] * keep / 255u);
            }
        } else {
            for (std::int32_t j = 0; j < n; ++j) {
                // Of a texel with several bytes only the first one counts.
                const std::uint32_t keep = 255u - texel[static_cast<std::ptrdiff_t>(j) * step];
                for (std::int32_t b = 0; b < bytes; ++b)
                    p[j * bytes + b] = static_cast<std::uint8_t>(p[j * bytes + b] * keep / 255u);
            }
        }
        p += static_cast<std::ptrdiff_t>(n) * bytes;
        cx += n;
        count -= n;
    }
}

void TEXTURE::loadPixelData(TILE* tile, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!tile || statusFailed()) return;
    // A store opened here is closed again here; one opened by beginLoad() stays open for the next
    // call.
    const bool own_load = in_use_ == nullptr;
    if (own_load) prepare();
    if (statusFailed() || !in_use_ || width_ <= 0 || height_ <= 0) {
        if (own_load) endLoad();
        return;
    }
    BBOX tile_box;
    tile->viewBBox(tile_box);
    BBOX inside;
    box.intersect(tile_box, inside);
    // Clamping to the origin keeps the distances below from going negative, where integer division
    // would round towards zero and shift the texels.
    inside.left = std::max(inside.left, origin_x_);
    inside.top = std::max(inside.top, origin_y_);
    const std::int32_t ts = std::max(tile->viewScale(), 1);
    const std::int32_t pb = tile->viewPixelBytes();
    std::uint8_t* pixels = tile->viewPixels();
    if (!inside.isEmpty() && pixels) {
        // The tile's pixels inside, at the tile's scale.
        const std::int32_t r0 = (inside.top - tile_box.top + ts - 1) / ts;
        const std::int32_t r1 = (inside.bottom - tile_box.top) / ts;
        const std::int32_t c0 = (inside.left - tile_box.left + ts - 1) / ts;
        const std::int32_t c1 = (inside.right - tile_box.left) / ts;
        for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
            const std::int64_t y = tile_box.top + std::int64_t{r} * ts;
            const std::int64_t ty = (y - origin_y_) / scale_;
            std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(r) * tile->viewRowBytes();
            // At equal scales one pixel is one texel further on, so the row can go in runs.
            // Otherwise each pixel looks up its own texel: at tile scale 1 and texture scale 4,
            // four pixels share a texel; at 4 and 1, three texels are skipped between pixels.
            if (ts == scale_) {
                const std::int64_t cx = (tile_box.left + std::int64_t{c0} * ts - origin_x_) / scale_;
                attenuateRun(row + static_cast<std::ptrdiff_t>(c0) * pb, c1 - c0 + 1, pb, cx, ty);
            } else {
                for (std::int32_t c = c0; c <= c1; ++c) {
                    const std::int64_t cx = (tile_box.left + std::int64_t{c} * ts - origin_x_) / scale_;
                    attenuateRun(row + static_cast<std::ptrdiff_t>(c) * pb, 1, pb, cx, ty);
                }
            }
        }
    }
    if (own_load) endLoad();
}

// Does for the alpha values of a list of pixel vectors what the tile method does for pixels, one
// texel at a time.
void TEXTURE::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list || statusFailed()) return;
    const bool own_load = in_use_ == nullptr;
    if (own_load) prepare();
    if (statusFailed() || !in_use_ || width_ <= 0 || height_ <= 0) {
        if (own_load) endLoad();
        return;
    }
    const std::int32_t step = std::max(list->viewScale(), 1);
    // Saves the list's cursor, since the walk below moves it.
    list->pushCursor();
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&vector, &found); found && vector && !statusFailed(); list->viewNext(&vector, &found)) {
        // The lowest bit of the kind is masked out, so it has no say in the direction. A column
        // steps down in y, other kinds step along x, each by the list's scale.
        const Otype kind = vector->viewKind() & ~Otype{1};
        const bool column = kind == PIX_VEC_COLUMN;
        for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
            const std::int64_t x = vector->viewX() + (column ? 0 : std::int64_t{i} * step);
            const std::int64_t y = vector->viewY() + (column ? std::int64_t{i} * step : 0);
            // Positions before the origin keep their alpha, and the vector's later ones are still
            // looked at.
            if (x < origin_x_ || y < origin_y_) continue;
            std::int32_t n = 0;
            const std::uint8_t* texel = _viewTexels((x - origin_x_) / scale_, (y - origin_y_) / scale_, 1, &n);
            if (!texel) break;
            std::int32_t alpha = 0;
            vector->viewAlpha(i, &alpha);
            // Alpha 128 under texel 127 becomes 128 * 128 / 255 = 64.
            vector->setAlpha(i, alpha * (255 - *texel) / 255);
        }
    }
    list->popCursor();
    if (own_load) endLoad();
}

// Runs the effect on the texture's own pixels and makes the result its new store. The grey goes to
// work as ARGB, is changed there, and comes back as GRAY8 in relief, less the border. The
// texture's store is replaced only at the end, so a failure on the way leaves it in place.
void TEXTURE::applyEffect(EFFECT* effect, Boolean on_copy, PIX_STORE** copy, std::int32_t border, float amount) {
    ENGINE_ROUTINE;
    if (copy) *copy = nullptr;
    PIX_STORE* store = viewPixStore();
    if (!effect || !store || !store->isSet()) return;
    const BBOX whole = store->viewProcessedBBox();
    if (whole.isEmpty()) return;
    // The grey texture as opaque ARGB pixels, embossed over its whole box.
    OwnedStore work(FAST_RASTER::make(LOC_APPLY));
    if (!work) return;
    work->createRgbFromGray(store);
    if (statusFailed()) return;
    // createRgbFromGray() can leave work unset without an error; the pixels are then converted to
    // grey and handed to it again.
    if (!work->isSet()) {
        // A store of another type: its pixels in grey first.
        OwnedStore grey(FAST_RASTER::make(LOC_APPLY));
        if (!grey) return;
        grey->createBlank(static_cast<std::uint32_t>(whole.viewWidth()), static_cast<std::uint32_t>(whole.viewHeight()),
                          GRAY8, 0, 0, 0);
        LONG_POINT at(whole.left, whole.top);
        if (!statusFailed()) grey->copyFrom(store, whole, at, -1.0f, -1, -1, 0);
        if (!statusFailed()) grey->commit();
        if (!statusFailed()) work->createRgbFromGray(grey.get());
        if (statusFailed()) return;
    }
    work->commit();
    if (statusFailed()) return;
    BBOX box;
    work->viewBBox(&box);
    // Amounts outside 0 to 1 are clamped, and the cast below drops the fraction: 0.5 gives 127.
    const float strength = std::clamp(amount, 0.0f, 1.0f) * 255.0f;
    work->effect(box, effect, static_cast<std::int32_t>(strength));
    if (statusFailed()) return;
    work->commit();
    if (statusFailed()) return;
    if (border > 0) {
        // Each direction is trimmed only if something remains. With border 10, a width of 100
        // becomes 80 (10 to 89), while a height of 20 is kept whole.
        if (2 * border < box.viewWidth()) {
            box.left += border;
            box.right -= border;
        }
        if (2 * border < box.viewHeight()) {
            box.top += border;
            box.bottom -= border;
        }
    }
    OwnedStore relief(FAST_RASTER::make(LOC_APPLY));
    if (!relief) return;
    relief->createBlank(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()), GRAY8,
                        0, 0, 0);
    LONG_POINT at(box.left, box.top);
    if (!statusFailed()) relief->copyFrom(work.get(), box, at, -1.0f, -1, -1, 0);
    if (!statusFailed()) relief->commit();
    if (statusFailed()) return;
    // Taken out of the OwnedStore now that nothing can return early, or it would be deleted at the
    // end of this method.
    PIX_STORE* made = relief.release();
    // With on_copy the earlier store is kept alive and *copy names the new one; otherwise the
    // earlier store is let go. In both cases the new store becomes the texture's, so *copy is no
    // separate raster.
    if (on_copy) {
        if (copy) *copy = made;
    } else {
        letGo(store);
    }
    setPixStore(made);
}

void TEXTURE::duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    TEXTURE* copy = _duplicateWith<TEXTURE>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) TEXTURE(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    // The contents are filled in only for a newly made object, not when the texture itself or an
    // existing copy comes back.
    if (copy != this && made) {
        if (PIX_STORE* store = viewPixStore(); store && store->isSet()) {
            PICTURE* picture = currentPicture();
            const bool importing = picture && (picture->isImportingAnimation() || picture->isImported());
            PIX_STORE* pixels = nullptr;
            // A raw store is packed into a compressed one at this texture's quality. During an
            // animation import, in an imported picture, or when it is compressed already, the
            // store duplicates itself instead.
            if (!importing && !dynamic_cast<COMPRESSED_RASTER*>(store)) {
                COMPRESSED_RASTER* packed = newCompressedRaster(viewQuality(), LOC_DUPLICATE);
                if (packed) {
                    packed->copyWholeFrom(store, 0);
                    if (!statusFailed()) packed->commit();
                    pixels = packed;
                    if (statusFailed()) {
                        // packed is in no link yet, so deleting copy would not reach it.
                        letGo(packed);
                        pixels = nullptr;
                    }
                }
            } else if (mgr) {
                store->duplicate(mgr, &pixels);
            } else {
                store->duplicate(&pixels);
            }
            if (statusFailed()) {
                // On failure the half-filled copy is deleted, and neither out nor created is
                // written.
                delete copy;
                return;
            }
            copy->setPixStore(pixels);
        }
        // Both name fields and the quality, as stored.
        const TEXTURE* self = this;
        std::memcpy(copy->viewBody() + NAME_OFFSET, self->viewBody() + NAME_OFFSET, BODY_SIZE - NAME_OFFSET);
    }
    if (created) *created = made;
    *out = copy;
}

// Keeps a scaled-down raster of store for the current picture's reduction factor. Without a
// picture, or with a factor below 1, the old one is dropped and none is made.
void TEXTURE::createOfflinePixStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store || !store->isSet()) return;
    PICTURE* picture = currentPicture();
    long factor = 0;
    if (picture) picture->viewReductionFactor(&factor);
    const auto r = static_cast<std::int32_t>(factor);
    // The remembered factor is shared by all textures. While it is unchanged nothing is built,
    // unless forgetOfflineFactor() has been called.
    if (r == offline_factor) return;
    offline_factor = r;
    letGo(offline_);
    offline_ = nullptr;
    if (r < 1) return;
    PERS_OBJECT_FILE* file = viewFile();
    // A texture in no file borrows the object file of the current picture's raster manager; if
    // there is none, file stays null.
    if (!file && picture) {
        OP_RASTER_MGR* mgr = nullptr;
        picture->viewOpRasterMgr(&mgr);
        if (mgr) file = mgr->viewObjectFile();
    }
    auto* made = new (std::nothrow)
        RASTER_FILE(Boolean{FALSE}, file, ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE,
                                                      RASTER_FILE::LINK_SIZE));
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OFFLINE);
        return;
    }
    // Factor 4 scales both directions by 0.25.
    const float by = 1.0f / static_cast<float>(r);
    store->scale(by, by, made, 0, nullptr);
    if (statusFailed()) {
        letGo(made);
        return;
    }
    offline_ = made;
}

std::int32_t TEXTURE::viewOfflineFactor() noexcept { return offline_factor; }
// -1 equals no factor of 1 or more, so the next createOfflinePixStore() with such a factor builds
// again.
void TEXTURE::forgetOfflineFactor() noexcept { offline_factor = -1; }

void registerTextureClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<TEXTURE>();
}
