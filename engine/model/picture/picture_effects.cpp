// PICTURE: effects applied to the picture (applyEffect, update) and the
// soft commit of the active store. The compositing rule is in picture.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_APPLY =
    "PICTURE::applyEffect( GEOM_INTERP *, GEOM_COMP *, Boolean, Otype, EFFECT *, float, int, int, ATTENUATOR * )";
constexpr const char* LOC_UPDATE = "PICTURE::update( char *, const BBOX&, const int )";
constexpr std::int16_t FILL_INTERP_KIND = 800;

using pixarith::div255r;

// out := (s (255 - c) + e c + 127) / 255 for every byte of count pixels of
// b bytes; c per pixel.
void compositeRow(const std::uint8_t* s, const std::uint8_t* e, std::uint8_t* out, const std::uint8_t* cov,
                  std::int32_t count, std::int32_t b) {
    if (b == 4) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t c = cov[i], k = 255u - c;
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(div255r(s[4 * i + j] * k + e[4 * i + j] * c));
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = cov[i], k = 255u - c;
        for (std::int32_t j = 0; j < b; ++j)
            out[b * i + j] = static_cast<std::uint8_t>(div255r(s[b * i + j] * k + e[b * i + j] * c));
    }
}

}  // namespace

// The state of one applyEffect pass: what makes the coverage of a box.
struct PICTURE::EFFECT_PASS {
    PIX_STORE* store = nullptr;
    Otype type = 0;
    std::int32_t bytes = 0;
    GEOM_INTERP* interp = nullptr;  // with a shape
    std::vector<REGION*> regions;   // without: the area's regions
    Boolean whole = FALSE;          // without a shape or region: everything
    Boolean inverted = FALSE;
    ATTENUATOR* attenuator = nullptr;
    std::uint32_t opacity = 255;
    BBOX area;  // the box that can be touched
    std::unique_ptr<PIX_VEC_LIST> coverage_list;
    std::vector<std::uint8_t> work;

    // The coverage c of every pixel of the part (rows top first) into cov;
    // FALSE after a failure.
    bool coverage(const BBOX& part, std::uint8_t* cov) {
        ENGINE_ROUTINE;
        const std::int32_t w = part.viewWidth(), h = part.viewHeight();
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (whole) {
            std::memset(cov, 255, n);
        } else {
            std::memset(cov, 0, n);
            if (interp) {
                if (!shapeCoverage(part, cov)) return false;
            } else {
                work.resize(n);
                for (REGION* region : regions) {
                    std::memset(work.data(), 0, n);
                    region->loadAlphas(reinterpret_cast<char*>(work.data()), part, part, 1);
                    if (statusFailed()) return false;
                    for (std::size_t i = 0; i < n; ++i) cov[i] = std::max(cov[i], work[i]);
                }
            }
        }
        if (inverted) {
            for (std::size_t i = 0; i < n; ++i) cov[i] = static_cast<std::uint8_t>(255 - cov[i]);
        }
        if (attenuator) {
            work.resize(n);
            if (!attenuatorValues(part, work.data())) return false;
            for (std::size_t i = 0; i < n; ++i) cov[i] = static_cast<std::uint8_t>(div255r(cov[i] * std::uint32_t{work[i]}));
        }
        if (opacity != 255) {
            for (std::size_t i = 0; i < n; ++i) cov[i] = static_cast<std::uint8_t>(div255r(cov[i] * opacity));
        }
        return true;
    }

    // The interpreter's coverage (first byte of its vectors) within the part.
    bool shapeCoverage(const BBOX& part, std::uint8_t* cov) {
        return PICTURE::interpreterCoverage(interp, part, cov, coverage_list, LOC_APPLY);
    }

