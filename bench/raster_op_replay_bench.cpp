// The raster op's replay side by side with libvips, one thread each, on a
// 4096 x 3072 part of the pictures of bench_pictures.h (the first 3072
// rows), the op's shape the data set's cut-out selection as a mask (bits
// where the selection is at least half), over the opaque destination:
//
// 1. _updateAlphaByShape: a store of the source's pixels (a RASTER, 128 x
//    128 tiles) has its alpha scaled by the shape's coverage, against
//    vips_multiply of the alpha band by the coverage bytes (0 or 255),
//    divided by 255 with rounding, joined to the colour bands again and
//    written to memory.
// 2. The direct replay of a recorded copy holding the source's pixels inside
//    a lens whose region is the same selection feathered by 8 pixels:
//    stale: the copy of the pixel buffer limited to the shape, multiplied by
//    the lens's coverage (rebuilt in the region mask: the feather is
//    computed inside the timed region) and composited over the display;
//    masked: the pixel buffer composited as it is. Against libvips given the
//    coverage and the feathered mask as bytes (made outside the timed
//    region): the alpha band multiplied by both, then vips_composite2 OVER
//    the destination (straight colour), cast to 8 bits and written to
//    memory.
//
// Outputs are compared first ("differ": share of bytes that differ,
// "max_diff": the largest difference). The display and the stores are
// restored outside the timed region. Ratio = vips time / our time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int RH = 3072;  // rows of the op
constexpr std::size_t AREA = std::size_t(W) * RH;
constexpr int FEATHER = 8;

// A raster op of no subclass: its pixels come only from its raster.
class BenchRasterOp : public RASTER_OP {
public:
    BenchRasterOp() : RASTER_OP(FALSE, ImplConstr::detached(CLIP_OP_CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
};

// The first RH rows of a picture's bytes.
std::vector<u8> rowsOf(const std::vector<u8>& picture, int bytes) {
    return std::vector<u8>(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(AREA * bytes));
}

// The selection cut at half as coverage bytes (0 or 255), with the first
// and the last pixel set: the shape's box is the whole part, so that the
// pixels' (0, 0) lies at the box's top-left as in a captured op.
std::vector<u8> coverageOf(DataSet set) {
    std::vector<u8> out = rowsOf(maskPicture(set), 1);
    for (u8& b : out) b = b >= 128 ? 255 : 0;
    out.front() = out.back() = 255;
    return out;
}

// A mask shape of the coverage's set pixels.
PIX_MAP* maskShapeOf(const std::vector<u8>& coverage) {
    auto* mask = new PIX_MAP(nullptr);
    const BBOX box(0, 0, W - 1, RH - 1);
    const BBOX rb = PIX_MAP::rowBBoxFor(box);
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(PIX_MAP::wordsFor(box), RH, nullptr, "bench");
    for (int y = 0; y < RH; ++y) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y));
        for (int x = 0; x < W; ++x)
            if (coverage[std::size_t(y) * W + x]) row->setBit(x - rb.left);
    }
    mask->_setRows(rows, rb, box, FALSE);
    return mask;
}

void check(int failed) {
    if (!failed) return;
    std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    std::abort();
}

// The RGBA image with its alpha band multiplied by the masks (each 0..255)
// and divided by 255 per mask, rounded: the colour bands joined again.
VipsImage* maskedAlpha(VipsImage* rgba, const std::vector<VipsImage*>& masks) {
    VipsImage *colour = nullptr, *alpha = nullptr;
    check(vips_extract_band(rgba, &colour, 0, "n", 3, nullptr));
    check(vips_extract_band(rgba, &alpha, 3, nullptr));
    VipsImage* product = alpha;
    double divisor = 1;
    for (VipsImage* m : masks) {
        VipsImage* next = nullptr;
        check(vips_multiply(product, m, &next, nullptr));
        g_object_unref(product);
        product = next;
        divisor *= 255;
    }
    VipsImage *scaled = nullptr, *cast = nullptr, *joined = nullptr;
    check(vips_linear1(product, &scaled, 1.0 / divisor, 0.5, nullptr));
    check(vips_cast_uchar(scaled, &cast, nullptr));
    check(vips_bandjoin2(colour, cast, &joined, nullptr));
    g_object_unref(product);
    g_object_unref(scaled);
    g_object_unref(cast);
    g_object_unref(colour);
    joined->Type = VIPS_INTERPRETATION_sRGB;
    return joined;
}

