// The resume of a picture's display updates after a batch, side by side with
// libvips, on the 6000 x 4000 picture of bench_lens_grid.h (random bytes and
// the opaque photograph) on its own file:
//
// 200 inverting lenses of 512 x 512, scattered over the picture (seeded),
// are added while the picture's updates are suspended (each noted as an
// editing operation notes it: noteLensAdded, the change note, updateArea),
// outside the timed region. Ours is resumeUpdate (temporary): every graphic's
// change noted, the current op layer replayed once over the union of the
// changes from the picture's base store, the union copied into its work
// store. libvips builds the same chain of 200 lenses (per lens: crop, invert
// the colour bands, insert) over the picture and evaluates the union box into
// memory, on one thread without its operation cache. After each of our
// rounds the batch is rolled back (softRollback) and added again, outside
// the timed region.
//
// Outputs are compared first over the union box ("differ", "max_diff"), and
// ours with the plain reference ("ours_vs_exact"). Ratio = libvips time /
// our time: above 1 we are faster.
//
// The effects paint into the picture's display store: the base store (the
// work store of the replay) is made the display store.
//
// The file goes to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder) and is deleted.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int LENSES = 200;
const BBOX WHOLE(0, 0, PW - 1, PH - 1);

// 200 inverting lenses of 512 x 512 at seeded places, bottom first.
std::vector<LensPlacement> scatteredLenses() {
    std::mt19937 random(200);
    std::vector<LensPlacement> out;
    for (int i = 0; i < LENSES; ++i) {
        const int left = int(random() % unsigned(PW - LENS_SIDE)), top = int(random() % unsigned(PH - LENS_SIDE));
        out.push_back({BBOX(top, left, left + LENS_SIDE - 1, top + LENS_SIDE - 1), false});
    }
    return out;
}

BBOX unionOf(const std::vector<LensPlacement>& lenses) {
    BBOX box;
    for (const LensPlacement& lens : lenses) box.expandToInclude(lens.box);
    return box;
}

void deleteStore(PIX_STORE* store) {
    store->freeData();
    delete store;
}
using StoreHolder = std::unique_ptr<PIX_STORE, void (*)(PIX_STORE*)>;

// ----- Our side: the picture on its own file, its batch added while
// suspended.

struct BatchPicture {
    std::string path;
    std::unique_ptr<PICTURE> picture;
    bool ok = false;

    BatchPicture(std::vector<u8>& pixels, const std::string& file) : path(file) {
        std::filesystem::remove(path);
        StoreHolder source(FAST_RASTER::make("bench"), deleteStore);
        source->createBlank(PW, PH, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(pixels.data()), FALSE);
        if (benchFailed("source")) return;
        VL_PATH p(path.c_str());
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        if (benchFailed("create")) return;
        picture->setDisplayStore(picture->viewFullStore());
        picture->softCommit();
        ok = !benchFailed("commit");
    }
    ~BatchPicture() {
        if (picture) picture->setDisplayStore(nullptr);
        picture.reset();
        clearError();
        std::filesystem::remove(path);
    }
    BatchPicture(const BatchPicture&) = delete;
    BatchPicture& operator=(const BatchPicture&) = delete;

    // The lenses added while suspended, each noted.
    void addBatch(const std::vector<LensPlacement>& lenses) {
        picture->suspendUpdate();
        for (const LensPlacement& place : lenses) {
            RECTANGLE* shape = RECTANGLE::create(LONG_POINT(place.box.left, place.box.top),
                                                 LONG_POINT(place.box.right + 1, place.box.bottom + 1));
            LENS* lens = nullptr;
            picture->addLens(REGION::create(shape, "bench"), &lens);
            if (!lens) return;
            BRED_OP* op = new NEGATIVE_OP;
            lens->viewOpList()->addAtEnd(op);
            op->setParent(lens);
            picture->noteLensAdded(lens);
            BBOX changed, replay;
            picture->noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), place.box, &changed, &replay, 0);
            picture->updateArea(&changed, &replay);
        }
    }
    void resume() { picture->resumeUpdate(TRUE); }
    void rollBack() { picture->softRollback(); }
    std::vector<u8> shown(const BBOX& box) { return boxBytes(picture->viewCurrentStore(), box); }
};

void resumeVsVips(benchmark::State& state, DataSet set) {
    benchSession();
    std::vector<u8> pixels = lensPicture(set);
    const std::vector<LensPlacement> lenses = scatteredLenses();
    const BBOX box = unionOf(lenses);
    BatchPicture ours(pixels, benchFilesFolder() + "glimmora-resume-bench.vtl");
    if (!ours.ok) return;
    VipsImage* picture = vips_image_new_from_memory(pixels.data(), pixels.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    if (!picture) {
        std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
        return;
    }
    void* vips_out = nullptr;
    bool resumed = false;
    auto restore = [&](bool our_turn) {
        if (our_turn) {
            if (resumed) ours.rollBack();
            ours.addBatch(lenses);
            resumed = false;
            return;
        }
        g_free(vips_out);
        vips_out = nullptr;
    };
    auto our_side = [&] {
        ours.resume();
        resumed = true;
    };
    auto peer = [&] {
        static double scale[4] = {1, -1, -1, -1}, offset[4] = {0, 255, 255, 255};
        g_object_ref(picture);
        VipsImage* image = picture;
        for (const LensPlacement& lens : lenses) {
            const BBOX& b = lens.box;
            VipsImage *crop = nullptr, *inverted = nullptr, *next = nullptr;
            if (vips_extract_area(image, &crop, b.left, b.top, b.viewWidth(), b.viewHeight(), nullptr) ||
                vips_linear(crop, &inverted, scale, offset, 4, "uchar", TRUE, nullptr) ||
                vips_insert(image, inverted, &next, b.left, b.top, nullptr))
                std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            g_object_unref(crop);
            g_object_unref(inverted);
            g_object_unref(image);
            image = next;
        }
        VipsImage* part = nullptr;
        vips_extract_area(image, &part, box.left, box.top, box.viewWidth(), box.viewHeight(), nullptr);
        std::size_t size = 0;
        vips_out = vips_image_write_to_memory(part, &size);
        g_object_unref(part);
        g_object_unref(image);
    };

    // Outputs first.
    restore(true);
    our_side();
    if (benchFailed("resume")) return;
    restore(false);
    peer();
    const std::vector<u8> shown = ours.shown(box);
    compareBytes(state, shown, static_cast<const u8*>(vips_out), shown.size());
    const std::vector<u8> exact = referencePixels(pixels, lenses, std::vector<bool>(lenses.size(), false), box);
    state.counters["ours_vs_exact"] = largestDifference(shown.data(), exact.data(), exact.size());
    state.counters["union_Mpx"] = double(box.viewWidth()) * box.viewHeight() / 1e6;

    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    if (benchFailed("rounds")) return;
    report(state, t, "vips", double(box.viewWidth()) * box.viewHeight());
    g_free(vips_out);
    g_object_unref(picture);
}

const bool registered = [] {
    for (DataSet set : {benchpics::RANDOM, benchpics::OPAQUE})
        registerComparison(std::string("PictureResumeVsVips/200/") + dataSetName(set) + "/1thread", resumeVsVips, set);
    return true;
}();

}  // namespace
