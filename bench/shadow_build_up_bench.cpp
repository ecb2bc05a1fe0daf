// The shadow and the build-up paint mode beside their peers, one thread on
// each side.
//
// Drop shadow: a soft drop shadow (softness 8, distance 40 down and to the
// right, opacity 0.75) of a 2000 x 1500 ellipse region in the middle of the
// 6000 x 4000 opaque photograph, drawn by SHADOW_OP on the picture (the
// display store a FAST_RASTER of 128 x 128 tiles, pages in memory; the
// region moved, softened, its coverage made and the colour painted through
// it) against pixman compositing the same colour (premultiplied by the
// opacity) OVER the same pixels through the same moved soft mask (a8, the
// coverage of the moved soft region, made once outside the timing) over the
// mask's box. Outputs compared first: "differ", "max_diff" and "psnr_db"
// over the whole picture.
//
// Build up: a 1024 x 1024 dab of paint laid through BUILD_UP_EFFECT (the
// paint mode's point effect, rows of 1024 pixels on its pixel-vector road)
// over pixels already there, against libvips's HSV round trip of the same
// pixels (vips_sRGB2HSV then vips_HSV2sRGB, written to memory). The paint:
// opaque smooth colour, or a soft round dab (alpha falling off from the
// middle, premultiplied) of it; the pixels under it are opaque smooth colour
// of another part of the photograph. Outputs compared first: clear paint
// gives every pixel back through ours HSV round trip, which is set against
// libvips's round trip ("differ", "max_diff", "psnr_db"; the two HSV forms
// round differently).
//
// The figures are medians of interleaved rounds; "ratio" is the peer's time
// over ours.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/shadow_op.h"
#include "engine/effects/tonal/build_up.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// pixman's a8r8g8b8 words as the picture's bytes, four a pixel in the order
// the word holds them from its top byte down.
std::vector<u8> bytesOfWords(const std::vector<std::uint32_t>& words) {
    std::vector<u8> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t w = words[i];
        bytes[i * 4] = u8(w >> 24);
        bytes[i * 4 + 1] = u8(w >> 16);
        bytes[i * 4 + 2] = u8(w >> 8);
        bytes[i * 4 + 3] = u8(w);
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Drop shadow

constexpr int SHADOW_ELLIPSE_W = 2000, SHADOW_ELLIPSE_H = 1500;
constexpr float SHADOW_SOFTNESS = 8.0f, SHADOW_DISTANCE = 40.0f, SHADOW_OPACITY = 0.75f;
constexpr float SHADOW_ANGLE = 3.0f * 3.14159265f / 4.0f;  // down and to the right
constexpr u8 SHADOW_COLOUR[3] = {51, 102, 153};             // R, G, B

// The coverage of the ellipse moved by the shadow vector with the soft edge
// of the softness and no anti-aliasing, one byte a pixel of the picture.
std::vector<u8> movedSoftMask(SHADOW_OP& op) {
    long double dx = 0, dy = 0;
    op.viewShadowVector(&dx, &dy);
    ELLIPSE moved;
    moved.setCenterSize(LONG_POINT(PW / 2, PH / 2), SHADOW_ELLIPSE_W, SHADOW_ELLIPSE_H);
    moved.moveBy(FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy)));
    moved.setAntiAliased(FALSE);
    std::unique_ptr<REGION> region(REGION::create(&moved, "bench"));
    vipsEffectCheck(region != nullptr, "glimmora region");
    region->setCurrentSoftEdge(static_cast<std::int32_t>(SHADOW_SOFTNESS));
    std::vector<u8> mask(PICTURE_PIXELS, 0);
    const BBOX all(0, 0, PW - 1, PH - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(mask.data()), all, all, 1);
    region->endLoadAlphas();
    vipsEffectCheck(!statusFailed(), "glimmora mask");
    return mask;
}