void updateAlphaByShapeVsVipsMultiply(benchmark::State& state, DataSet set) {
    benchSession();
    const std::vector<u8> src = rowsOf(sourcePicture(set).argb, 4);
    const std::vector<u8> coverage = coverageOf(set);
    std::unique_ptr<RASTER> store(storeOf(src, RGBA8, RH));
    std::unique_ptr<PIX_MAP> shape(maskShapeOf(coverage));
    BenchRasterOp op;
    const std::vector<u8> src_rgba = toRgba(src);
    VipsImage* vsrc = imageOf(src_rgba.data(), 4, RH);
    VipsImage* vcov = imageOf(coverage.data(), 1, RH);
    void* vips_out = nullptr;
    auto restore = [&](bool ours) {
        if (ours) {
            store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, RH - 1),
                                  const_cast<char*>(reinterpret_cast<const char*>(src.data())), FALSE);
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { op._updateAlphaByShape(store.get(), shape.get()); };
    auto peer = [&] {
        VipsImage* out = maskedAlpha(vsrc, {vcov});
        std::size_t size = 0;
        vips_out = vips_image_write_to_memory(out, &size);
        g_object_unref(out);
    };
    restore(true);
    ours();
    restore(false);
    peer();
    compareBytes(state, toRgba(bytesOf(store.get(), RGBA8, RH)), static_cast<const u8*>(vips_out), AREA * 4);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(AREA));
    g_free(vips_out);
    g_object_unref(vsrc);
    g_object_unref(vcov);
}

