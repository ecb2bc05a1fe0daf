// A lens seen through a projective matrix (LENS_TRANSFORM_EFFECT_OP::_perform:
// the source box read into a scratch store, resampled bilinearly through M,
// masked by the region mask and painted over the picture through the
// transformed outline) side by side with pixman compositing the source over
// the destination through the inverse transform with the bilinear filter
// (`pixman_image_set_transform`, PIXMAN_OP_OVER), one thread each. The
// source is slot 1 of the session, a 4096 x 4096 picture of
// bench_pictures.h; the lens covers the whole 4096 x 4096 destination
// picture. The destination is restored before each round (outside the timed
// region).
//
// Outputs are compared first over the central half of the picture (away
// from the outline, where our coverage and soft edge differ from pixman's
// repeat-none edge): "differ" is the share of bytes that differ, "max_diff"
// the largest difference, "psnr_db" the peak signal-to-noise ratio. pixman
// samples at pixel centres: its transform is M's inverse moved by half a
// pixel on both sides, so that both sample the same source points. M's
// inverse is chosen in steps of 2^-15, which pixman's 16.16 fixed point
// holds exactly: rounded, its perspective terms would move pixels by many
// pixels across the picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

// The map from the lens back to the source, N, in steps of 2^-15, so that
// pixman's 16.16 fixed-point transform holds it (and its half-pixel moves)
// exactly; the op's M is its inverse (w from 1 to 1.25 over the picture).
constexpr double N[3][3] = {{32113.0 / 32768, -983.0 / 32768, 40.0},
                            {655.0 / 32768, 33423.0 / 32768, -30.0},
                            {1.0 / 32768, 1.0 / 32768, 1.0}};

struct Matrix {
    float m[3][3];
};

// M := N's inverse (the adjugate over the determinant).
Matrix opMatrix() {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            a[r][c] = N[r0][c0] * N[r1][c1] - N[r0][c1] * N[r1][c0];
        }
    }
    const double det = N[0][0] * a[0][0] + N[0][1] * a[1][0] + N[0][2] * a[2][0];
    Matrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = static_cast<float>(a[r][c] / det);
    }
    return out;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s %s\n", what, statusFailed() ? statusMessage() : "", statusFailed() ? statusLocation() : "");
    std::abort();
}

PIX_STORE* storeWith(SESSION& session, const std::vector<u8>& argb) {
    PIX_STORE* store = nullptr;
    session.newScratchStore(&store);
    check(store != nullptr, "scratch store");
    store->createBlank(W, H, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                          FALSE);
    check(!statusFailed(), "fill");
    return store;
}

void lensTransformVsPixman(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const Picture& source = sourcePicture(set);
    const Picture& destination = destinationPicture(set);

    // Ours: slot 1 holds the source picture; the lens covers the picture.
    auto* source_picture = new PICTURE(W, H);
    PIX_STORE* source_store = storeWith(session, source.argb);
    source_picture->setDisplayStore(source_store);
    source_picture->open(FALSE, FALSE);
    SRC_PICTURE::setSlot(0, "bench_source.vtl", 0.0, 0.0, 0, 0, 1.0);
    SRC_PICTURE::setSlotPicture(1, source_picture);
    PICTURE picture(W, H);
    PIX_STORE* display = storeWith(session, destination.argb);
    picture.setDisplayStore(display);
    session.setCurrentPicture(&picture);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(W, H)));
    REGION region(shape.get());
    LENS lens(&region, nullptr);
    picture.viewSelection()->addLens(&lens, FALSE);
    picture.viewSelection()->setMode(2);
    FILL_INTERP fill;
    LENS_TRANSFORM_EFFECT_OP op;
    op.setSrcPicture(1);
    const Matrix m = opMatrix();
    op.setMatrix(m.m);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
    op.setPicture(&picture);
    check(!statusFailed(), "set-up");

    // pixman: N, moved to pixel centres.
    std::vector<std::uint32_t> src_words = toWords(source.argb);
    const std::vector<std::uint32_t> dst_pristine = toWords(destination.argb);
    std::vector<std::uint32_t> dst_words = dst_pristine;
    pixman_image_t* psrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, src_words.data(), W * 4);
    pixman_image_t* pdst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst_words.data(), W * 4);
    pixman_f_transform inverse;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) inverse.m[r][c] = N[r][c];
    }
    pixman_f_transform centred;
    pixman_f_transform_init_translate(&centred, -0.5, -0.5);
    pixman_f_transform_multiply(&centred, &inverse, &centred);
    pixman_f_transform shift;
    pixman_f_transform_init_translate(&shift, 0.5, 0.5);
    pixman_f_transform_multiply(&centred, &shift, &centred);
    pixman_transform fixed;
    check(pixman_transform_from_pixman_f_transform(&fixed, &centred), "transform");
    pixman_image_set_transform(psrc, &fixed);
    pixman_image_set_filter(psrc, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(psrc, PIXMAN_REPEAT_NONE);

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1),
                                    const_cast<char*>(reinterpret_cast<const char*>(destination.argb.data())), FALSE);
            check(!statusFailed(), "restore");
        } else {
            dst_words = dst_pristine;
        }
    };
    auto ours = [&] {
        op._perform();
        check(!statusFailed(), "lens transform");
    };
    auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, psrc, nullptr, pdst, 0, 0, 0, 0, 0, 0, W, H); };

    restore(true);
    ours();
    restore(false);
    peer();
    {
        std::vector<u8> got(PIXELS * 4), theirs(PIXELS * 4);
        display->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(got.data()), TRUE);
        for (std::size_t i = 0; i < PIXELS; ++i) {
            const std::uint32_t w = dst_words[i];
            theirs[i * 4] = static_cast<u8>(w >> 24);
            theirs[i * 4 + 1] = static_cast<u8>(w >> 16);
            theirs[i * 4 + 2] = static_cast<u8>(w >> 8);
            theirs[i * 4 + 3] = static_cast<u8>(w);
        }
        setAgreementCounters(state, agreement(got, W, H, theirs.data(), W, H, 4, true));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "pixman", double(W) * H);

    pixman_image_unref(psrc);
    pixman_image_unref(pdst);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    picture.viewSelection()->removeLens(&lens, FALSE);
    picture.viewSelection()->setMode(0);
    session.setCurrentPicture(nullptr);
    // The slot lets its picture go; the store is the bench's.
    SRC_PICTURE::setSlot(0, nullptr, 0.0, 0.0, 0, 0, 1.0);
    source_store->removeData();
    session.removeScratchStore(source_store);
    delete source_store;
    picture.setDisplayStore(nullptr);
    display->removeData();
    session.removeScratchStore(display);
    delete display;
}

const bool registered = [] {
    for (const DataSet set : {OPAQUE, LAYER, RANDOM}) {
        registerComparison(std::string("LensTransformProjectiveVsPixman/") + dataSetName(set), lensTransformVsPixman,
                           set);
    }
    return true;
}();

}  // namespace
