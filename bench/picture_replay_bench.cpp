// The picture's replay of its lenses side by side with libvips, on the
// 6000 x 4000 picture of bench_lens_grid.h (random bytes and the opaque
// photograph) with N of its lenses of 512 x 512, each an inversion or a 3 x 3
// box mean read through the store's super tiles:
//
// 1. Cold view: the 1920 x 1080 view replayed from the picture's own pixels
//    (N = 1, 8, 32, 128). Ours is the picture's replay (_replay) of the view
//    over its work store, the replay box the view grown backwards by the op
//    layer's margins, the view copied into the shown store. libvips builds
//    the chain of the N lenses from the picture (per lens: crop, invert the
//    colour bands or convolve with a 3 x 3 box of ones, scale 9, insert) and
//    evaluates the view's region of it into memory.
// 2. Update: lens k of the 128 (the middle one of those the view meets) is
//    disabled or enabled again (alternating round by round, the same on both
//    sides); ours notes the change (noteGraphicChange: its changed and
//    replay boxes) and replays those boxes; libvips rebuilds the chain from
//    lens k on (the chain below it kept, outside the timed region) and
//    evaluates the changed box into memory.
//
// libvips runs first on one thread without its operation cache ("1thread"),
// then with its defaults ("defaults": its own thread count and cache); ours
// runs on one thread. Outputs are compared first ("differ": the share of
// bytes that differ, "max_diff": the largest difference), and each with a
// plain reference of the chain ("ours_vs_exact", "vips_vs_exact": the box
// means round alike, libvips's integer path may leave a level). Ratio =
// libvips time / our time: above 1 we are faster.
//
// The effects paint into the picture's display store (applyEffect), not
// yet into the replay store: the work store is made the display store for
// the length of each replay.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int COUNTS[] = {1, 8, 32, 128};

[[noreturn]] void failed(const char* who) {
    if (who[0] == 'v') std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    else std::fprintf(stderr, "glimmora: %s at %s\n", statusMessage(), statusLocation());
    std::abort();
}

void checkEngine() {
    if (statusFailed()) failed("glimmora");
}

// libvips's settings for one comparison; the benchmark session's (one
// thread, no cache) come back afterwards.
struct VipsMode {
    bool defaults;
    explicit VipsMode(bool d) : defaults(d) {
        if (!defaults) return;
        vips_concurrency_set(0);
        vips_cache_set_max(100);
    }
    ~VipsMode() {
        vips_concurrency_set(1);
        vips_cache_set_max(0);
    }
    VipsMode(const VipsMode&) = delete;
    VipsMode& operator=(const VipsMode&) = delete;
};

// ----- libvips's side

class VipsChain {
public:
    explicit VipsChain(const std::vector<u8>& pixels)
        : picture_(vips_image_new_from_memory(pixels.data(), pixels.size(), PW, PH, 4, VIPS_FORMAT_UCHAR)),
          box_(vips_image_new_matrix(3, 3)) {
        if (!picture_ || !box_) failed("vips");
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) *VIPS_MATRIX(box_, x, y) = 1.0;
        vips_image_set_double(box_, "scale", 9.0);
        vips_image_set_double(box_, "offset", 0.0);
    }
    ~VipsChain() {
        g_object_unref(box_);
        g_object_unref(picture_);
    }
    VipsChain(const VipsChain&) = delete;
    VipsChain& operator=(const VipsChain&) = delete;

    VipsImage* picture() const { return picture_; }

    // The lenses from..end over below (a new reference); disabled[i] skips
    // lens i.
    VipsImage* over(VipsImage* below, const std::vector<LensPlacement>& lenses, std::size_t from,
                    const std::vector<bool>& disabled) const {
        g_object_ref(below);
        VipsImage* image = below;
        for (std::size_t i = from; i < lenses.size(); ++i) {
            if (disabled[i]) continue;
            const BBOX& b = lenses[i].box;
            VipsImage* lens = nullptr;
            if (lenses[i].box_mean) {
                const BBOX g = grown(b, 1);
                VipsImage *crop = nullptr, *conv = nullptr;
                if (vips_extract_area(image, &crop, g.left, g.top, g.viewWidth(), g.viewHeight(), nullptr) ||
                    vips_conv(crop, &conv, box_, "precision", VIPS_PRECISION_INTEGER, nullptr) ||
                    vips_extract_area(conv, &lens, b.left - g.left, b.top - g.top, b.viewWidth(), b.viewHeight(),
                                      nullptr))
                    failed("vips");
                g_object_unref(crop);
                g_object_unref(conv);
            } else {
                // Bands A, R, G, B: the colour bands become 255 - c.
                static double scale[4] = {1, -1, -1, -1}, offset[4] = {0, 255, 255, 255};
                VipsImage* crop = nullptr;
                if (vips_extract_area(image, &crop, b.left, b.top, b.viewWidth(), b.viewHeight(), nullptr) ||
                    vips_linear(crop, &lens, scale, offset, 4, "uchar", TRUE, nullptr))
                    failed("vips");
                g_object_unref(crop);
            }
            VipsImage* next = nullptr;
            if (vips_insert(image, lens, &next, b.left, b.top, nullptr)) failed("vips");
            g_object_unref(lens);
            g_object_unref(image);
            image = next;
        }
        return image;
    }

    // The box of the image evaluated into memory (g_free it).
    static void* region(VipsImage* image, const BBOX& box) {
        VipsImage* part = nullptr;
        if (vips_extract_area(image, &part, box.left, box.top, box.viewWidth(), box.viewHeight(), nullptr))
            failed("vips");
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(part, &size);
        g_object_unref(part);
        if (!bytes) failed("vips");
        return bytes;
    }