void dropShadowVsPixman(benchmark::State& state) {
    benchSession();
    VipsPinnedThreads pinned(1);
    state.counters["threads"] = 1;
    const std::vector<u8> argb = lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto picture = std::make_unique<PICTURE>(PW, PH);
    picture->setDisplayStore(display.get());
    ELLIPSE ellipse;
    ellipse.setCenterSize(LONG_POINT(PW / 2, PH / 2), SHADOW_ELLIPSE_W, SHADOW_ELLIPSE_H);
    std::unique_ptr<REGION> region(REGION::create(&ellipse, "bench"));
    RGB_COLOR colour;
    colour.setRGB(SHADOW_COLOUR[0] / 255.0f, SHADOW_COLOUR[1] / 255.0f, SHADOW_COLOUR[2] / 255.0f);
    SHADOW_OP op;
    op.setParams(SHADOW_OPACITY, SHADOW_ANGLE, SHADOW_DISTANCE, SHADOW_SOFTNESS, &colour, TRUE, &ellipse, FALSE);
    vipsEffectCheck(region != nullptr && !statusFailed(), "glimmora shadow");
    BBOX box;
    op.viewShadowBBox(region.get(), &box);
    box = BBOX(std::max(box.top, 0), std::max(box.left, 0), std::min(box.right, PW - 1), std::min(box.bottom, PH - 1));

    // pixman: the same pixels as words, the mask, the colour premultiplied
    // by the opacity.
    std::vector<u8> mask = movedSoftMask(op);
    const std::vector<std::uint32_t> words = toWords(argb);
    std::vector<std::uint32_t> dest = words;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH, dest.data(), PW * 4);
    // a8 rows are padded to 4 bytes; 6000 is a multiple of 4.
    pixman_image_t* mask_image =
        pixman_image_create_bits(PIXMAN_a8, PW, PH, reinterpret_cast<std::uint32_t*>(mask.data()), PW);
    const double a = SHADOW_OPACITY;
    const pixman_color_t c = {std::uint16_t(std::lround(SHADOW_COLOUR[0] * 257 * a)),
                              std::uint16_t(std::lround(SHADOW_COLOUR[1] * 257 * a)),
                              std::uint16_t(std::lround(SHADOW_COLOUR[2] * 257 * a)),
                              std::uint16_t(std::lround(0xFFFF * a))};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            display->commit();
            // The region shown and the store committed, as a lens's replay
            // has them before its shadow is drawn.
            picture->viewRegionLayer()->addRegion(region.get(), TRUE);
            picture->softCommitActiveStore();
        } else {
            std::memcpy(dest.data(), words.data(), words.size() * 4);
        }
    };
    auto ours = [&] {
        op.replayOn(picture.get());
        picture->viewRegionLayer()->removeAllRegions(FALSE);
    };
    auto peer = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask_image, dst, 0, 0, box.left, box.top, box.left, box.top,
                                 box.right - box.left + 1, box.bottom - box.top + 1);
    };

    // Outputs first.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const std::vector<u8> theirs = bytesOfWords(dest);
        setAgreementCounters(state, agreement(got, PW, PH, theirs.data(), PW, PH, 4, false));
        std::size_t changed = 0;
        for (std::size_t i = 0; i < got.size(); i += 4) changed += std::memcmp(&got[i], &argb[i], 4) != 0;
        state.counters["changed_Mpx"] = double(changed) / 1e6;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "pixman", double(box.right - box.left + 1) * (box.bottom - box.top + 1));
    pixman_image_unref(solid);
    pixman_image_unref(mask_image);
    pixman_image_unref(dst);
    picture->setDisplayStore(nullptr);
    picture.reset();
}