void directReplayVsVipsComposite(benchmark::State& state, DataSet set, bool stale) {
    SESSION& session = benchSession();
    const std::vector<u8> src = rowsOf(sourcePicture(set).argb, 4);
    const std::vector<u8> dst = rowsOf(opaqueDestination().argb, 4);
    const std::vector<u8> coverage = coverageOf(set);
    std::unique_ptr<RASTER> display(storeOf(dst, RGBA8, RH));
    auto picture = std::make_unique<PICTURE>(W, RH);
    picture->setDisplayStore(display.get());
    session.setCurrentPicture(picture.get());
    // The lens: the selection feathered (the picture owns it).
    auto* lens_region = new REGION(maskShapeOf(coverage));
    lens_region->setSoftEdge(FEATHER);
    LENS* lens = nullptr;
    picture->addLens(lens_region, &lens);
    // The recorded copy: the source's pixels through the selection.
    BenchRasterOp op;
    std::unique_ptr<PIX_MAP> shape(maskShapeOf(coverage));
    FILL_INTERP fill;
    std::vector<u8> pasted_bytes = src;
    char* pasted = reinterpret_cast<char*>(pasted_bytes.data());
    op.setPixelBuffer(nullptr, pasted, BBOX(0, 0, W - 1, RH - 1), RGBA8, 1.0f,
                      shape.get(), &fill, 0, 0);
    op.setLinksOwned(TRUE);
    // A paste makes the alpha uniform: the source's own alpha back.
    op.viewRaster()->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, RH - 1), pasted, FALSE);
    {
        PICTURE bare(W, RH);  // builds the working copies, paints nothing
        op.replayOn(&bare);
    }
    op.setPixelBufferMasked(TRUE);
    picture->setReplayGraphic(lens);
    if (statusFailed()) {
        std::fprintf(stderr, "engine: %s at %s\n", statusMessage(), statusLocation());
        std::abort();
    }
    // The feathered coverage as libvips is given it: what the region mask
    // holds during the replay.
    picture->rebuildRegionLayerAlpha();
    PIX_STORE* region_mask = nullptr;
    picture->viewRegionMaskStore(&region_mask);
    std::vector<u8> feathered(AREA);
    {
        const std::vector<u8> all = bytesOf(region_mask, RGBA8, RH);
        for (std::size_t i = 0; i < AREA; ++i) feathered[i] = all[4 * i];
    }
    const std::vector<u8> src_rgba = toRgba(src), dst_rgba = toRgba(dst);
    VipsImage* vsrc = imageOf(src_rgba.data(), 4, RH);
    VipsImage* vdst = imageOf(dst_rgba.data(), 4, RH);
    VipsImage* vcov = imageOf(coverage.data(), 1, RH);
    VipsImage* vfeather = imageOf(feathered.data(), 1, RH);
    // The masked side's pixels already carry the masks.
    VipsImage* vmasked = stale ? nullptr : maskedAlpha(vsrc, {vcov, vfeather});
    if (!stale) {
        std::vector<u8> masked(AREA * 4);
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(vmasked, &size);
        const u8* m = static_cast<const u8*>(bytes);
        for (std::size_t i = 0; i < AREA; ++i) {
            masked[4 * i] = m[4 * i + 3];
            masked[4 * i + 1] = m[4 * i];
            masked[4 * i + 2] = m[4 * i + 1];
            masked[4 * i + 3] = m[4 * i + 2];
        }
        g_free(bytes);
        PIX_STORE* buffer = nullptr;
        op.viewPixelBuffer(&buffer);
        buffer->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, RH - 1), reinterpret_cast<char*>(masked.data()), FALSE);
    }
    op.setShapeAlphaStale(stale ? TRUE : FALSE);
    void* vips_out = nullptr;
    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, RH - 1),
                                    const_cast<char*>(reinterpret_cast<const char*>(dst.data())), FALSE);
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { op.replayOn(picture.get()); };
    auto peer = [&] {
        VipsImage* overlay = stale ? maskedAlpha(vsrc, {vcov, vfeather}) : vmasked;
        VipsImage *over = nullptr, *cast = nullptr;
        check(vips_composite2(vdst, overlay, &over, VIPS_BLEND_MODE_OVER, nullptr));
        check(vips_cast_uchar(over, &cast, nullptr));
        std::size_t size = 0;
        vips_out = vips_image_write_to_memory(cast, &size);
        g_object_unref(cast);
        g_object_unref(over);
        if (stale) g_object_unref(overlay);
    };
    restore(true);
    ours();
    if (statusFailed()) {
        std::fprintf(stderr, "engine: %s at %s\n", statusMessage(), statusLocation());
        std::abort();
    }
    restore(false);
    peer();
    compareBytes(state, toRgba(bytesOf(display.get(), RGBA8, RH)), static_cast<const u8*>(vips_out), AREA * 4);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(AREA));
    g_free(vips_out);
    if (vmasked) g_object_unref(vmasked);
    for (VipsImage* image : {vsrc, vdst, vcov, vfeather}) g_object_unref(image);
    picture->setReplayGraphic(nullptr);
    session.setCurrentPicture(nullptr);
    picture.reset();
}

const bool registered = [] {
    for (DataSet set : DATA_SETS) {
        registerComparison(std::string("RasterOpUpdateAlphaByShapeVsVipsMultiply/") + dataSetName(set),
                           updateAlphaByShapeVsVipsMultiply, set);
        registerComparison(std::string("RasterOpDirectReplayVsVipsComposite2/stale/") + dataSetName(set),
                           directReplayVsVipsComposite, set, true);
        registerComparison(std::string("RasterOpDirectReplayVsVipsComposite2/masked/") + dataSetName(set),
                           directReplayVsVipsComposite, set, false);
    }
    return true;
}();

}  // namespace
