// A raster op holding a capture of a bench picture's top rows, for the
// benchmarks of the raster op and of the transforms that turn it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <vips/vips.h>

#include "bench_pictures.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/raster_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

// A raster op holding the picture's top rows (width x height) in a
// rectangle at (0, 0), painted with a fill.
inline std::unique_ptr<RASTER_OP> captureOp(const std::vector<benchpics::u8>& argb, int width, int height) {
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(width, height, RGBA8, 128, 128, 0);
    std::vector<benchpics::u8> rows(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&rows[std::size_t(y) * width * 4], &argb[std::size_t(y) * benchpics::W * 4], std::size_t(width) * 4);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, width - 1, height - 1), reinterpret_cast<char*>(rows.data()), FALSE);
    store->commit();
    auto op = std::make_unique<RASTER_OP>(
        FALSE, ImplConstr::detached(CLIP_OP_CLASS_ID, RASTER_OP::BODY_SIZE, RASTER_OP::LINK_SIZE));
    // The rectangle reaches one pixel further right and down as the op's.
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(width - 1, height - 1)));
    FILL_INTERP fill;
    op->setPixelStore(nullptr, 1.0f, store, nullptr, shape.get(), &fill);
    op->setLinksOwned(TRUE);
    delete store;
    if (statusFailed()) {
        std::fprintf(stderr, "glimmora: %s\n", statusMessage());
        std::abort();
    }
    return op;
}

// The op's resampled pixels (RGBA8, rows of the area) and their area in
// picture units: its pixel (0, 0) at the working shape's top-left.
inline std::vector<benchpics::u8> resampledPixels(RASTER_OP* op, BBOX* area) {
    GEOM_COMP* work = nullptr;
    op->viewWorkShape(&work);
    PIX_STORE* buffer = nullptr;
    op->viewPixelBuffer(&buffer);
    BBOX work_box, buffer_box;
    work->viewBBox(work_box);
    buffer->viewBBox(&buffer_box);
    *area = BBOX(work_box.top, work_box.left, work_box.left + buffer_box.viewWidth() - 1,
                 work_box.top + buffer_box.viewHeight() - 1);
    std::vector<benchpics::u8> pixels(std::size_t(area->viewWidth()) * area->viewHeight() * 4);
    buffer->copyToPixelBuffer(RGBA8, buffer_box, reinterpret_cast<char*>(pixels.data()), TRUE);
    return pixels;
}

// libvips's bilinear affine of src by the matrix's first two rows over the
// area (picture units); the image made (the caller unrefs it) or null.
inline VipsImage* vipsAffineOver(VipsImage* src, const float m[][3], const BBOX& area) {
    VipsImage* out = nullptr;
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    VipsArrayInt* oarea = vips_array_int_newv(4, area.left, area.top, area.viewWidth(), area.viewHeight());
    const int failed = vips_affine(src, &out, m[0][0], m[0][1], m[1][0], m[1][1], "interpolate", bilinear, "odx",
                                   double(m[0][2]), "ody", double(m[1][2]), "oarea", oarea, nullptr);
    vips_area_unref(VIPS_AREA(oarea));
    g_object_unref(bilinear);
    return failed ? nullptr : out;
}

// libvips's bilinear warp of src over the area: vips_mapim over the index
// image of the preimages when one is given (bench_warp.h), else
// vipsAffineOver with the matrix. The image made (the caller unrefs it) or
// null.
inline VipsImage* vipsWarpOver(VipsImage* src, const float m[][3], const BBOX& area, VipsImage* index) {
    if (!index) return vipsAffineOver(src, m, area);
    VipsImage* out = nullptr;
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    if (vips_mapim(src, &out, index, "interpolate", bilinear, nullptr)) out = nullptr;
    g_object_unref(bilinear);
    return out;
}
