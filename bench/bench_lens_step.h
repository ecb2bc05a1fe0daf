// The complete step of a transform op on one lens beside libvips: the lens
// covers a 4096 x 3072 capture held by its raster op; our side is the op's
// perform (the outline, the lens's shape transformed, the raster op's
// pixels made again through its matrix), the peer libvips's vips_affine of
// the same capture by the matrix's first two rows over the same output
// area (bilinear, one thread). Each round starts from the untransformed lens
// and op (outside the timed region). Outputs are compared first, as in
// raster_op_transform_bench.cpp.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_agreement.h"
#include "bench_gesture.h"
#include "bench_pictures.h"
#include "bench_raster_capture.h"
#include "bench_session.h"
#include "bench_warp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

inline void failVips() {
    std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    std::abort();
}

// libvips's affine of src by the matrix over the area.
struct VIPS_AFFINE_PEER {
    const float (*m)[3];
    VipsImage* operator()(VipsImage* src, const BBOX& area) const { return vipsAffineOver(src, m, area); }
};

// libvips's warp of src by the matrix the op ends with (read after our
// side's first round): vips_affine, or vips_mapim over the index image of
// the preimages when the matrix is projective (made outside the timed
// region).
struct VIPS_OP_MATRIX_PEER {
    float m[3][3] = {};
    std::vector<float> index_xy;
    VipsImage* index = nullptr;
    void prepare(const float (*after)[3], const BBOX& area) {
        std::memcpy(m, after, sizeof m);
        if (m[2][0] != 0.0f || m[2][1] != 0.0f)
            index = benchpics::preimageIndex(m, area.left, area.top, area.viewWidth(), area.viewHeight(), index_xy);
    }
    VipsImage* operator()(VipsImage* src, const BBOX& area) const { return vipsWarpOver(src, m, area, index); }
    void release() {
        if (index) g_object_unref(index);
        index = nullptr;
    }
};

// perform(bred) runs our side once; peer(src, area) makes the peer's image
// (the caller unrefs it; null on failure). A peer with prepare(m, area) is
// given the matrix the op ends with first, and release() at the end.
template <class PERFORM, class PEER>
void lensStepVsVips(benchmark::State& state, benchpics::DataSet set, PERFORM perform, PEER make_peer) {
    using namespace benchpics;
    constexpr int PW = 4096, PH = 3072;
    SESSION& session = benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;
    PICTURE picture(PW, PH);
    BRED bred(&picture);
    session.setCurrentPicture(&picture);
    session.setCurrentBred(&bred);
    std::unique_ptr<RASTER_OP> owned = captureOp(src, PW, PH);
    RASTER_OP* op = owned.get();
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PW, PH)));
    std::unique_ptr<REGION> region(REGION::create(shape.get(), "bench"));
    auto lens = std::make_unique<LENS>(region.get(), nullptr);
    lens->viewOpList()->addAtEnd(owned.release());
    op->setParent(lens.get());
    picture.viewSelection()->addLens(lens.get(), FALSE);
    auto untransformed = [&] {
        shape->setCorners(LONG_POINT(0, 0), LONG_POINT(PW, PH));
        shape->resetTransformMatrix();
        region->noteShapeRotate(0.0f, FLOAT_POINT(0, 0));
        op->viewClipShape()->resetTransformMatrix();
    };
    auto our_side = [&] {
        perform(&bred);
        if (statusFailed()) failGlimmora();
    };
    untransformed();
    our_side();
    BBOX area;
    const std::vector<u8> ours = resampledPixels(op, &area);
    if constexpr (requires { make_peer.prepare(op->viewClipShape()->viewTransformMatrix(), area); }) {
        if (isIdentity3x3(op->viewClipShape()->viewTransformMatrix()))
            failGlimmora();  // the step left the op untransformed
        make_peer.prepare(op->viewClipShape()->viewTransformMatrix(), area);
    }

    VipsImage* vsrc = vips_image_new_from_memory(src.data(), std::size_t(W) * PH * 4, PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    auto restore = [&](bool our_turn) {
        if (our_turn) {
            untransformed();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto peer = [&] {
        VipsImage* out = make_peer(vsrc, area);
        if (!out) failVips();
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    restore(false);
    peer();
    const Agreement agreed = agreement(ours, area.viewWidth(), area.viewHeight(), static_cast<const u8*>(vips_out),
                                       area.viewWidth(), area.viewHeight(), 4, true);
    setAgreementCounters(state, agreed);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    report(state, t, "vips", double(area.viewWidth()) * area.viewHeight());
    g_free(vips_out);
    if constexpr (requires { make_peer.release(); }) make_peer.release();
    g_object_unref(vsrc);
    picture.viewSelection()->clear(FALSE);
    session.setCurrentBred(nullptr);
    session.setCurrentPicture(nullptr);
    lens.reset();
}
