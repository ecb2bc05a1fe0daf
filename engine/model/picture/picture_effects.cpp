// PICTURE: effects applied to the picture (applyEffect and its tile walk
// _applyEffect), the rows an effect writes back by itself (update), and the
// soft commit of the active store.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/render_helpers.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

using render_helpers::progressBegin;
using render_helpers::progressCount;
using render_helpers::progressEnd;
using render_helpers::progressReport;

namespace {

constexpr const char* LOC_APPLY_TILES =
    "PICTURE::_applyEffect( GEOM_INTERP *, float, EFFECT *, Boolean, Boolean, Boolean, int, int, ATTENUATOR * )";
constexpr const char* LOC_UPDATE = "PICTURE::update( char *, const BBOX&, const int )";
// The session's tool kind of the stroke effect op: a stroke keeps the mask
// list over an overlay.
constexpr std::int16_t STROKE_EFFECT_TOOL_KIND = 56;

// Pixels the list's bucket holds.
std::uint32_t bucketPixels(const PIX_VEC_LIST* list) {
    const std::int32_t b = std::max(list->viewPixelBytes(), 1);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(list->viewBucketBytes() / b, 1));
}

// The pixels used in a list's bucket.
std::int64_t usedPixels(const PIX_VEC_LIST* list) {
    const std::int32_t b = std::max(list->viewPixelBytes(), 1);
    return list->viewBucketBytes() / b - list->viewBucketFree();
}

// The attenuator's values multiplied into the first bytes of the GRAY8
// mask list (scratch: a GRAY8 list of the same bucket, for the values).
void attenuateList(ATTENUATOR* attenuator, PIX_VEC_LIST* mask, PIX_VEC_LIST* scratch) {
    ENGINE_ROUTINE;
    scratch->clear();
    Boolean full = FALSE;
    scratch->copyFrom(mask, full);
    if (!statusFailed()) scratch->initAlpha(255);
    if (!statusFailed()) attenuator->loadPixelData(scratch);
    if (statusFailed()) return;
    const std::int64_t n = std::min(usedPixels(mask), usedPixels(scratch));
    std::uint8_t* m = mask->viewBucket();
    const std::uint8_t* a = scratch->viewBucket();
    for (std::int64_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(pixarith::div255r(m[i] * std::uint32_t{a[i]}));
    scratch->clear();
}

// Asks the interpreter for vectors until it yields some or is done.
void nextBatch(GEOM_INTERP* interp, PIX_VEC_LIST* list, Boolean* done) {
    while (!*done && usedPixels(list) == 0 && !statusFailed()) interp->interpretGeom(list, done, FALSE);
}

}  // namespace

std::uint32_t PICTURE::opacityByte(float opacity) noexcept {
    const float scaled = opacity * 255.0f + 0.5f;
    return !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<std::uint32_t>(scaled);
}

// An effect reads the rows of its store as last committed: before each
// replayed effect the store it is about to write is committed, so that it
// reads the picture below it as the operations before it left it. During a
// replay that is the replay store, whose steps the end of the replay rolls
// back. Outside a replay, the display store of a picture without a file of
// its own; the current store of a picture on its own file is never
// committed here, its steps being the picture's undo levels.
void PICTURE::softCommitActiveStore() {
    ENGINE_ROUTINE;
    ++active_store_commits;
    PIX_STORE* store = replaying_ ? replay_store_ : on_own_file_ ? nullptr : display_store_;
    if (store) store->softCommit();
}