    // The attenuator's value of every pixel of the part (255 where it has
    // none: outside a mask's outline).
    bool attenuatorValues(const BBOX& part, std::uint8_t* values) {
        ENGINE_ROUTINE;
        const std::int32_t w = part.viewWidth(), h = part.viewHeight();
        std::memset(values, 255, static_cast<std::size_t>(w) * h);
        if (auto* mask = dynamic_cast<MASK*>(attenuator)) {
            mask->loadMaskValues(reinterpret_cast<char*>(values), part, part, 1);
            return !statusFailed();
        }
        // Another attenuator: its values into the first byte of grey rows.
        PIX_VEC_LIST list(static_cast<std::uint32_t>(w), GRAY8);
        if (statusFailed()) return false;
        attenuator->setArea(part);
        if (!statusFailed()) attenuator->initForLoad(GRAY8);
        if (!statusFailed()) attenuator->beginLoad();
        for (std::int32_t y = part.top; y <= part.bottom && !statusFailed(); ++y) {
            list.clear();
            PIX_ROW* row = nullptr;
            Boolean full = FALSE;
            list.addPixRow(part.left, y, w, &row, full);
            if (statusFailed() || !row) break;
            std::memset(row->viewDataPtr(), 255, static_cast<std::size_t>(row->viewCount()));
            attenuator->loadPixelData(&list);
            if (statusFailed()) break;
            std::memcpy(values + static_cast<std::size_t>(y - part.top) * w, row->viewDataPtr(),
                        static_cast<std::size_t>(row->viewCount()));
        }
        list.clear();
        if (statusFailed()) {
            openLevel();
            attenuator->endLoad();
            return false;
        }
        attenuator->endLoad();
        return !statusFailed();
    }
};

std::uint32_t PICTURE::opacityByte(float opacity) noexcept {
    const float scaled = opacity * 255.0f + 0.5f;
    return !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<std::uint32_t>(scaled);
}

void PICTURE::softCommitActiveStore() {
    ENGINE_ROUTINE;
    ++active_store_commits;
    if (display_store_) display_store_->softCommit();
}

