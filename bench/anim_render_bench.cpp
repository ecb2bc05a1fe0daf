// A picture's animation rendered frame by frame, side by side with libvips,
// one thread each: a 1024 x 768 picture on its own file (the opaque
// photograph and random bytes) with 8 inverting lenses of 200 x 150 that
// move between 3 keyframes, 10 in-betweens after each of the first two:
// 23 frames (11 + 11 + the last keyframe).
//
// Ours: PICTURE::renderAnimation through the session, every frame handed
// to a render callback as 32-bit rows (the picture moved to each keyframe,
// the lenses interpolated and the picture replayed for each in-between,
// rolled back and returned to its newest version at the end). libvips: for
// each frame the chain of the 8 lenses at that frame's place (per lens:
// crop, invert the colour bands, insert) built over the picture and written
// to memory. Time per frame = a whole render / 23, medians of interleaved
// rounds; ratio = libvips / ours (above 1 we are faster; the target is
// above 0.5). Outputs are compared first, frame by frame ("differ",
// "max_diff").
//
// The lens op inverts the colour bands of its region's box in the store it
// replays into; it is kept in the picture's file under a class id of its
// own while the benchmark runs.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/replay_ops.h"

namespace {

using namespace benchpics;

constexpr int FW = 1024, FH = 768, LW = 200, LH = 150, STEPS = 11, FRAMES = 2 * STEPS + 1;
constexpr Otype BENCH_INVERT_CLASS_ID = 81;

class BenchInvertOp : public InvertTestOp {
public:
    BenchInvertOp() : InvertTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, BENCH_INVERT_CLASS_ID)) {}
    explicit BenchInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<BenchInvertOp>(mgr, out, is_new);
    }
};

[[noreturn]] void failed(const char* who) {
    if (who[0] == 'v') std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    else std::fprintf(stderr, "glimmora: %s at %s\n", statusMessage(), statusLocation());
    std::abort();
}
void checkEngine() {
    if (statusFailed()) failed("glimmora");
}

// The lenses' top-left corners where they are made, and their offsets at
// the three keyframes (multiples of 11, so that every in-between lands on
// whole pixels on both sides).
struct Corner {
    int x, y;
};
const Corner LENS_AT[8] = {{20, 30}, {260, 40}, {520, 20}, {780, 60}, {40, 400}, {300, 420}, {560, 380}, {800, 440}};
const Corner OFFSETS[3][8] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{44, 22}, {-33, 55}, {11, 110}, {-77, 0}, {88, -44}, {0, 66}, {-22, -22}, {-11, 99}},
    {{110, 88}, {-66, 121}, {55, 165}, {-143, 22}, {154, -110}, {33, 132}, {-55, -66}, {-88, 165}},
};

BBOX lensBox(int lens, const Corner& offset) {
    const int left = LENS_AT[lens].x + offset.x, top = LENS_AT[lens].y + offset.y;
    return BBOX(top, left, left + LW - 1, top + LH - 1);
}

// The offset of a lens at step c of the pair from keyframe k.
Corner offsetAt(int lens, int k, int c) {
    if (c == 0) return OFFSETS[k][lens];
    const float t = float(c) / float(STEPS);
    const Corner& a = OFFSETS[k][lens];
    const Corner& b = OFFSETS[k + 1][lens];
    return {int(std::lround(float(a.x) + t * float(b.x - a.x))), int(std::lround(float(a.y) + t * float(b.y - a.y)))};
}

// Frame f's keyframe and step.
void frameState(int f, int* k, int* c) {
    *k = f < STEPS ? 0 : f < 2 * STEPS ? 1 : 2;
    *c = f < 2 * STEPS ? f % STEPS : 0;
}

std::vector<u8> framePicture(DataSet set) {
    const std::vector<u8>& whole = set == RANDOM ? sourcePicture(RANDOM).argb : opaqueDestination().argb;
    std::vector<u8> out(std::size_t(FW) * FH * 4);
    for (int y = 0; y < FH; ++y)
        std::copy_n(whole.begin() + std::ptrdiff_t(y) * W * 4, FW * 4, out.begin() + std::ptrdiff_t(y) * FW * 4);
    // A picture file keeps no alpha.
    for (std::size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    return out;
}

// Keeps the frames of one render as A, R, G, B bytes (when asked) and
// counts them.
class FrameKeeper : public CountedRenderCallback {
public:
    bool keep = false;
    int count = 0;
    std::vector<std::vector<u8>> frames;
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 32;
        return 0;
    }
    std::int32_t Progress(float, float) override { return 0; }
    std::int32_t Frame(const std::uint8_t* buffer, std::int32_t width, std::int32_t height, std::int32_t,
                       std::int32_t) override {
        ++count;
        if (!keep) return 0;
        std::vector<u8> argb(std::size_t(width) * std::size_t(height) * 4);
        for (std::size_t i = 0; i < argb.size(); i += 4) {
            argb[i] = buffer[i + 3], argb[i + 1] = buffer[i + 2], argb[i + 2] = buffer[i + 1];
            argb[i + 3] = buffer[i];
        }
        frames.push_back(std::move(argb));
        return 0;
    }
};

