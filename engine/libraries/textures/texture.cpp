#include "engine/libraries/textures/texture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/effects/effect.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {
constexpr const char* LOC_DUPLICATE = "TEXTURE::duplicate( OP_RASTER_MGR *, ATTENUATOR **, Boolean * )";
constexpr const char* LOC_APPLY = "TEXTURE::applyEffect( EFFECT *, Boolean, PIX_STORE **, long, float )";

// A store of the engine's own making let go: its data freed, deleted.
void letGo(PIX_STORE* store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    store->freeData();
    delete store;
}

struct StoreLetGo {
    void operator()(PIX_STORE* store) const noexcept { letGo(store); }
};
using OwnedStore = std::unique_ptr<PIX_STORE, StoreLetGo>;

}  // namespace

TEXTURE::TEXTURE(const ImplConstr& ic) : ATTENUATOR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setKind(KIND_TEXTURE);
    if (!viewFile() && viewBody()) setLinkAt(STORE_LINK, nullptr);
}

TEXTURE::~TEXTURE() {
    if (isUnloaded() || !viewBody()) return;
    PIX_STORE* store = viewPixStore();
    setLinkAt(STORE_LINK, nullptr);
    letGo(store);
}

PIX_STORE* TEXTURE::viewPixStore() const noexcept {
    return viewBody() ? dynamic_cast<PIX_STORE*>(viewLinkSlot(STORE_LINK).object) : nullptr;
}

void TEXTURE::setPixStore(PIX_STORE* store) {
    setLinkAt(STORE_LINK, store);
    readTexels();
}

void TEXTURE::readTexels() {
    ENGINE_ROUTINE;
    texels_.clear();
    texel_width_ = texel_height_ = 0;
    PIX_STORE* store = viewPixStore();
    read_from_ = store;
    if (!store || !store->isSet()) return;
    const BBOX box = store->viewProcessedBBox();
    if (box.isEmpty()) return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight());
    store->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(bytes.data()), TRUE);
    if (statusFailed()) return;
    texels_ = std::move(bytes);
    texel_width_ = box.viewWidth();
    texel_height_ = box.viewHeight();
}

void TEXTURE::setArea(const BBOX& area) {
    origin_x_ = area.left;
    origin_y_ = area.top;
}

void TEXTURE::initForLoad(Otype) { readTexels(); }

void TEXTURE::beginLoad() { readTexels(); }

std::int32_t TEXTURE::attenuated(std::int32_t value, std::int32_t x, std::int32_t y) const noexcept {
    if (x < origin_x_ || y < origin_y_) return value;
    const std::int64_t tx = (std::int64_t{x} - origin_x_) % texel_width_;
    const std::int64_t ty = (std::int64_t{y} - origin_y_) % texel_height_;
    const std::int32_t t = texels_[static_cast<std::size_t>(ty * texel_width_ + tx)];
    return value * (255 - t) / 255;
}

void TEXTURE::loadPixelData(TILE* tile, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!tile) return;
    if (read_from_ != viewPixStore()) readTexels();
    if (statusFailed() || texels_.empty()) return;
    BBOX tile_box;
    tile->viewBBox(tile_box);
    BBOX inside;
    box.intersect(tile_box, inside);
    if (inside.isEmpty()) return;
    std::uint8_t* pixels = tile->viewPixels();
    const std::int32_t scale = std::max(tile->viewScale(), 1);
    const std::int32_t pb = tile->viewPixelBytes();
    for (std::int32_t y = inside.top; y <= inside.bottom; ++y) {
        if ((y - tile_box.top) % scale != 0) continue;
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>((y - tile_box.top) / scale) * tile->viewRowBytes();
        for (std::int32_t x = inside.left; x <= inside.right; ++x) {
            if ((x - tile_box.left) % scale != 0) continue;
            std::uint8_t& v = row[static_cast<std::ptrdiff_t>((x - tile_box.left) / scale) * pb];
            v = static_cast<std::uint8_t>(attenuated(v, x, y));
        }
    }
}

void TEXTURE::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    if (read_from_ != viewPixStore()) readTexels();
    if (statusFailed() || texels_.empty()) return;
    const std::int32_t step = std::max(list->viewScale(), 1);
    list->pushCursor();
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&vector, &found); found && vector; list->viewNext(&vector, &found)) {
        const Otype kind = vector->viewKind() & ~Otype{1};
        for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
            const std::int32_t x = vector->viewX() + (kind == PIX_VEC_COLUMN ? 0 : i * step);
            const std::int32_t y = vector->viewY() + (kind == PIX_VEC_COLUMN ? i * step : 0);
            std::int32_t alpha = 0;
            vector->viewAlpha(i, &alpha);
            vector->setAlpha(i, attenuated(alpha, x, y));
        }
    }
    list->popCursor();
}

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
    const float strength = std::clamp(amount, 0.0f, 1.0f) * 255.0f;
    work->effect(box, effect, static_cast<std::int32_t>(strength));
    if (statusFailed()) return;
    work->commit();
    if (statusFailed()) return;
    if (border > 0) {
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
    PIX_STORE* made = relief.release();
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
    const TEXTURE* self = this;
    if (copy != this) std::memcpy(copy->viewBody() + 4, self->viewBody() + 4, viewBodyLength());
    if (copy != this && made) {
        if (PIX_STORE* store = viewPixStore(); store && store->isSet()) {
            PIX_STORE* pixels = nullptr;
            if (mgr) store->duplicate(mgr, &pixels);
            else store->duplicate(&pixels);
            if (statusFailed()) {
                delete copy;
                return;
            }
            copy->setPixStore(pixels);
        }
    }
    if (created) *created = made;
    *out = copy;
}

void registerTextureClasses() {
    PERS_CLASS_FACTORY::registerClass(TEXTURE::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) TEXTURE(ic);
                                      });
}