private:
    VipsImage* picture_;
    VipsImage* box_;
};

// ----- Our side: a picture whose work store holds its own pixels, the
// displayed store beside it, and the lenses in its current op layer.

struct LensPicture {
    FastStore work, shown;
    std::unique_ptr<PICTURE> picture;
    std::vector<LENS*> lenses;
    std::vector<BRED_OP*> ops;
    std::vector<BBOX> boxes;  // the lenses' boxes

    LensPicture(const std::vector<u8>& pixels, const std::vector<LensPlacement>& layout) {
        SESSION& session = benchSession();
        work = fastStore(pixels);
        shown = fastStore(pixels);
        picture = std::make_unique<PICTURE>(PW, PH);
        checkEngine();
        picture->setDisplayStore(shown.get());
        session.setCurrentPicture(picture.get());
        for (const LensPlacement& place : layout) {
            RECTANGLE* shape = RECTANGLE::create(LONG_POINT(place.box.left, place.box.top),
                                                 LONG_POINT(place.box.right + 1, place.box.bottom + 1));
            REGION* region = REGION::create(shape, "bench");
            LENS* lens = nullptr;
            picture->addLens(region, &lens);
            checkEngine();
            BRED_OP* op = place.box_mean ? static_cast<BRED_OP*>(new BoxMeanOp) : new NEGATIVE_OP;
            checkEngine();
            lens->viewOpList()->addAtEnd(op);
            op->setParent(lens);
            lenses.push_back(lens);
            ops.push_back(op);
            boxes.push_back(place.box);
        }
        checkEngine();
    }
    ~LensPicture() {
        benchSession().setCurrentPicture(nullptr);
        picture.reset();
    }
    LensPicture(const LensPicture&) = delete;
    LensPicture& operator=(const LensPicture&) = delete;

    // The replay of the changed box: the graphics whose boxes meet the
    // replay box replayed in list order over the work store (the store the
    // effects paint into meanwhile), the changed box copied into the shown
    // store, the work store rolled back to its own pixels.
    void replay(const BBOX& changed, const BBOX& replay_box) {
        picture->setDisplayStore(work.get());
        picture->_replay(changed, replay_box, nullptr, work.get(), shown.get(), FALSE);
        picture->setDisplayStore(shown.get());
        checkEngine();
    }
    // The view: its replay box grown backwards by the layer's margins.
    void replayView(const BBOX& view) {
        BBOX replay_box = view;
        picture->viewCurrentOpLayer()->growBackward(picture.get(), replay_box);
        checkEngine();
        replay(view, replay_box);
    }
    // Lens k disabled or enabled again: the change noted, its boxes
    // replayed; the changed box comes out.
    BBOX toggle(std::size_t k, bool off) {
        ops[k]->setDisabled(off ? TRUE : FALSE);
        BBOX changed, replay_box;
        picture->noteGraphicChange(lenses[k], ops[k], boxes[k], &changed, &replay_box, 0);
        checkEngine();
        replay(changed, replay_box);
        return changed;
    }
};

// ----- The comparisons