void PICTURE::applyEffect(GEOM_INTERP* interp, GEOM_COMP* shape, Boolean inverted, Otype, EFFECT* effect,
                          float opacity, std::int32_t, std::int32_t, ATTENUATOR* attenuator) {
    ENGINE_ROUTINE;
    // A reduced store (fast mode) is not painted yet: its pixels stand for
    // several picture pixels each, which the coverage does not follow.
    if (!effect || !display_store_ || !display_store_->isSet() || display_store_->scaleFactor() != 1) return;
    EFFECT_PASS pass;
    pass.store = display_store_;
    pass.type = display_store_->pixelType();
    pass.bytes = pass.type > 0 && pass.type < PIX_KERNEL_TYPES ? pixBytesPerPixel[pass.type] : 0;
    if (pass.bytes == 0) return;
    pass.inverted = inverted;
    pass.attenuator = attenuator;
    pass.opacity = opacityByte(opacity);

    BBOX picture_box, store_box, bounds;
    viewBBox(&picture_box);
    display_store_->viewBBox(&store_box);
    picture_box.intersect(store_box, bounds);

    // The area and its box.
    BBOX area;
    if (shape && interp) {
        interp->setGeomComp(shape);
        if (statusFailed()) return;
        interp->viewOpBBox(area);
        if (statusFailed()) return;
        pass.interp = interp;
    } else if (replay_graphic_) {
        if (REGION* region = replay_graphic_->viewRegion()) pass.regions.push_back(region);
    } else {
        LINKED_LIST* lenses = viewSelection()->viewLensList();
        lenses->pushCursor();
        if (statusFailed()) return;
        LL_Member member = nullptr;
        Boolean found = FALSE;
        for (lenses->viewFirst(&member, &found); found; lenses->viewNext(&member, &found)) {
            if (REGION* region = static_cast<GRAPHIC*>(member)->viewRegion()) pass.regions.push_back(region);
        }
        lenses->popCursor();
        if (viewSelection()->viewMode() == SELECTION_REGION && viewSelection()->viewRegion())
            pass.regions.push_back(viewSelection()->viewRegion());
        if (pass.regions.empty()) pass.whole = TRUE;
    }
    if (!pass.interp) {
        if (pass.whole) {
            area = bounds;
        } else {
            // The regions' float boxes widened to whole pixels.
            area = BBOX();
            for (REGION* region : pass.regions) {
                const FLOAT_BBOX& f = region->viewBBox();
                if (f.isEmpty()) continue;
                area.expandToInclude(BBOX(static_cast<std::int32_t>(std::floor(f.top)),
                                          static_cast<std::int32_t>(std::floor(f.left)),
                                          static_cast<std::int32_t>(std::ceil(f.right)),
                                          static_cast<std::int32_t>(std::ceil(f.bottom))));
            }
        }
    }
    if (inverted) area = bounds;
    area.intersect(bounds, pass.area);
    if (pass.area.isEmpty()) return;

    PROGRESS_RANGE progress;
    progress.begin();
    if (statusFailed()) return;
    for (REGION* region : pass.regions) {
        region->initForLoadAlphas(1);
        if (statusFailed()) break;
    }
    const auto endRegions = [&]() {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        for (REGION* region : pass.regions) {
            if (region->isAlphasReady()) region->endLoadAlphas();
        }
    };
    if (statusFailed()) {
        endRegions();
        return;
    }
    effect_pass_ = &pass;
    const bool fill = interp && (interp->viewKind() == FILL_INTERP_KIND || dynamic_cast<FILL_INTERP*>(interp));
    if (!shape && fill && effect->performsWholeArea(pass.type)) {
        // The whole-area road: the effect's rows come back through update.
        // Over the selection the interpreter paints through no shape; a
        // shared one may still hold the last shape an op lent it, which an
        // undo may have deleted since.
        interp->setGeomComp(nullptr);
        BBOX whole;
        interp->viewOpBBox(whole);
        effect->initEffect(display_store_, pass.type);
        if (!statusFailed()) effect->setInterpreter(interp);
        if (!statusFailed()) effect->setAttributes(pass.area, whole, pass.regions.empty() ? FALSE : TRUE, inverted);
        if (!statusFailed()) effect->performOnPicture(this);
        if (!statusFailed()) effect->releaseBuffers();
    } else {
        applyByTiles(effect, progress);
    }
    effect_pass_ = nullptr;
    endRegions();
}