// The drop shadow's time split in its two parts, each against the same
// pixman compositing as above:
//  - "mask": the moved soft region's coverage made in the picture's region
//    mask (the region's boxes cleared, its coverage loaded and written), as
//    each draw makes it; the region stays the same from draw to draw, as a
//    shadow's moved outline does. Compared first with the mask handed to
//    pixman (first bytes of the region mask against it, exact).
//  - "compositing": the colour painted at the opacity through that mask once
//    made (PICTURE::render with the paint settings of the shadow), the
//    display reset and committed outside the timing. Compared first with
//    pixman's result, as the whole draw.
void dropShadowSplit(benchmark::State& state, bool compositing) {
    benchSession();
    VipsPinnedThreads pinned(1);
    state.counters["threads"] = 1;
    const std::vector<u8> argb = lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto picture = std::make_unique<PICTURE>(PW, PH);
    picture->setDisplayStore(display.get());
    ELLIPSE ellipse;
    ellipse.setCenterSize(LONG_POINT(PW / 2, PH / 2), SHADOW_ELLIPSE_W, SHADOW_ELLIPSE_H);
    RGB_COLOR colour;
    colour.setRGB(SHADOW_COLOUR[0] / 255.0f, SHADOW_COLOUR[1] / 255.0f, SHADOW_COLOUR[2] / 255.0f);
    SHADOW_OP op;
    op.setParams(SHADOW_OPACITY, SHADOW_ANGLE, SHADOW_DISTANCE, SHADOW_SOFTNESS, &colour, TRUE, &ellipse, FALSE);
    // The region as the shadow draws it: the ellipse moved, not anti-aliased,
    // with the soft edge.
    long double dx = 0, dy = 0;
    op.viewShadowVector(&dx, &dy);
    ELLIPSE moved;
    moved.setCenterSize(LONG_POINT(PW / 2, PH / 2), SHADOW_ELLIPSE_W, SHADOW_ELLIPSE_H);
    moved.moveBy(FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy)));
    moved.setAntiAliased(FALSE);
    std::unique_ptr<REGION> region(REGION::create(&moved, "bench"));
    vipsEffectCheck(region != nullptr && !statusFailed(), "glimmora region");
    region->setCurrentSoftEdge(static_cast<std::int32_t>(SHADOW_SOFTNESS));
    BBOX box;
    op.viewShadowBBox(region.get(), &box);
    REGION* shown = nullptr;
    {
        std::unique_ptr<REGION> unmoved(REGION::create(&ellipse, "bench"));
        op.viewShadowBBox(unmoved.get(), &box);
    }
    box = BBOX(std::max(box.top, 0), std::max(box.left, 0), std::min(box.right, PW - 1), std::min(box.bottom, PH - 1));
    REGION_LAYER* layer = picture->viewRegionLayer();
    layer->addRegion(region.get(), TRUE);
    shown = region.get();
    vipsEffectCheck(!statusFailed(), "glimmora region layer");

    std::vector<u8> mask = movedSoftMask(op);
    const std::vector<std::uint32_t> words = toWords(argb);
    std::vector<std::uint32_t> dest = words;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH, dest.data(), PW * 4);
    pixman_image_t* mask_image =
        pixman_image_create_bits(PIXMAN_a8, PW, PH, reinterpret_cast<std::uint32_t*>(mask.data()), PW);
    const double a = SHADOW_OPACITY;
    const pixman_color_t c = {std::uint16_t(std::lround(SHADOW_COLOUR[0] * 257 * a)),
                              std::uint16_t(std::lround(SHADOW_COLOUR[1] * 257 * a)),
                              std::uint16_t(std::lround(SHADOW_COLOUR[2] * 257 * a)),
                              std::uint16_t(std::lround(0xFFFF * a))};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    FILL_INTERP* interp = GRAPHIST_GI_OP::viewDefaultFillInterp();
    vipsEffectCheck(interp != nullptr, "glimmora interpreter");

    auto makeMask = [&] {
        layer->updateRegion(shown, FALSE);
        layer->refresh(FALSE);
    };
    auto paint = [&] {
        float opacity = 0;
        op.viewOpacity(&opacity);
        picture->render(1, interp, nullptr, FALSE, op.SCPixelType(), &colour, opacity, 0, 0, 0, 0, nullptr, nullptr,
                        nullptr, TRUE, FALSE, 0);
    };
    auto restore = [&](bool ours) {
        if (ours) {
            if (compositing) {
                display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                                        FALSE);
                display->commit();
                picture->softCommitActiveStore();
            }
        } else {
            std::memcpy(dest.data(), words.data(), words.size() * 4);
        }
    };
    auto peer = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask_image, dst, 0, 0, box.left, box.top, box.left, box.top,
                                 box.right - box.left + 1, box.bottom - box.top + 1);
    };

    // Outputs first.
    makeMask();
    vipsEffectCheck(!statusFailed(), "glimmora mask");
    if (compositing) {
        restore(true);
        paint();
        vipsEffectCheck(!statusFailed(), "glimmora");
        restore(false);
        peer();
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const std::vector<u8> theirs = bytesOfWords(dest);
        setAgreementCounters(state, agreement(got, PW, PH, theirs.data(), PW, PH, 4, false));
    } else {
        PIX_STORE* store = nullptr;
        picture->viewRegionMaskStore(&store);
        vipsEffectCheck(store != nullptr && !statusFailed(), "glimmora mask store");
        std::vector<u8> pixels(PICTURE_PIXELS * 4);
        store->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(pixels.data()), TRUE);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < mask.size(); ++i) differ += pixels[i * 4] != mask[i];
        state.counters["mask_differ"] = double(differ);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, compositing ? std::function<void()>(paint)
                                                                         : std::function<void()>(makeMask),
                                        peer);
    report(state, t, "pixman", double(box.right - box.left + 1) * (box.bottom - box.top + 1));
    layer->removeAllRegions(FALSE);
    pixman_image_unref(solid);
    pixman_image_unref(mask_image);
    pixman_image_unref(dst);
    picture->setDisplayStore(nullptr);
    picture.reset();
}