void PICTURE::applyEffect(GEOM_INTERP* interp, GEOM_COMP* shape, Boolean whole, Otype channel_type, EFFECT* effect,
                          float opacity, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    if (!effect) return;
    if (hasOverlay()) effect->setPremultiplied(TRUE);
    PIX_STORE* store = nullptr;
    viewCurrentLayerStore(&store);
    if (statusFailed() || !store) return;
    progressBegin();
    if (statusFailed()) return;
    if (!updates_suspended_) {
        progressReport(0.1f);
        if (!statusFailed() && region_layer_) region_layer_->refresh(TRUE);
        if (statusFailed()) return;
    }
    progressReport(1.0f);
    if (statusFailed()) return;
    setViewChannel(channel_type);
    const Boolean shows_regions = regionsShown();
    // The frame, or the shown regions' rectangle.
    const auto paintArea = [&]() -> GEOM_COMP* {
        if (!shows_regions || whole) {
            GEOM_COMP* frame = nullptr;
            _viewPictureShape(&frame);
            return frame;
        }
        RECTANGLE* rectangle = nullptr;
        region_layer_->viewRectangle(&rectangle);
        return rectangle;
    };
    if (attenuator) {
        if (GEOM_COMP* area = paintArea()) {
            BBOX box;
            area->viewBBox(box);
            if (!statusFailed()) attenuator->setArea(box);
            if (statusFailed()) return;
        }
    }
    // The interpreter's box of the area, clipped into the effect box and
    // added to the root's changed box.
    BBOX interp_box;
    const auto takeArea = [&](GEOM_COMP* area) {
        interp->setGeomComp(area);
        if (!statusFailed()) interp->viewOpBBox(interp_box);
        if (statusFailed()) return false;
        effect_box_ = clipToReplayBox(interp_box);
        addToChangedBBox(effect_box_);
        return true;
    };
    if (shape) {
        if (interp) {
            if (!takeArea(shape)) return;
            effect->setStroke(FALSE);
            if (updates_suspended_) {
                addToLayerPendingBBox(effect_box_);
            } else {
                _applyEffect(interp, opacity, effect, TRUE, shows_regions, whole, value_1, value_2, attenuator);
            }
            if (statusFailed()) return;
        }
        progressEnd();
        return;
    }
    const std::int16_t kind = interp ? interp->viewKind() : 0;
    if (kind == GEOM_INTERP_KIND_FILL) {
        GEOM_COMP* area = render_params_.mode ? render_params_.target : paintArea();
        if (area) {
            if (!takeArea(area)) return;
            if (updates_suspended_) {
                addToLayerPendingBBox(effect_box_);
            } else if (effect->performsWholeArea(channel_type)) {
                render_params_.source = interp;
                render_params_.effect = attenuator;
                render_params_.use_alpha = shows_regions;
                render_params_.invert_alpha = whole;
                render_params_.opacity = opacityCode(store->pixelType(), opacity);
                if (!effect_box_.isEmpty()) {
                    effect->initEffect(store, render_pix_type_);
                    effect->setInterp(interp);
                    if (!statusFailed()) effect->setAttributes(effect_box_, interp_box, shows_regions, whole);
                    if (statusFailed()) return;
                    effect->performOn(this);
                    if (statusFailed()) {
                        if (theSession) theSession->endAllProgress();
                        return;
                    }
                    composeAreaForDisplay(&effect_box_);
                    if (!statusFailed()) effect->releaseBuffers();
                }
            } else {
                _applyEffect(interp, opacity, effect, TRUE, shows_regions, whole, value_1, value_2, attenuator);
            }
            if (statusFailed()) return;
        }
    } else if (kind == GEOM_INTERP_KIND_BORDER && shows_regions) {
        interp->setRegionLayer(region_layer_);
        if (!statusFailed()) _applyEffect(interp, opacity, effect, FALSE, FALSE, FALSE, value_1, value_2, attenuator);
        if (statusFailed()) return;
    }
    progressEnd();
}