// Our picture: the lenses made, each keyframe saved as a snapshot with its
// count.
std::unique_ptr<PICTURE> keyframedPicture(const std::string& path, std::vector<u8>& pixels) {
    VL_PATH p(path.c_str());
    auto picture = std::make_unique<PICTURE>(&p, 0.0);
    {
        std::unique_ptr<PIX_STORE, void (*)(PIX_STORE*)> source(FAST_RASTER::make("bench"), [](PIX_STORE* s) {
            s->freeData();
            delete s;
        });
        source->createBlank(FW, FH, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, FW - 1, FH - 1), reinterpret_cast<char*>(pixels.data()), FALSE);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        checkEngine();
    }
    std::vector<LENS*> lenses;
    for (int i = 0; i < 8; ++i) {
        const BBOX box = lensBox(i, OFFSETS[0][i]);
        LENS* lens = nullptr;
        picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                          LONG_POINT(box.right, box.bottom)),
                                        "bench"),
                         &lens);
        checkEngine();
        BenchInvertOp invert;
        lens->addOp(&invert, nullptr, nullptr, picture.get());
        picture->noteLensAdded(lens);
        BBOX changed, replay;
        picture->noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay,
                                   TRUE);
        picture->updateArea(&changed, &replay);
        checkEngine();
        lenses.push_back(lens);
    }
    const char* names[3] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            for (int i = 0; i < 8; ++i) {
                const FLOAT_POINT d(float(OFFSETS[k][i].x - OFFSETS[k - 1][i].x),
                                    float(OFFSETS[k][i].y - OFFSETS[k - 1][i].y));
                lenses[std::size_t(i)]->viewRegion()->moveBy(d);
                lenses[std::size_t(i)]->invalidateBoxes();
                picture->writeObject(lenses[std::size_t(i)]->viewRegion());
                picture->writeObject(lenses[std::size_t(i)]->viewRegion()->viewShape());
            }
        }
        picture->revertToCurrent(TRUE);
        picture->snapshot(names[k]);
        picture->setCkptValue(names[k], k < 2 ? STEPS - 1 : 0);
        picture->revertToCurrent(TRUE);
        checkEngine();
    }
    return picture;
}

// libvips's frame f into memory (g_free it).
void* vipsFrame(VipsImage* picture, int f) {
    int k = 0, c = 0;
    frameState(f, &k, &c);
    g_object_ref(picture);
    VipsImage* image = picture;
    static double scale[4] = {1, -1, -1, -1}, offset[4] = {0, 255, 255, 255};
    for (int i = 0; i < 8; ++i) {
        const BBOX b = lensBox(i, offsetAt(i, k, c));
        const int left = std::max(b.left, 0), top = std::max(b.top, 0);
        const int right = std::min(b.right, FW - 1), bottom = std::min(b.bottom, FH - 1);
        if (left > right || top > bottom) continue;
        VipsImage *crop = nullptr, *lens = nullptr, *next = nullptr;
        if (vips_extract_area(image, &crop, left, top, right - left + 1, bottom - top + 1, nullptr) ||
            vips_linear(crop, &lens, scale, offset, 4, "uchar", TRUE, nullptr) ||
            vips_insert(image, lens, &next, left, top, nullptr))
            failed("vips");
        g_object_unref(crop);
        g_object_unref(lens);
        g_object_unref(image);
        image = next;
    }
    std::size_t size = 0;
    void* bytes = vips_image_write_to_memory(image, &size);
    g_object_unref(image);
    if (!bytes) failed("vips");
    return bytes;
}

void renderVsVips(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const Otype id = BENCH_INVERT_CLASS_ID;
    const PERS_LOAD_CONSTRUCTOR previous =
        PERS_CLASS_FACTORY::registerClass(id, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) BenchInvertOp(ic);
        });
    std::vector<u8> pixels = framePicture(set);
    const std::string path = benchFilesFolder() + "glimmora-anim-render-bench.vtl";
    std::filesystem::remove(path);
    {
        std::unique_ptr<PICTURE> picture = keyframedPicture(path, pixels);
        VipsImage* source = vips_image_new_from_memory(pixels.data(), pixels.size(), FW, FH, 4, VIPS_FORMAT_UCHAR);
        if (!source) failed("vips");

        // Outputs first: every frame of ours against libvips's.
        FrameKeeper keeper;
        keeper.keep = true;
        if (session.renderPictureAnimation(picture.get(), &keeper, FALSE) != 0) failed("glimmora");
        state.counters["frames"] = keeper.count;
        std::vector<u8> ours_all, theirs_all;
        for (int f = 0; f < FRAMES && f < int(keeper.frames.size()); ++f) {
            void* theirs = vipsFrame(source, f);
            ours_all.insert(ours_all.end(), keeper.frames[std::size_t(f)].begin(),
                            keeper.frames[std::size_t(f)].end());
            const u8* t = static_cast<const u8*>(theirs);
            theirs_all.insert(theirs_all.end(), t, t + std::size_t(FW) * FH * 4);
            g_free(theirs);
        }
        compareBytes(state, ours_all, theirs_all.data(), std::min(ours_all.size(), theirs_all.size()));
        keeper.keep = false;
        keeper.frames.clear();

        SideBySide t;
        for (auto _ : state) {
            t = interleave(
                rounds(5), [](bool) {},
                [&] {
                    if (session.renderPictureAnimation(picture.get(), &keeper, FALSE) != 0) failed("glimmora");
                },
                [&] {
                    for (int f = 0; f < FRAMES; ++f) g_free(vipsFrame(source, f));
                });
        }
        for (double& s : t.ours) s /= FRAMES;
        for (double& s : t.peer) s /= FRAMES;
        report(state, t, "vips", double(FW) * FH);
        g_object_unref(source);
        picture->close(FALSE);
        checkEngine();
    }
    std::filesystem::remove(path);
    PERS_CLASS_FACTORY::registerClass(id, previous);
}

const bool registered = [] {
    for (DataSet set : {OPAQUE, RANDOM})
        registerComparison(std::string("AnimRenderPerFrameVsVips/") + dataSetName(set), renderVsVips, set);
    return true;
}();

}  // namespace