// The outputs over the box compared first: ours against libvips, and each
// against the plain reference.
void compareOutputs(benchmark::State& state, LensPicture& ours, const void* vips_out, const BBOX& box,
                    const std::vector<u8>& pixels, const std::vector<LensPlacement>& lenses,
                    const std::vector<bool>& disabled) {
    const std::vector<u8> shown = boxBytes(ours.shown.get(), box);
    const u8* theirs = static_cast<const u8*>(vips_out);
    compareBytes(state, shown, theirs, shown.size());
    const std::vector<u8> exact = referencePixels(pixels, lenses, disabled, box);
    state.counters["ours_vs_exact"] = largestDifference(shown.data(), exact.data(), exact.size());
    state.counters["vips_vs_exact"] = largestDifference(theirs, exact.data(), exact.size());
}

// What libvips wrote goes before its next round.
auto freeing(void*& vips_out) {
    return [&vips_out](bool our_turn) {
        if (our_turn) return;
        g_free(vips_out);
        vips_out = nullptr;
    };
}

void coldViewVsVips(benchmark::State& state, DataSet set, int n, bool vips_defaults) {
    benchSession();
    const std::vector<u8> pixels = lensPicture(set);
    const std::vector<LensPlacement> lenses = lensGrid(n);
    const BBOX view = viewBox();
    const BBOX replay_box = replayBoxFor(view, lenses);
    LensPicture ours(pixels, lenses);
    VipsChain chain(pixels);
    VipsMode mode(vips_defaults);
    const std::vector<bool> none(lenses.size(), false);
    void* vips_out = nullptr;
    auto restore = freeing(vips_out);
    auto our_side = [&] { ours.replayView(view); };
    auto peer = [&] {
        VipsImage* image = chain.over(chain.picture(), lenses, 0, none);
        vips_out = VipsChain::region(image, view);
        g_object_unref(image);
    };
    our_side();
    peer();
    compareOutputs(state, ours, vips_out, view, pixels, lenses, none);
    int meeting = 0;
    for (const LensPlacement& s : lenses) meeting += s.box.meets(replay_box) ? 1 : 0;
    state.counters["lenses_in_view"] = meeting;
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    report(state, t, "vips", double(VW) * VH);
    g_free(vips_out);
}

void updateVsVips(benchmark::State& state, DataSet set, bool vips_defaults) {
    benchSession();
    const std::vector<u8> pixels = lensPicture(set);
    const std::vector<LensPlacement> lenses = lensGrid(128);
    const BBOX view = viewBox();
    std::vector<std::size_t> in_view;
    for (std::size_t i = 0; i < lenses.size(); ++i)
        if (lenses[i].box.meets(view)) in_view.push_back(i);
    const std::size_t k = in_view[in_view.size() / 2];
    LensPicture ours(pixels, lenses);
    VipsChain chain(pixels);
    VipsMode mode(vips_defaults);
    // Both sides start from the whole picture shown with every lens
    // enabled.
    std::vector<bool> disabled(lenses.size(), false);
    ours.replayView(BBOX(0, 0, PW - 1, PH - 1));
    // libvips keeps the chain below lens k.
    VipsImage* below = chain.over(chain.picture(), std::vector<LensPlacement>(lenses.begin(), lenses.begin() + long(k)), 0,
                                  std::vector<bool>(k, false));
    bool our_off = false, peer_off = false;
    void* vips_out = nullptr;
    auto restore = freeing(vips_out);
    // The damaged box: where the change note says the change shows.
    BBOX damaged;
    auto our_side = [&] {
        our_off = !our_off;
        damaged = ours.toggle(k, our_off);
    };
    auto peer = [&] {
        peer_off = !peer_off;
        disabled[k] = peer_off;
        VipsImage* image = chain.over(below, lenses, k, disabled);
        vips_out = VipsChain::region(image, damaged);
        g_object_unref(image);
    };
    our_side();
    peer();
    compareOutputs(state, ours, vips_out, damaged, pixels, lenses, disabled);
    state.counters["damaged_px"] = double(damaged.viewWidth()) * damaged.viewHeight();
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(6), restore, our_side, peer);
    report(state, t, "vips", double(damaged.viewWidth()) * damaged.viewHeight());
    g_free(vips_out);
    g_object_unref(below);
}

const bool registered = [] {
    for (DataSet set : {benchpics::RANDOM, benchpics::OPAQUE}) {
        for (bool defaults : {false, true}) {
            const std::string tail = std::string("/") + dataSetName(set) + (defaults ? "/defaults" : "/1thread");
            for (int n : COUNTS)
                registerComparison("PictureReplayColdViewVsVips/" + std::to_string(n) + tail, coldViewVsVips, set,
                                   n, defaults);
            registerComparison("PictureReplayUpdateVsVips/128" + tail, updateVsVips, set, defaults);
        }
    }
    return true;
}();

}  // namespace
