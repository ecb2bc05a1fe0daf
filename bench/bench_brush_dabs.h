// What the brush-stroke benches share: the brush palette of one tip, the
// wave their gestures follow across a 6000 x 4000 picture, the dabs a tip
// lays along a stroke
// (each dab's box and its alphas, laid out before the timing), the floor's
// blend of one colour through them, d := d + (c - d) a / 255 with the
// quotient truncated toward zero as the coverage kernels compute it, and
// the 4096 x 4096 photograph tiled over a picture of any size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_pictures.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/brush_services.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace benchdabs {

// The palette the tools take their tip from: one tip, full opacity, the
// spacing of 25.
class ONE_TIP_PALETTE : public BrushPaletteService {
public:
    BRUSH* viewBrush(std::int16_t, std::int16_t, std::int16_t) override { return brush; }
    void viewCurrentBrush(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) override { *a = *b = *c = 0; }
    float viewCurrentOpacity() override { return 1.0f; }
    std::int32_t viewCurrentSpacing() override { return 25; }
    BRUSH* viewCurrentBrushPtr() override { return brush; }
    BRUSH* brush = nullptr;
};

// Position i of a gesture of `events` positions: a wave across the picture.
inline FLOAT_POINT wavePoint(int i, int events) {
    const float x = 200.0f + 5600.0f * static_cast<float>(i) / static_cast<float>(events - 1);
    return FLOAT_POINT(x, 2000.0f + 1400.0f * std::sin(x / 900.0f));
}

struct BRUSH_DAB {
    BBOX box;
    std::vector<std::uint8_t> alpha;  // box-sized
};

// The tip's dabs along the stroke inside roi, one a call of its walk; the
// caller tests the status stack.
inline std::vector<BRUSH_DAB> dabsAlong(GEOM_INTERP* tip, GEOM_COMP* stroke, const BBOX& roi) {
    std::vector<BRUSH_DAB> dabs;
    PIX_VEC_LIST list(1 << 20, GRAY8);
    tip->setShape(stroke);
    tip->initForInterpreting(1);
    tip->setROI(roi);
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list.clear();
        tip->interpretGeom(&list, &complete, TRUE);
        const BBOX box = list.viewBBox();
        if (box.isEmpty()) continue;
        BRUSH_DAB dab{box, std::vector<std::uint8_t>(std::size_t(box.viewWidth()) * box.viewHeight(), 0)};
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                dab.alpha[std::size_t(y - box.top) * box.viewWidth() + (x - box.left)] = *v->pixelAt(i);
            }
        }
        dabs.push_back(std::move(dab));
    }
    tip->endInterpreting();
    return dabs;
}

// A stroke bench on its picture: a failed step ends the run with the status
// stack's message; the gesture is the wave of `events` positions; the dabs
// are the tip's along the stroke inside the picture.
struct STROKE_BENCH {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    int events;

    void check(bool ok, const char* what) const {
        if (!ok) {
            std::fprintf(stderr, "%s: %s failed: %s\n", name, what, statusFailed() ? statusMessage() : "");
            std::abort();
        }
    }
    FLOAT_POINT at(int i) const { return wavePoint(i, events); }
    template <class EVENT>
    void send(BRED& bred, int i) const {
        EVENT e;
        e.position = at(i);
        bred.handleEvent(e);
        check(!statusFailed(), "an event");
    }
    std::vector<BRUSH_DAB> dabsOf(GEOM_INTERP* tip, GEOM_COMP* stroke) const {
        std::vector<BRUSH_DAB> dabs = dabsAlong(tip, stroke, BBOX(0, 0, width - 1, height - 1));
        check(!statusFailed(), "the dabs");
        return dabs;
    }
};

// Each dab blended in order into the w x h A, R, G, B buffer.
inline void blendDabs(std::vector<std::uint8_t>& px, std::int32_t w, std::int32_t h, const std::vector<BRUSH_DAB>& dabs,
                      const std::uint8_t colour[4]) {
    for (const BRUSH_DAB& d : dabs) {
        const std::int32_t dw = d.box.viewWidth();
        for (std::int32_t y = std::max(d.box.top, 0); y <= std::min(d.box.bottom, h - 1); ++y) {
            const std::uint8_t* a = &d.alpha[std::size_t(y - d.box.top) * dw];
            std::uint8_t* row = &px[std::size_t(y) * w * 4];
            for (std::int32_t x = std::max(d.box.left, 0); x <= std::min(d.box.right, w - 1); ++x) {
                const std::uint8_t s = a[x - d.box.left];
                if (s == 0) continue;
                std::uint8_t* p = row + std::size_t(x) * 4;
                for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(p[i] + (colour[i] - p[i]) * s / 255);
            }
        }
    }
}

// The photograph tiled over w x h pixels, A, R, G, B.
inline std::vector<std::uint8_t> tiledPhotograph(std::int32_t w, std::int32_t h) {
    const benchpics::Picture& photo = benchpics::destinationPicture(benchpics::OPAQUE);
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            std::copy_n(&photo.argb[(std::size_t(y % benchpics::H) * benchpics::W + x % benchpics::W) * 4], 4,
                        &bytes[(std::size_t(y) * w + x) * 4]);
    return bytes;
}

// The same pixels with their colour channels turned around (an edited state
// a stroke takes back, or a clone's source).
inline std::vector<std::uint8_t> turnedColours(std::vector<std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        for (int c = 1; c < 4; ++c) bytes[i + c] = static_cast<std::uint8_t>(255 - bytes[i + c]);
    return bytes;
}

// The floor of the strokes that lay an older page through their dabs: the
// blend the picture's raster pass is defined to do, typed again as a plain
// loop, each dab in order into the w x h buffer: the older page's byte o
// (read at the pixel less offset) loaded through the dab's coverage a
// (o a / 255), then laid over the byte d (d := o a / 255 + d (255 - a) / 255,
// held at 255), each quotient rounded to the nearest; a coverage of 0 or 1
// leaves the pixel.
inline void blendOlderThroughDabs(std::vector<std::uint8_t>& px, const std::vector<std::uint8_t>& older,
                                  const std::vector<BRUSH_DAB>& dabs, std::int32_t width, std::int32_t height,
                                  std::int32_t offset_x = 0, std::int32_t offset_y = 0) {
    for (const BRUSH_DAB& d : dabs) {
        const std::int32_t w = d.box.viewWidth();
        for (std::int32_t y = std::max(d.box.top, 0); y <= std::min(d.box.bottom, height - 1); ++y) {
            const std::uint8_t* a = &d.alpha[std::size_t(y - d.box.top) * w];
            std::uint8_t* row = &px[std::size_t(y) * width * 4];
            const std::uint8_t* from = &older[std::size_t(y - offset_y) * width * 4];
            for (std::int32_t x = std::max(d.box.left, 0); x <= std::min(d.box.right, width - 1); ++x) {
                const unsigned s = a[x - d.box.left];
                if (s <= 1) continue;
                std::uint8_t* p = row + std::size_t(x) * 4;
                const std::uint8_t* o = from + std::size_t(x - offset_x) * 4;
                for (int i = 0; i < 4; ++i) {
                    const unsigned t = (o[i] * s + 127) / 255 + (p[i] * (255 - s) + 127) / 255;
                    p[i] = static_cast<std::uint8_t>(t > 255 ? 255 : t);
                }
            }
        }
    }
}

}  // namespace benchdabs