// ---------------------------------------------------------------------------
// Build up

constexpr int DAB = 1024;

// A DAB x DAB square of the picture from (x0, y0), A, R, G, B.
std::vector<u8> dabOf(const std::vector<u8>& picture, int x0, int y0) {
    std::vector<u8> out(std::size_t(DAB) * DAB * 4);
    for (int y = 0; y < DAB; ++y)
        std::memcpy(&out[std::size_t(y) * DAB * 4], &picture[(std::size_t(y + y0) * PW + x0) * 4],
                    std::size_t(DAB) * 4);
    return out;
}

// The paint made a soft round dab: alpha 255 within a third of the radius,
// falling to 0 at the edge, the colour premultiplied.
std::vector<u8> softDab(std::vector<u8> paint) {
    const double r = DAB / 2.0;
    for (int y = 0; y < DAB; ++y)
        for (int x = 0; x < DAB; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            const int alpha = d <= 1.0 / 3 ? 255 : d >= 1.0 ? 0 : int(255 * (1.0 - d) * 1.5);
            u8* p = &paint[(std::size_t(y) * DAB + x) * 4];
            p[0] = u8(alpha);
            for (int k = 1; k < 4; ++k) p[k] = u8(p[k] * alpha / 255);
        }
    return paint;
}

// Ours: the dab laid row by row over the pixels under it.
void buildUp(BUILD_UP_EFFECT& effect, std::vector<u8>& paint, std::vector<u8>& under) {
    effect.initEffect(nullptr, RGBA8);
    for (int y = 0; y < DAB; ++y) {
        PIX_ROW scan(PIX_VEC_ROW, RGBA8, DAB, &paint[std::size_t(y) * DAB * 4]);
        PIX_ROW edit(PIX_VEC_ROW, RGBA8, DAB, &under[std::size_t(y) * DAB * 4]);
        effect._applyEffect(&scan, &edit, DAB);
    }
    effect.releaseBuffers();
}

