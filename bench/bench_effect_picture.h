// One comparison of an effect over the whole 6000 x 4000 picture with a
// libvips peer: the benchmark session, both sides pinned to one thread or
// every core, the picture's pixels in a display store of their own (a
// FAST_RASTER of 128 x 128 tiles, pages in memory) under a PICTURE, the same
// pixels as a libvips image, and the peer's output in memory.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace benchpics {

class EffectPicture {
public:
    EffectPicture(benchmark::State& state, std::vector<u8> pixels, bool every_core)
        : threads_(sessionThreads(every_core)),
          pinned_(threads_),
          argb(std::move(pixels)),
          all(0, 0, PW - 1, PH - 1),
          display(fastStore(argb)) {
        state.counters["threads"] = threads_;
        vipsEffectCheck(!statusFailed(), "glimmora store");
        pic = std::make_unique<PICTURE>(PW, PH);
        pic->setDisplayStore(display.get());
        vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
        vipsEffectCheck(vsrc != nullptr, "vips image");
    }
    ~EffectPicture() {
        g_free(vips_out);
        g_object_unref(vsrc);
        pic->setDisplayStore(nullptr);
    }
    EffectPicture(const EffectPicture&) = delete;
    EffectPicture& operator=(const EffectPicture&) = delete;

    // Before a round: our picture as it was, or the peer's last output let
    // go.
    void restore(bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            display->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
            vips_size = 0;
        }
    }
    // The effect over the whole picture (the whole-area road).
    void apply(EFFECT* effect) { pic->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr); }
    // The peer's image written to memory, the image let go.
    void keepPeerOutput(VipsImage* image) {
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    }
    // Our picture's bytes (A, R, G, B, rows top first).
    std::vector<u8> ourBytes() const {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        return got;
    }
    const u8* peerBytes() const { return static_cast<const u8*>(vips_out); }
    std::int32_t viewThreads() const { return threads_; }

private:
    // The benchmark session made, and the threads both sides run on.
    static std::int32_t sessionThreads(bool every_core) {
        benchSession();
        return every_core ? ENGINE_THREADS::coreCount() : 1;
    }
    std::int32_t threads_;
    VipsPinnedThreads pinned_;

public:
    const std::vector<u8> argb;
    const BBOX all;
    FastStore display;
    std::unique_ptr<PICTURE> pic;
    FILL_INTERP fill;
    VipsImage* vsrc = nullptr;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
};

}  // namespace benchpics
