// The transform effects over the whole 6000 x 4000 photograph-like picture
// (PICTURE::applyEffect without a shape: the whole-area road; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory), each beside its
// peer:
//   Flip (the vertical mirror line: left and right change places) against
//     vips_flip horizontal (exact);
//   Rotate 10 degrees, Scale 0.5 and Shear 0.3 about the picture's centre
//     against vips_affine with the same forward matrix, bilinear (the
//     agreement printed over the central half, where neither side fills);
//   Shift (37, -21) against vips_affine by the whole-pixel translation,
//     nearest (exact where the moved picture lands: "moved_differ");
//   Perspective horizontal 20 against vips_mapim bilinear over the index
//     image of bench_warp.h, computed in the timed region;
//   Twirl 360 degrees against GraphicsMagick's swirl (Magick++; the
//     program links GraphicsMagick's Magick++ for its other peers, and
//     ImageMagick's cannot live beside it in one program), agreement over the
//     central half (inside the circle).
// One thread on both sides (vips_concurrency_set(1), the GraphicsMagick
// thread resource 1, GLIMMORA_THREADS=1 through the session), and every core
// on both sides. Outputs are compared first; medians of interleaved rounds;
// "ratio" is the peer's time over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <Magick++.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_random_effect.h"
#include "bench_warp.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/geometry/base/matrix3x3.h"

namespace {

using namespace benchpics;

enum class Tx { FLIP, ROTATE, SCALE, SHEAR, SHIFT, PERSPECTIVE, TWIRL };

const char* txName(Tx t) {
    switch (t) {
        case Tx::FLIP: return "FlipVsVipsFlip";
        case Tx::ROTATE: return "Rotate10VsVipsAffine";
        case Tx::SCALE: return "Scale05VsVipsAffine";
        case Tx::SHEAR: return "Shear03VsVipsAffine";
        case Tx::SHIFT: return "ShiftVsVipsAffine";
        case Tx::PERSPECTIVE: return "PerspectiveH20VsVipsMapim";
        case Tx::TWIRL: return "Twirl360VsMagickSwirl";
    }
    return "";
}

std::unique_ptr<EFFECT> makeTx(Tx t) {
    switch (t) {
        case Tx::FLIP: {
            auto e = std::make_unique<FLIP_EFFECT>();
            e->setAngle(std::numbers::pi_v<float> / 2.0f);
            return e;
        }
        case Tx::ROTATE: {
            auto e = std::make_unique<ROTATE_EFFECT>();
            e->setAngle(static_cast<float>(10.0 * 0.017453292519943295));
            return e;
        }
        case Tx::SCALE: {
            auto e = std::make_unique<SCALE_EFFECT>();
            e->setFactors(0.5f, 0.5f);
            return e;
        }
        case Tx::SHEAR: {
            auto e = std::make_unique<SHEAR_EFFECT>();
            e->setFactors(0.3f, 0.0f);
            return e;
        }
        case Tx::SHIFT: {
            auto e = std::make_unique<SHIFT_EFFECT>();
            e->setShift(37, -21);
            return e;
        }
        case Tx::PERSPECTIVE: {
            auto e = std::make_unique<PERSPECTIVE_EFFECT>();
            e->setAmount(20, true);
            return e;
        }
        case Tx::TWIRL: {
            auto e = std::make_unique<TWIRL_EFFECT>();
            e->setRadians(static_cast<float>(2.0 * std::numbers::pi));
            return e;
        }
    }
    return nullptr;
}

// The forward matrix of an anchored transform over the whole picture.
void forwardMatrix(EFFECT* effect, float m[3][3]) {
    setIdentity3x3(m);
    if (auto* t = dynamic_cast<ANCHORED_TRANSFORM_EFFECT*>(effect)) {
        t->noteProcessedBBox(BBOX(0, 0, PW - 1, PH - 1));
        t->buildMatrix(m);
    } else if (auto* s = dynamic_cast<SHIFT_EFFECT*>(effect)) {
        s->buildMatrix(m);
    }
}

VipsImage* vipsAffineOf(VipsImage* in, const float m[3][3], const char* interpolator) {
    VipsInterpolate* interp = vips_interpolate_new(interpolator);
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, PW, PH);
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_affine(in, &out, m[0][0], m[0][1], m[1][0], m[1][1], "interpolate", interp, "oarea", area,
                                 "odx", double(m[0][2]), "ody", double(m[1][2]), nullptr),
                    "vips_affine");
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(interp);
    return out;
}

