// Whole-store operations side by side with libvips, one thread each, on the
// 4096 x 4096 pictures of bench_pictures.h kept in in-memory rasters (RASTER,
// 128 x 128 tiles, pages in the session's page cache):
//
// 1. copyFrom: the source store into the destination store at (37, 53)
//    (offset (-37, -53): source pixel p lands on p + (37, 53)), against
//    vips_insert of the source at (37, 53) into the destination, written to
//    memory.
// 2. compositeFrom: the source over the destination (premultiplied OVER at
//    full opacity), against vips_composite2 OVER with premultiplied inputs
//    (R, G, B, A band order, converted outside the timed region), cast to
//    8 bits and written to memory.
// 3. createConverted: RGBA8 to GRAY8 into a new store, against a plain loop
//    with the same rule over the picture (the store's block conversion takes
//    the HSV value, max(R, G, B)).
//
// 4. fillWithColor of an RGBA8 and a GRAY8 store (opacity 1), against
//    vips_draw_rect filling a memory image of the same bytes in place.
// 5. copyFrom of a GRAY8 store (the data set's 8-bit mask) as in 1,
//    against vips_insert of one-band images.
//
// Outputs are compared first: "differ" is the share of bytes that differ,
// "max_diff" the largest difference (copy and conversion must be exact).
// The destination is restored outside the timed region.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int OFFSET_X = 37, OFFSET_Y = 53;

// Bytes per pixel 4: the data set's pictures (RGBA8); 1: its mask against
// the destination's alpha (GRAY8).
void copyFromVsVipsInsert(benchmark::State& state, DataSet set, int bytes) {
    const Otype type = bytes == 4 ? RGBA8 : GRAY8;
    std::vector<u8> grey_dst;
    if (bytes == 1) {
        grey_dst.resize(PIXELS);
        for (std::size_t i = 0; i < PIXELS; ++i) grey_dst[i] = destinationPicture(set).argb[4 * i];
    }
    const std::vector<u8>& src = bytes == 4 ? sourcePicture(set).argb : maskPicture(set);
    const std::vector<u8>& dst = bytes == 4 ? destinationPicture(set).argb : grey_dst;
    RASTER* source = storeOf(src, type);
    RASTER* target = storeOf(dst, type);
    VipsImage* vsrc = imageOf(src.data(), bytes);
    VipsImage* vdst = imageOf(dst.data(), bytes);
    void* vips_out = nullptr;
    auto restore = [&](bool ours) {
        if (ours) {
            target->putPixelBuffer(type, BBOX(0, 0, W - 1, H - 1),
                                   const_cast<char*>(reinterpret_cast<const char*>(dst.data())), FALSE);
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] {
        LONG_POINT offset(-OFFSET_X, -OFFSET_Y);
        target->copyFrom(source, BBOX(0, 0, W - 1, H - 1), offset, -1.0f, -1, -1, 0);
    };
    auto peer = [&] {
        VipsImage* out = nullptr;
        vips_insert(vdst, vsrc, &out, OFFSET_X, OFFSET_Y, nullptr);
        std::size_t size = 0;
        vips_out = vips_image_write_to_memory(out, &size);
        g_object_unref(out);
    };
    restore(true);
    ours();
    restore(false);
    peer();
    compareBytes(state, bytesOf(target, type), static_cast<const u8*>(vips_out), PIXELS * bytes);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "vips", double(PIXELS));
    g_free(vips_out);
    g_object_unref(vsrc);
    g_object_unref(vdst);
    delete source;
    delete target;
}

// The store filled with one colour at opacity 1 against vips_draw_rect
// filling the whole of a memory image with the same pixel, in place. The
// store starts from the random picture (or its alpha for GRAY8).
void fillVsVipsDrawRect(benchmark::State& state, int bytes) {
    const Otype type = bytes == 4 ? RGBA8 : GRAY8;
    std::vector<u8> start(PIXELS * static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = sourcePicture(RANDOM).argb[bytes == 4 ? i : 4 * i];
    RASTER* store = storeOf(start, type);
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.45f, 0.15f);
    std::uint8_t* value = nullptr;
    colour.viewValue(type, &value);
    std::vector<double> ink(static_cast<std::size_t>(bytes));
    for (int k = 0; k < bytes; ++k) ink[static_cast<std::size_t>(k)] = k == 0 ? 255.0 : value[k];
    std::vector<u8> canvas = start;
    VipsImage* image = vips_image_new_from_memory(canvas.data(), canvas.size(), W, H, bytes, VIPS_FORMAT_UCHAR);
    auto restore = [](bool) {};
    auto ours = [&] { store->fillWithColor(&colour, 1.0f); };
    auto peer = [&] {
        if (vips_draw_rect(image, ink.data(), bytes, 0, 0, W, H, "fill", TRUE, nullptr)) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::abort();
        }
    };
    ours();
    peer();
    compareBytes(state, bytesOf(store, type), canvas.data(), canvas.size());
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "vips", double(PIXELS));
    g_object_unref(image);
    delete store;
}

