// The reference for the tests of what paints through the picture: the given
// coverage and source pixels painted by PICTURE::render itself over one
// whole-picture tile (a coverage interpreter laying the coverage, a raster
// source holding the pixels), so that a test checks where and through what
// an operation paints, with the picture's own painting rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "support/test_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/source_raster.h"

// Lays a w x h coverage (one byte a pixel) as rows of its covered runs.
class COVERAGE_INTERP : public TEST_INTERP {
public:
    COVERAGE_INTERP(const std::vector<std::uint8_t>& cov, std::int32_t w, std::int32_t h) : cov_(cov), w_(w), h_(h) {}
    void viewOpBBox(BBOX& box) override { box = BBOX(0, 0, w_ - 1, h_ - 1); }
    void prepare() override { row_ = NONE; }
    void endInterpreting() override { row_ = NONE; }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) override {
        BBOX box(0, 0, w_ - 1, h_ - 1);
        if (!viewROI().isEmpty()) box.intersect(viewROI(), box);
        if (row_ == NONE) row_ = box.top;
        const std::int32_t step = list->viewPixelBytes();
        for (; row_ <= box.bottom; ++row_) {
            const std::uint8_t* c = &cov_[static_cast<std::size_t>(row_) * w_];
            for (std::int32_t x = std::max(box.left, column_); x <= box.right;) {
                if (c[x] == 0) {
                    ++x;
                    continue;
                }
                std::int32_t end = x;
                while (end + 1 <= box.right && c[end + 1] != 0) ++end;
                if (list->viewBucketFree() <= 0) {
                    column_ = x;
                    *is_complete = FALSE;
                    return;
                }
                PIX_ROW* r = nullptr;
                Boolean full = FALSE;
                list->addPixRow(x, row_, end - x + 1, &r, full);
                const std::int32_t taken = r ? r->viewCount() : 0;
                if (taken <= 0) {
                    column_ = x;
                    *is_complete = FALSE;
                    return;
                }
                std::uint8_t* p = r->viewDataPtr();
                for (std::int32_t i = 0; i < taken; ++i) {
                    std::fill(p + i * step, p + (i + 1) * step, 0);
                    p[i * step] = c[x + i];
                }
                x += taken;
            }
            column_ = std::numeric_limits<std::int32_t>::min();
        }
        *is_complete = TRUE;
    }

private:
    static constexpr std::int32_t NONE = std::numeric_limits<std::int32_t>::min();
    const std::vector<std::uint8_t>& cov_;
    std::int32_t w_, h_;
    std::int32_t row_ = NONE;
    std::int32_t column_ = NONE;
};

// shown: w x h RGBA8 pixels; cov: one byte a pixel; source(x, y): the RGBA8
// pixel painted at (x, y) where the coverage is not 0.
template <class SOURCE_AT>
std::vector<std::uint8_t> paintedOver(std::vector<std::uint8_t> shown, std::int32_t w, std::int32_t h,
                                      const std::vector<std::uint8_t>& cov, float opacity, SOURCE_AT source) {
    std::vector<std::uint8_t> pixels(shown.size(), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            if (cov[static_cast<std::size_t>(y * w + x)] == 0) continue;
            const std::uint8_t* s = source(x, y);
            std::copy(s, s + 4, &pixels[static_cast<std::size_t>((y * w + x) * 4)]);
        }
    }
    const BBOX whole(0, 0, w - 1, h - 1);
    FAST_RASTER* target = FAST_RASTER::make("paint reference");
    FAST_RASTER* held = FAST_RASTER::make("paint reference");
    if (!target || !held) return shown;
    target->createWithColor(w, h, RGBA8, 72.0f, nullptr, w, h, 1, 0);
    target->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(shown.data()), FALSE);
    held->createWithColor(w, h, RGBA8, 72.0f, nullptr, w, h, 1, 0);
    held->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(pixels.data()), FALSE);
    {
        PICTURE picture(w, h);
        picture.setDisplayStore(target);
        picture.setReplayBBox(whole);
        SOURCE_RASTER raster;
        raster.tileKind = 2;
        raster.setPixStore(held);
        COVERAGE_INTERP interp(cov, w, h);
        picture.render(1, &interp, nullptr, FALSE, 0, &raster, opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE,
                       FALSE, 0);
        raster.setPixStore(nullptr);
        picture.setDisplayStore(nullptr);
    }
    target->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(shown.data()), TRUE);
    held->freeData();
    delete held;
    target->freeData();
    delete target;
    return shown;
}

// The same with a colour painted through the coverage (the picture's colour
// road: the colour blended by the coverage), as a brush stroke paints its
// colour dab by dab.
inline std::vector<std::uint8_t> paintedWithColour(std::vector<std::uint8_t> shown, std::int32_t w, std::int32_t h,
                                                   const std::vector<std::uint8_t>& cov, float opacity,
                                                   SOURCE* colour) {
    const BBOX whole(0, 0, w - 1, h - 1);
    FAST_RASTER* target = FAST_RASTER::make("paint reference");
    if (!target) return shown;
    target->createWithColor(w, h, RGBA8, 72.0f, nullptr, w, h, 1, 0);
    target->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(shown.data()), FALSE);
    {
        PICTURE picture(w, h);
        picture.setDisplayStore(target);
        picture.setReplayBBox(whole);
        COVERAGE_INTERP interp(cov, w, h);
        picture.render(1, &interp, nullptr, FALSE, 0, colour, opacity, 0, 0, 0, 0, nullptr, nullptr, nullptr, FALSE,
                       FALSE, 0);
        picture.setDisplayStore(nullptr);
    }
    target->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(shown.data()), TRUE);
    target->freeData();
    delete target;
    return shown;
}

// The coverage of each dab the tip lays along the stroke over a w x h
// picture, one w x h byte plane a dab (the tip interpreted as a stroke of
// the picture interprets it). Vectors of one dab that cover a pixel again
// (a line brush's segments meeting at a vertex) go to a plane of their own,
// laid after, since the picture blends every vector in its turn.
inline std::vector<std::vector<std::uint8_t>> strokeDabs(GEOM_INTERP* tip, GEOM_COMP* stroke, std::int32_t w,
                                                        std::int32_t h) {
    std::vector<std::vector<std::uint8_t>> dabs;
    PIX_VEC_LIST list(65536, GRAY8);
    tip->setShape(stroke);
    tip->initForInterpreting(1);
    tip->setROI(BBOX(0, 0, w - 1, h - 1));
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list.clear();
        tip->interpretGeom(&list, &complete, TRUE);
        if (statusFailed() || list.viewBBox().isEmpty()) continue;
        const std::size_t size = static_cast<std::size_t>(w) * h;
        std::vector<std::uint8_t> cov(size, 0), laid(size, 0);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            auto at = [&](std::int32_t i) -> std::ptrdiff_t {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                return x < 0 || y < 0 || x >= w || y >= h ? -1 : static_cast<std::ptrdiff_t>(y) * w + x;
            };
            bool again = false;
            for (std::int32_t i = 0; i < v->viewCount() && !again; ++i) again = at(i) >= 0 && laid[at(i)];
            if (again) {
                dabs.push_back(std::move(cov));
                cov.assign(size, 0);
                laid.assign(size, 0);
            }
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                if (at(i) < 0) continue;
                cov[at(i)] = *v->pixelAt(i);
                laid[at(i)] = 1;
            }
        }
        dabs.push_back(std::move(cov));
    }
    tip->endInterpreting();
    return dabs;
}
