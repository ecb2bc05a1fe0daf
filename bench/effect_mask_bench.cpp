// An effect applied to a picture through a feathered grey mask
// (PICTURE::applyEffect with NEGATIVE_EFFECT and a MASK attenuator, nothing
// selected so the whole picture is the area) side by side with libvips, one
// thread each: the colour bands inverted (`invert` on bands 1..3, joined
// again with the alpha band), then `ifthenelse` by the mask with blending.
// The picture is 4096 x 3072 A, R, G, B: the top rows of the pictures of
// bench_pictures.h (random bytes, the layer, the opaque picture) with every
// alpha made 255, so that our inversion (alpha - colour) and libvips's (255 -
// colour) are the same operation; the mask is each set's own 8-bit mask
// (feathered cut-out, or random bytes). The display store is an in-memory
// RASTER of 128 x 128 tiles (the effect reads the soft-committed version),
// refilled and soft-committed before each of our rounds (outside the timed
// region); libvips writes its result to memory.
//
// Outputs are compared first over the whole picture: "differ" is the share
// of bytes that differ, "max_diff" the largest difference, "psnr_db" the
// peak signal-to-noise ratio (the two blends round differently).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072;

void invertThroughMaskVsVips(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const Picture& picture = sourcePicture(set);
    std::vector<u8> argb(picture.argb.begin(), picture.argb.begin() + std::ptrdiff_t(PW) * PH * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    const std::vector<u8>& all_masks = maskPicture(set);
    std::vector<u8> grey(all_masks.begin(), all_masks.begin() + std::ptrdiff_t(PW) * PH);
    const BBOX all(0, 0, PW - 1, PH - 1);

    // Ours: the display store, the mask made from a grey store.
    auto* display = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    display->createBlank(PW, PH, RGBA8, 128, 128, 255);
    PIX_STORE* mask_source = nullptr;
    session.newScratchStore(&mask_source);
    mask_source->createBlank(PW, PH, GRAY8, 128, 128, 0);
    mask_source->putPixelBuffer(GRAY8, all, reinterpret_cast<char*>(grey.data()), FALSE);
    std::unique_ptr<MASK> mask(MASK::create("bench"));
    mask->create(mask_source, all, LONG_POINT(0, 0), nullptr);
    vipsEffectCheck(!statusFailed(), "glimmora mask");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display);
    NEGATIVE_EFFECT invert;

    // libvips: the picture and the mask from memory.
    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* vmask = vips_image_new_from_memory(grey.data(), grey.size(), PW, PH, 1, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(argb.data()), FALSE);
            pic->softCommitActiveStore();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    FILL_INTERP fill;
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &invert, 1.0f, 0, 0, mask.get()); };
    auto peer = [&] {
        VipsImage *alpha = nullptr, *colour = nullptr, *inverted = nullptr, *joined = nullptr, *out = nullptr;
        vipsEffectCheck(!vips_extract_band(vsrc, &alpha, 0, nullptr), "vips");
        vipsEffectCheck(!vips_extract_band(vsrc, &colour, 1, "n", 3, nullptr), "vips");
        vipsEffectCheck(!vips_invert(colour, &inverted, nullptr), "vips");
        vipsEffectCheck(!vips_bandjoin2(alpha, inverted, &joined, nullptr), "vips");
        vipsEffectCheck(!vips_ifthenelse(vmask, joined, vsrc, &out, "blend", TRUE, nullptr), "vips");
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
        g_object_unref(joined);
        g_object_unref(inverted);
        g_object_unref(colour);
        g_object_unref(alpha);
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(vmask);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
    mask.reset();
    discardMaskStore(mask_source);
    delete display;
}

const bool registered = [] {
    for (const DataSet set : {OPAQUE, LAYER, benchpics::RANDOM}) {
        registerComparison(std::string("InvertThroughMaskVsVipsIfthenelse/") + dataSetName(set),
                           invertThroughMaskVsVips, set);
    }
    return true;
}();

}  // namespace