void compositeFromVsVipsComposite(benchmark::State& state, DataSet set) {
    const std::vector<u8>& src = sourcePicture(set).argb;
    const std::vector<u8>& dst = destinationPicture(set).argb;
    RASTER* source = storeOf(src);
    RASTER* target = storeOf(dst);
    const std::vector<u8> src_rgba = toRgba(src), dst_rgba = toRgba(dst);
    VipsImage* vsrc = imageOf(src_rgba.data(), 4);
    VipsImage* vdst = imageOf(dst_rgba.data(), 4);
    void* vips_out = nullptr;
    auto restore = [&](bool ours) {
        if (ours) {
            target->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1),
                                   const_cast<char*>(reinterpret_cast<const char*>(dst.data())), FALSE);
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] {
        LONG_POINT offset;
        target->compositeFrom(source, BBOX(0, 0, W - 1, H - 1), &offset, 255, 1);
    };
    auto peer = [&] {
        VipsImage* over = nullptr;
        VipsImage* cast = nullptr;
        if (vips_composite2(vdst, vsrc, &over, VIPS_BLEND_MODE_OVER, "premultiplied", TRUE, nullptr) ||
            vips_cast_uchar(over, &cast, nullptr)) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::abort();
        }
        std::size_t size = 0;
        vips_out = vips_image_write_to_memory(cast, &size);
        g_object_unref(cast);
        g_object_unref(over);
    };
    restore(true);
    ours();
    restore(false);
    peer();
    compareBytes(state, toRgba(bytesOf(target, RGBA8)), static_cast<const u8*>(vips_out), PIXELS * 4);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "vips", double(PIXELS));
    g_free(vips_out);
    g_object_unref(vsrc);
    g_object_unref(vdst);
    delete source;
    delete target;
}

void createConvertedVsPlainLoop(benchmark::State& state, DataSet set) {
    const std::vector<u8>& src = sourcePicture(set).argb;
    RASTER* source = storeOf(src);
    RASTER* grey = nullptr;
    std::vector<u8> plain(PIXELS);
    auto restore = [&](bool ours) {
        if (ours) {
            delete grey;
            grey = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        }
    };
    auto ours = [&] { grey->createConverted(source, GRAY8, 255, nullptr); };
    auto peer = [&] {
        const u8* s = src.data();
        for (std::size_t i = 0; i < PIXELS; ++i, s += 4) plain[i] = std::max({s[1], s[2], s[3]});
    };
    restore(true);
    ours();
    peer();
    compareBytes(state, bytesOf(grey, GRAY8), plain.data(), PIXELS);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "plain", double(PIXELS));
    delete grey;
    delete source;
}

const bool registered = [] {
    for (DataSet set : DATA_SETS) {
        registerComparison(std::string("StoreCopyFromVsVipsInsert/") + dataSetName(set), copyFromVsVipsInsert, set, 4);
        registerComparison(std::string("StoreCopyFromVsVipsInsert/GRAY8/") + dataSetName(set), copyFromVsVipsInsert,
                           set, 1);
        registerComparison(std::string("StoreCompositeFromVsVipsComposite2/") + dataSetName(set),
                           compositeFromVsVipsComposite, set);
        registerComparison(std::string("StoreCreateConvertedVsPlainLoop/") + dataSetName(set),
                           createConvertedVsPlainLoop, set);
    }
    registerComparison("StoreFillVsVipsDrawRect/RGBA8", fillVsVipsDrawRect, 4);
    registerComparison("StoreFillVsVipsDrawRect/GRAY8", fillVsVipsDrawRect, 1);
    return true;
}();

}  // namespace