void txVsPeer(benchmark::State& state, Tx which, bool every_core) {
    EffectPicture p(state, randomEffectPicture(OPAQUE), every_core);
    std::unique_ptr<EFFECT> effect = makeTx(which);
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(effect.get()); };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    const std::vector<u8> got = p.ourBytes();
    float m[3][3];
    forwardMatrix(effect.get(), m);
    if (auto* perspective = dynamic_cast<PERSPECTIVE_EFFECT*>(effect.get())) copy3x3(m, perspective->viewMatrix());

    if (which == Tx::TWIRL) {
        static const bool magick_ready = (Magick::InitializeMagick(nullptr), true);
        (void)magick_ready;
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource,
                                          static_cast<unsigned long>(p.viewThreads()));
        const std::vector<u8> rgba = toRgba(p.argb);
        const Magick::Image source(PW, PH, "RGBA", Magick::CharPixel, rgba.data());
        Magick::Image image;
        auto gm_restore = [&](bool our_turn) {
            if (our_turn) {
                p.restore(true);
            } else {
                image = source;
                image.modifyImage();
            }
        };
        auto gm = [&] { image.swirl(360.0); };
        gm_restore(false);
        gm();
        std::vector<u8> theirs(rgba.size());
        image.write(0, 0, PW, PH, "RGBA", Magick::CharPixel, theirs.data());
        setAgreementCounters(state, agreement(toRgba(got), PW, PH, theirs.data(), PW, PH, 4, true));
        SideBySide t;
        for (auto _ : state) t = interleave(rounds(3), gm_restore, ours, gm);
        report(state, t, "magick", double(PW) * PH);
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
        return;
    }

    std::vector<float> xy;
    auto peer = [&] {
        VipsImage* out = nullptr;
        switch (which) {
            case Tx::FLIP:
                vipsEffectCheck(!vips_flip(p.vsrc, &out, VIPS_DIRECTION_HORIZONTAL, nullptr), "vips_flip");
                break;
            case Tx::SHIFT:
                out = vipsAffineOf(p.vsrc, m, "nearest");
                break;
            case Tx::PERSPECTIVE: {
                VipsImage* index = preimageIndex(m, 0, 0, PW, PH, xy);
                VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
                vipsEffectCheck(!vips_mapim(p.vsrc, &out, index, "interpolate", bilinear, nullptr), "vips_mapim");
                g_object_unref(bilinear);
                g_object_unref(index);
                break;
            }
            default:
                out = vipsAffineOf(p.vsrc, m, "bilinear");
                break;
        }
        p.keepPeerOutput(out);
    };
    restore(false);
    peer();
    vipsEffectCheck(p.vips_size == p.argb.size(), "vips size");
    const bool exact = which == Tx::FLIP;
    setAgreementCounters(state, agreement(got, PW, PH, p.peerBytes(), PW, PH, 4, !exact && which != Tx::SHIFT));
    if (which == Tx::SHIFT) {
        // Where the moved picture lands (ours keeps the uncovered band, the
        // peer leaves it black).
        std::size_t differ = 0;
        for (int y = 0; y < PH - 21; ++y)
            for (int x = 37; x < PW; ++x) {
                const std::size_t i = (std::size_t(y) * PW + x) * 4;
                differ += std::memcmp(&got[i], p.peerBytes() + i, 4) != 0;
            }
        state.counters["moved_differ"] = double(differ);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(3), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
}

const bool transformsRegistered = [] {
    for (const Tx t : {Tx::FLIP, Tx::ROTATE, Tx::SCALE, Tx::SHEAR, Tx::SHIFT, Tx::PERSPECTIVE, Tx::TWIRL})
        for (const bool every_core : {false, true})
            registerComparison(std::string("ApplyTransform") + txName(t) + (every_core ? "/every_core" : "/one_thread"),
                               txVsPeer, t, every_core);
    return true;
}();

}  // namespace