void PICTURE::applyByTiles(EFFECT* effect, PROGRESS_RANGE& progress) {
    ENGINE_ROUTINE;
    EFFECT_PASS& pass = *effect_pass_;
    PIX_STORE* store = pass.store;
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    std::unique_ptr<PIX_VEC_LIST> list(new (std::nothrow) PIX_VEC_LIST(std::max<std::uint32_t>(tw * th, 1), pass.type));
    std::vector<std::uint8_t> cov;
    TILE* edited = nullptr;
    TILE* previous = nullptr;
    const auto fail = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        store->releaseTileAfterFailure(previous);
        store->releaseTileAfterFailure(edited);
        if (list) list->clear();
        effect->releaseBuffers();
    };
    if (!list) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY);
    if (statusFailed()) return fail();
    effect->initEffect(store, pass.type);
    if (!statusFailed()) effect->setInterpreter(pass.interp);
    if (statusFailed()) return fail();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(pass.area, &r0, &c0, &r1, &c1);
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    std::int32_t done = 0;
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            progress.report(done++, total);
            if (statusFailed()) return fail();
            BBOX tb, part;
            store->viewTileBBox(r, c, &tb);
            tb.intersect(pass.area, part);
            if (part.isEmpty()) continue;
            const std::int32_t w = part.viewWidth(), h = part.viewHeight();
            cov.resize(static_cast<std::size_t>(w) * h);
            if (!pass.coverage(part, cov.data())) return fail();
            if (std::all_of(cov.begin(), cov.end(), [](std::uint8_t v) { return v == 0; })) continue;
            // The effect's pixels of the part's rows.
            list->clear();
            list->setOrigin(part.left, part.top);
            for (std::int32_t y = part.top; y <= part.bottom; ++y) {
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                list->addPixRow(part.left, y, w, &row, full);
                if (statusFailed()) return fail();
            }
            store->viewPreviousTile(r, c, &previous);
            if (!statusFailed()) effect->setSourceTile(previous);
            if (!statusFailed()) effect->loadPixelData(list.get());
            if (!statusFailed()) store->_editTile(r, c, &edited);
            if (statusFailed()) return fail();
            // Composite row by row: source from the previous version.
            const std::int32_t b = pass.bytes;
            const std::uint8_t* src = previous->viewPixels();
            std::uint8_t* dst = edited->viewPixels();
            const std::ptrdiff_t src_row = previous->viewRowBytes(), dst_row = edited->viewRowBytes();
            BBOX ptb, etb;
            previous->viewBBox(ptb);
            edited->viewBBox(etb);
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            std::int32_t y = part.top;
            for (list->viewFirst(&v, &found); found && v; list->viewNext(&v, &found), ++y) {
                compositeRow(src + (y - ptb.top) * src_row + static_cast<std::ptrdiff_t>(part.left - ptb.left) * b,
                             v->viewDataPtr(),
                             dst + (y - etb.top) * dst_row + static_cast<std::ptrdiff_t>(part.left - etb.left) * b,
                             cov.data() + static_cast<std::size_t>(y - part.top) * w, w, b);
            }
            list->clear();
            store->releaseTile(previous);
            previous = nullptr;
            if (statusFailed()) return fail();
            store->releaseTile(edited);
            edited = nullptr;
            if (statusFailed()) return fail();
        }
    }
    progress.report(total, total);
    if (statusFailed()) return fail();
    effect->releaseBuffers();
}

void PICTURE::update(char* buffer, const BBOX& box, int mode) {
    ENGINE_ROUTINE;
    if (!buffer || box.isEmpty() || !display_store_) return;
    EFFECT_PASS* pass = effect_pass_;
    BBOX store_box, part;
    display_store_->viewBBox(&store_box);
    box.intersect(pass ? pass->area : store_box, part);
    if (part.isEmpty()) return;
    const Otype type = display_store_->pixelType();
    const std::int32_t b = type > 0 && type < PIX_KERNEL_TYPES ? pixBytesPerPixel[type] : 0;
    if (b == 0) return;
    const std::int32_t w = part.viewWidth(), h = part.viewHeight();
    const std::size_t row = static_cast<std::size_t>(w) * b, in_row = static_cast<std::size_t>(box.viewWidth()) * b;
    // One work buffer: the rows written, then the source rows and the
    // coverage when compositing.
    const bool copy = !pass || mode == EFFECT_WRITE_COPY;
    const std::size_t n = row * static_cast<std::size_t>(h);
    std::unique_ptr<std::uint8_t[]> work(
        new (std::nothrow) std::uint8_t[copy ? n : 2 * n + static_cast<std::size_t>(w) * h]);
    if (!work) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
        return;
    }
    std::uint8_t* out = work.get();
    const auto given = [&](std::int32_t y) {
        return reinterpret_cast<const std::uint8_t*>(buffer) +
               static_cast<std::size_t>(part.top - box.top + y) * in_row +
               static_cast<std::size_t>(part.left - box.left) * b;
    };
    if (copy) {
        for (std::int32_t y = 0; y < h; ++y) std::memcpy(out + y * row, given(y), row);
    } else {
        std::uint8_t* src = out + n;
        std::uint8_t* cov = src + n;
        display_store_->copyToPixelBuffer(type, part, reinterpret_cast<char*>(src), FALSE);
        if (statusFailed() || !pass->coverage(part, cov)) return;
        for (std::int32_t y = 0; y < h; ++y)
            compositeRow(src + y * row, given(y), out + y * row, cov + static_cast<std::size_t>(y) * w, w, b);
    }
    display_store_->putPixelBuffer(type, part, reinterpret_cast<char*>(out), FALSE);
}