void PICTURE::_applyEffect(GEOM_INTERP* interp, float opacity, EFFECT* effect, Boolean flag, Boolean use_region_mask,
                           Boolean mask_flag, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    if (!interp || !effect) return;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target) return;
    BBOX interp_box;
    interp->viewOpBBox(interp_box);
    if (statusFailed()) return;
    if (effect->handlesWholeStore()) {
        WHOLE_STORE_PASS pass;
        pass.interp = interp;
        pass.opacity = opacity;
        pass.flag = flag;
        pass.use_region_mask = use_region_mask;
        pass.mask_flag = mask_flag;
        pass.value_1 = value_1;
        pass.value_2 = value_2;
        pass.pixel_type = render_pix_type_;
        pass.store = target;
        pass.replay_box = replay_box_;
        pass.effect_box = interp_box;
        pass.region_layer = region_layer_;
        effect->performOnWholeStore(pass);
        return;
    }
    effect_box_ = clipToReplayBox(interp_box);
    if (effect_box_.isEmpty()) return;
    PIX_STORE* mask_store = nullptr;
    if (use_region_mask) {
        viewRegionMaskStore(&mask_store);
        if (statusFailed()) return;
    }
    PIX_VEC_LIST* list = renderVectors(render_pix_type_);
    if (!list) return;
    // Effects work at the scale of the store they write.
    const std::int32_t scale = std::max<std::int32_t>(static_cast<std::int32_t>(target->scaleFactor()), 1);
    list->setScale(scale);
    // The coverage of a batch (and the attenuator's values) in lists of the
    // batch's layout, one byte a pixel.
    const bool masked = use_region_mask || attenuator;
    std::unique_ptr<PIX_VEC_LIST> mask_list, values_list;
    if (masked) {
        mask_list.reset(new (std::nothrow) PIX_VEC_LIST(bucketPixels(list), GRAY8));
        if (attenuator && mask_list) values_list.reset(new (std::nothrow) PIX_VEC_LIST(bucketPixels(list), GRAY8));
        if (!mask_list || (attenuator && !values_list)) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY_TILES);
        if (statusFailed()) return;
        mask_list->setScale(scale);
        if (values_list) values_list->setScale(scale);
    }
    // Over an overlay a plain area fill keeps the effect's own alphas,
    // unless a stroke effect is the tool.
    const bool plain = hasOverlay() && interp->viewKind() == GEOM_INTERP_KIND_FILL && !use_region_mask &&
                       !(theSession && theSession->viewCurrentToolKind() == STROKE_EFFECT_TOOL_KIND);
    const bool through_mask = masked && !plain;
    // The conversion of the picture's type, which its stores share.
    const std::int32_t code = opacityCode(target->pixelType(), opacity);

    effect->initEffect(target, render_pix_type_);
    effect->setInterp(interp);
    if (statusFailed()) return;
    bool loading = false;
    if (attenuator) {
        attenuator->initForLoad(GRAY8);
        if (!statusFailed()) attenuator->beginLoad();
        if (statusFailed()) return;
        loading = true;
    }
    TILE* tile = nullptr;
    TILE* previous = nullptr;
    bool walking = false;
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        target->releaseTileAfterFailure(previous);
        target->releaseTileAfterFailure(tile);
        list->clear();
        if (mask_list) mask_list->clear();
        if (walking) interp->endInterpreting();
        if (loading) attenuator->endLoad();
        effect->releaseBuffers();
    };
    progressBegin();
    if (statusFailed()) return finish();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(effect_box_, &r0, &c0, &r1, &c1);
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    std::int32_t count = 0;
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            progressCount(count++, total);
            if (statusFailed()) return finish();
            BBOX tile_box;
            target->viewTileBBox(r, c, &tile_box);
            tile_box.intersect(effect_box_, render_box_);
            if (render_box_.isEmpty()) continue;
            list->clear();
            list->setOrigin(tile_box.left, tile_box.top);
            interp->initForInterpreting(scale);
            interp->setROI(render_box_);
            walking = true;
            Boolean done = FALSE;
            nextBatch(interp, list, &done);
            if (statusFailed()) return finish();
            if (usedPixels(list) > 0) {
                target->_editTile(r, c, &tile);
                if (!statusFailed()) target->viewPreviousTile(r, c, &previous);
                if (!statusFailed()) effect->setTile(previous);
                if (statusFailed()) return finish();
                while (usedPixels(list) > 0) {
                    if (masked) {
                        mask_list->clear();
                        mask_list->setOrigin(tile_box.left, tile_box.top);
                        Boolean full = FALSE;
                        mask_list->copyFrom(list, full);
                        if (!statusFailed() && use_region_mask)
                            maskVectorsBy(mask_list.get(), render_box_, mask_flag);
                        if (!statusFailed()) list->initAlpha(255);
                    }
                    if (!statusFailed()) effect->loadPixelData(list);
                    if (!statusFailed() && attenuator) attenuateList(attenuator, mask_list.get(), values_list.get());
                    if (!statusFailed())
                        tile->compositePixels(list, through_mask ? mask_list.get() : nullptr, 0, 0, code,
                                              through_mask ? TRUE : FALSE);
                    if (statusFailed()) return finish();
                    list->clear();
                    nextBatch(interp, list, &done);
                    if (statusFailed()) return finish();
                }
                composeTileForDisplay(tile, render_box_);
                if (statusFailed()) return finish();
                target->releaseTile(previous);
                previous = nullptr;
                if (statusFailed()) return finish();
                target->releaseTile(tile);
                tile = nullptr;
                if (statusFailed()) return finish();
            }
            interp->endInterpreting();
            walking = false;
            if (statusFailed()) return finish();
        }
    }
    finish();
    if (!statusFailed()) progressEnd();
}