// libvips: the R, G, B, A pixels to HSV and back, written to memory.
void* vipsHsvRoundTrip(VipsImage* rgba, std::size_t* size) {
    VipsImage *hsv = nullptr, *back = nullptr;
    vipsEffectCheck(!vips_sRGB2HSV(rgba, &hsv, nullptr), "vips");
    vipsEffectCheck(!vips_HSV2sRGB(hsv, &back, nullptr), "vips");
    void* out = vips_image_write_to_memory(back, size);
    g_object_unref(back);
    g_object_unref(hsv);
    return out;
}

void buildUpVsVips(benchmark::State& state, bool soft) {
    benchSession();
    VipsPinnedThreads pinned(1);
    state.counters["threads"] = 1;
    const std::vector<u8> picture = lensPicture(OPAQUE);
    const std::vector<u8> under = dabOf(picture, 700, 500);
    std::vector<u8> paint = dabOf(picture, 3900, 2400);
    if (soft) paint = softDab(paint);
    BUILD_UP_EFFECT effect;
    vipsEffectCheck(!statusFailed(), "glimmora effect");

    // libvips takes the pixels under the dab as R, G, B, A.
    const std::vector<u8> rgba = toRgba(under);
    VipsImage* source = vips_image_new_from_memory(rgba.data(), rgba.size(), DAB, DAB, 4, VIPS_FORMAT_UCHAR);
    vipsEffectCheck(source != nullptr, "vips");

    // Outputs first: clear paint gives the pixels back through ours HSV
    // round trip, set against libvips's.
    {
        std::vector<u8> clear(paint.size(), 0);
        std::vector<u8> edit = under;
        buildUp(effect, clear, edit);
        vipsEffectCheck(!statusFailed(), "glimmora");
        std::size_t size = 0;
        void* theirs = vipsHsvRoundTrip(source, &size);
        vipsEffectCheck(theirs != nullptr && size == rgba.size(), "vips");
        setAgreementCounters(state, agreement(toRgba(edit), DAB, DAB, static_cast<const u8*>(theirs), DAB, DAB, 4,
                                              false));
        g_free(theirs);
        // How much of the dab the paint darkens.
        edit = under;
        std::vector<u8> laid = paint;
        buildUp(effect, laid, edit);
        std::size_t darker = 0;
        for (std::size_t i = 0; i < edit.size(); i += 4)
            darker += std::max({edit[i + 1], edit[i + 2], edit[i + 3]}) <
                      std::max({under[i + 1], under[i + 2], under[i + 3]});
        state.counters["darkened"] = double(darker) / (double(DAB) * DAB);
    }

    std::vector<u8> edit = under;
    std::vector<u8> scan = paint;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    auto restore = [&](bool ours) {
        if (ours) {
            std::memcpy(edit.data(), under.data(), under.size());
            std::memcpy(scan.data(), paint.data(), paint.size());
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { buildUp(effect, scan, edit); };
    auto peer = [&] { vips_out = vipsHsvRoundTrip(source, &vips_size); };
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(15), restore, ours, peer);
    report(state, t, "vips", double(DAB) * DAB);
    g_free(vips_out);
    g_object_unref(source);
}

const bool shadow_build_up_registered = [] {
    registerComparison("DropShadowVsPixman/opaque/one_thread", dropShadowVsPixman);
    registerComparison("DropShadowSplitVsPixman/mask/one_thread", dropShadowSplit, false);
    registerComparison("DropShadowSplitVsPixman/compositing/one_thread", dropShadowSplit, true);
    for (const bool soft : {false, true})
        registerComparison(std::string("BuildUpVsVipsHsv/") + (soft ? "soft_dab" : "opaque_dab") + "/one_thread",
                           buildUpVsVips, soft);
    return true;
}();

}  // namespace