void PICTURE::update(char* buffer, const BBOX& box, int format) {
    ENGINE_ROUTINE;
    if (!buffer || box.isEmpty()) return;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target) return;
    const RENDER_PARAMS& params = render_params_;
    PIX_STORE* mask_store = nullptr;
    if (params.use_alpha) {
        viewRegionMaskStore(&mask_store);
        if (statusFailed()) return;
    }
    const Otype type = target->pixelType();
    if (type <= 0 || type >= PIX_KERNEL_TYPES) return;
    const std::int32_t bpp = pixBytesPerPixel[type];
    if (format > 4 || (format > 0 && pixChannelBits[type * 5 + format] == 0)) {
        reportInvalidInvocation(LOC_UPDATE);
        return;
    }
    const BBOX part = clipToReplayBox(box);
    if (part.isEmpty()) return;
    const bool stroke = params.mode != 0 && params.source;
    const std::size_t pixels = static_cast<std::size_t>(box.viewWidth()) * static_cast<std::size_t>(box.viewHeight());
    // Alpha last: each pixel's last byte becomes its first, in place.
    if (format == -3) {
        auto* p = reinterpret_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < pixels; ++i, p += bpp) std::rotate(p, p + bpp - 1, p + bpp);
    }
    // Through a dab's vectors: pixels without alpha made opaque pixels.
    std::unique_ptr<std::uint8_t[]> expanded;
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(buffer);
    if (stroke && format == -1) {
        expanded.reset(new (std::nothrow) std::uint8_t[pixels * static_cast<std::size_t>(bpp)]);
        if (!expanded) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
            return;
        }
        const std::size_t colour = static_cast<std::size_t>(bpp - 1);
        for (std::size_t i = 0; i < pixels; ++i) {
            expanded[i * bpp] = 255;
            std::memcpy(&expanded[i * bpp + 1], data + i * colour, colour);
        }
        data = expanded.get();
    }
    std::uint32_t tile_w = 0, tile_h = 0;
    target->viewTileSize(&tile_w, &tile_h);
    const std::int32_t scale = std::max<std::int32_t>(static_cast<std::int32_t>(target->scaleFactor()), 1);
    ATTENUATOR* attenuator = stroke ? nullptr : params.effect;
    // The mask a copy goes through: the shown regions' coverage (or 255),
    // times the attenuator, 0 outside the clipped box; none when all of it
    // would be 255.
    const bool with_mask = !stroke && (params.use_alpha || attenuator || !(part == box));
    std::vector<std::uint8_t> mask_bytes, value_bytes;
    PIX_VEC_LIST* list = nullptr;
    if (with_mask) {
        mask_bytes.assign(static_cast<std::size_t>(tile_w) * tile_h, 0);
        if (attenuator) value_bytes.assign(mask_bytes.size(), 255);
        if (attenuator) {
            attenuator->initForLoad(GRAY8);
            if (!statusFailed()) attenuator->beginLoad();
            if (statusFailed()) return;
        }
    }
    if (stroke) {
        list = renderVectors(GRAY8);
        if (!list) return;
        list->setScale(scale);
        params.source->setScaleFactor(scale);
    }
    TILE* tile = nullptr;
    bool walking = false;
    const auto finish = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        target->releaseTileAfterFailure(tile);
        if (list) list->clear();
        if (walking) params.source->endInterpreting();
        if (with_mask && attenuator) attenuator->endLoad();
    };
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(part, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            if (theSession) theSession->updateBeachBall();
            if (statusFailed()) return finish();
            BBOX tile_box;
            target->viewTileBBox(r, c, &tile_box);
            tile_box.intersect(part, render_box_);
            if (render_box_.isEmpty()) continue;
            if (stroke) {
                list->clear();
                list->setOrigin(tile_box.left, tile_box.top);
                params.source->initForInterpreting(scale);
                params.source->setROI(render_box_);
                walking = true;
                Boolean done = FALSE;
                nextBatch(params.source, list, &done);
                if (statusFailed()) return finish();
                if (usedPixels(list) > 0) {
                    target->_editTile(r, c, &tile);
                    if (statusFailed()) return finish();
                    while (usedPixels(list) > 0) {
                        if (params.use_alpha) maskVectorsBy(list, render_box_, params.invert_alpha);
                        if (statusFailed()) return finish();
                        if (format > 0) {
                            tile->compositeChanFromBuffer(list, format, 0, 0, static_cast<std::uint32_t>(params.opacity),
                                                          data, box, 0, 0, 1);
                        } else {
                            tile->compositePixels(list, 0, 0, params.opacity, data, box, type, FALSE, FALSE);
                        }
                        if (statusFailed()) return finish();
                        list->clear();
                        nextBatch(params.source, list, &done);
                        if (statusFailed()) return finish();
                    }
                    target->releaseTile(tile);
                    tile = nullptr;
                    if (statusFailed()) return finish();
                }
                params.source->endInterpreting();
                walking = false;
                if (statusFailed()) return finish();
                continue;
            }
            target->_editTile(r, c, &tile);
            if (statusFailed()) return finish();
            std::unique_ptr<TILE> mask;
            if (with_mask) {
                mask.reset(new (std::nothrow) TILE(mask_bytes.data(), tile_box, GRAY8, r, c, scale));
                if (!mask) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
                if (statusFailed()) return finish();
                std::fill(mask_bytes.begin(), mask_bytes.end(), 0);
                TILE_LAYOUT layout;
                mask->viewLayout(&layout);
                const auto rowOf = [&](std::int32_t y) {
                    return layout.pixels + static_cast<std::ptrdiff_t>((y - tile_box.top) / scale) * layout.rowBytes +
                           (render_box_.left - tile_box.left) / scale;
                };
                const std::int32_t w = (render_box_.right - render_box_.left) / scale + 1;
                if (params.use_alpha) {
                    std::int32_t m0 = 0, n0 = 0, m1 = -1, n1 = -1;
                    mask_store->viewTileRange(render_box_, &m0, &n0, &m1, &n1);
                    for (std::int32_t mr = m0; mr <= m1 && !statusFailed(); ++mr) {
                        for (std::int32_t mc = n0; mc <= n1 && !statusFailed(); ++mc) {
                            TILE* coverage = nullptr;
                            mask_store->viewTile(mr, mc, &coverage);
                            if (statusFailed()) break;
                            mask->copyOneChanFrom(coverage, 0, 0, LONG_POINT(0, 0), &render_box_);
                            if (statusFailed()) {
                                mask_store->releaseTileAfterFailure(coverage);
                                break;
                            }
                            mask_store->releaseTile(coverage);
                        }
                    }
                    if (statusFailed()) return finish();
                    if (params.invert_alpha) {
                        for (std::int32_t y = render_box_.top; y <= render_box_.bottom; y += scale) {
                            std::uint8_t* row = rowOf(y);
                            for (std::int32_t i = 0; i < w; ++i) row[i] = static_cast<std::uint8_t>(255 - row[i]);
                        }
                    }
                } else {
                    for (std::int32_t y = render_box_.top; y <= render_box_.bottom; y += scale)
                        std::memset(rowOf(y), 255, static_cast<std::size_t>(w));
                }
                if (attenuator) {
                    std::fill(value_bytes.begin(), value_bytes.end(), 255);
                    TILE values(value_bytes.data(), tile_box, GRAY8, r, c, scale);
                    attenuator->loadPixelData(&values, render_box_);
                    if (!statusFailed()) mask->multiplyFirstBytesFrom(&values, LONG_POINT(0, 0), &render_box_);
                    if (statusFailed()) return finish();
                }
            }
            tile->copyBuffer(data, type, mask.get(), box, params.opacity, FALSE, format == -1 ? 1 : 0,
                             format > 0 ? format : 0);
            if (statusFailed()) return finish();
            target->releaseTile(tile);
            tile = nullptr;
            if (statusFailed()) return finish();
        }
    }
    finish();
}
