// The replaceable-item search, one thread.
//
// 1. SEARCH_OP::getInfoFromOpLayerList with every collecting flag over a
//    1600 x 1200 picture of 2,000 and 4,000 lenses (a quarter each: text
//    lenses, lens-transform ops of sources 1 to 10, 3D bevel fills, 3D column
//    fills) against a plain linear walk of the same lens and op lists that
//    reads the same fields into vectors (the text through the same text op,
//    the source shape's box, counts and element arrays, the lens box, the
//    fill angles). Targets: within 1.5x of the walk; 4,000 lenses within
//    2.2x of 2,000 (printed with the 4,000 row).
// 2. The frame walk of a 10-frame animation library (a picture file whose
//    snapshots hold 40 lens-transform lenses each) through
//    SEARCH_OP::getInfoFromAnimationFile, against opening the file and
//    shifting it through the same ten checkpoints alone. Target: within
//    1.3x.
// Outputs first: the item counts the search found equal the walk's.
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default
// 5). Files go to $GLIMMORA_BENCH_DIR (default: the temporary folder).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/source_shape_info_list.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/fill_info_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/text/search_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "engine/text/text_ops.h"

namespace {

using benchpics::interleave;
using benchpics::median;
using benchpics::report;
using benchpics::rounds;

// Six kinds are asked for, but itemsOf adds up five lists: the SOURCES result is not counted. The
// comparisons with the plain walk therefore leave its source_boxes out as well.
constexpr std::uint32_t ALL_ITEMS = REPLACE_INFO::TEXTS | REPLACE_INFO::SOURCES | REPLACE_INFO::BEVELS |
                                    REPLACE_INFO::COLUMNS | REPLACE_INFO::SOURCE_SHAPES | REPLACE_INFO::LENS_INFOS;

// Returns null when addLens hands back no lens, and then op is attached to nothing. The callers
// pass an op that lives on their stack; addLens goes on with the entry it finds in the lens's own
// op list, not with that local.
LENS* lensWith(PICTURE& picture, const BBOX& box, BRED_OP* op) {
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)),
                                   "bench"),
                    &lens);
    if (!lens) return nullptr;
    lens->addOp(op, nullptr, nullptr, &picture);
    picture.noteLensAdded(lens);
    return lens;
}

// Lens k of the grid: a quarter each of texts, lens transforms, bevels and
// columns.
void addLens(PICTURE& picture, int k) {
    // Forty columns 39 pixels apart and a hundred rows 11 apart, so the 30 x 9 boxes do not
    // overlap until k reaches 4,000, where the rows start again. Lens 85 is in column 5 of row 2:
    // x = 4 + 195 = 199, y = 4 + 22 = 26. The furthest box ends at 1555, 1102, inside the 1600 x
    // 1200 picture.
    const int x = 4 + (k % 40) * 39, y = 4 + (k / 40) % 100 * 11;
    // BBOX takes top, left, right, bottom, hence y before x.
    const BBOX box(y, x, x + 30, y + 9);
    switch (k % 4) {
    case 0:
        // This call is given no picture; it relies on the current picture and bred that
        // BM_ItemSearchAgainstLinearWalk sets in the session before its first lens. makeLibrary
        // sets neither and passes no k that leads here.
        placeTextThroughSession("Title", "DejaVu Sans", "Book", 9, LONG_POINT(x, y + 8));
        break;
    case 1: {
        LENS_TRANSFORM_EFFECT_OP op;
        // In this branch k is 4j + 1, so k / 4 is j and successive lens transforms step through
        // sources 1 to 10. Lens 45 gives 11 % 10 + 1 = 2.
        op.setSrcPicture(static_cast<std::int16_t>(1 + (k / 4) % 10));
        LENS* lens = lensWith(picture, box, &op);
        // The shape pointer is dropped after the call; plainWalk asks the same op for it again
        // with the same arguments.
        GEOM_COMP* shape = nullptr;
        if (lens)
            if (auto* kept = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(listEntries<BRED_OP>(lens->viewOpList()).front()))
                kept->viewSrcShape(&shape, FALSE);
        break;
    }
    case 2: {
        BEVEL_FILL_OP op;
        op.setLightAngle(k % 360);
        lensWith(picture, box, &op);
        break;
    }
    default: {
        COLUMN_FILL_OP op;
        // The three values vary at different rates, so neighbouring fills differ: lens 403 gets
        // 43, 2821 % 360 = 301 and 3.
        op.setAngles(k % 360, (k * 7) % 360, k % 50);
        lensWith(picture, box, &op);
        break;
    }
    }
}

// What the plain walk reads.
struct WALKED {
    std::vector<std::string> texts;
    std::vector<FLOAT_BBOX> source_boxes;
    std::vector<std::vector<float>> shape_points;
    std::vector<FLOAT_BBOX> lens_boxes;
    std::vector<int> angles;
    std::size_t items() const {
        return texts.size() + source_boxes.size() + shape_points.size() + lens_boxes.size() + angles.size();
    }
};

void plainWalk(OP_LAYER_LIST* layers, WALKED& out) {
    // The same WALKED serves all rounds, and without this reset the counts would grow from round
    // to round. Freeing the previous round's vectors is thus part of the walk's measured time.
    out = WALKED();
    for (OP_LAYER* layer : listEntries<OP_LAYER>(layers)) {
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            REGION* region = lens->viewRegion();
            if (region && region->isText()) {
                MODIFY_TEXT_OP reader;
                VL_FONT* font = nullptr;
                char* text = nullptr;
                int a = 0, al = 0, ls = 0, ln = 0;
                Boolean aa = FALSE, v = FALSE;
                reader.view(lens, &font, &text, &a, &al, &ls, &aa, &ln, &v);
                // A null text still adds an empty entry, so the size of texts counts text regions,
                // whether or not a string came back.
                out.texts.emplace_back(text ? text : "");
            }
            for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                if (op->isDisabled()) continue;
                // The casts sort the ops by class. An op of another class falls through all three
                // and adds nothing, so the ops of a text lens cannot upset the count unless they
                // are of these classes.
                if (auto* t = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op)) {
                    GEOM_COMP* shape = nullptr;
                    t->viewSrcShape(&shape, FALSE);
                    FLOAT_BBOX box;
                    shape->viewBBox(box);
                    out.source_boxes.push_back(box);
                    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
                    shape->viewElmtCounts(c1, c2, c3, c4);
                    std::int16_t kind_pos = 0;
                    int loop_pos = 0, coord_pos = 0;
                    std::int16_t* kinds = nullptr;
                    std::int32_t* loops = nullptr;
                    float* coords = nullptr;
                    // Allocates the three arrays, which this function then owns and must release
                    // with delete[]. Kinds and loops are fetched just for the cost of reading
                    // them; the points alone are kept, c4 of them at two floats each, so 5 points
                    // copy 10 floats.
                    shape->createElmtsData(kind_pos, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
                    out.shape_points.emplace_back(coords, coords + 2 * c4);
                    delete[] kinds;
                    delete[] loops;
                    delete[] coords;
                    FLOAT_BBOX lens_box;
                    // Taken once for each lens-transform op and not once for each lens, which
                    // keeps lens_boxes and shape_points the same length.
                    lens->viewFloatBBox(&lens_box);
                    out.lens_boxes.push_back(lens_box);
                } else if (auto* b = dynamic_cast<BEVEL_FILL_OP*>(op)) {
                    out.angles.push_back(b->viewLightAngle());
                } else if (auto* c = dynamic_cast<COLUMN_FILL_OP*>(op)) {
                    int l = 0, a = 0, d = 0;
                    c->viewAngles(&l, &a, &d);
                    // One angle of the three is stored, so that a column fill counts as one item,
                    // like its single row in the search's list.
                    out.angles.push_back(l);
                }
            }
        }
    }
}

// A list that is null counts as zero, so a kind that was not collected does no harm to the sum.
std::size_t itemsOf(const REPLACE_INFO& info) {
    std::size_t n = 0;
    if (info.texts) n += static_cast<std::size_t>(info.texts->viewCount());
    if (info.source_shapes) n += static_cast<std::size_t>(info.source_shapes->viewCount());
    if (info.lens_infos) n += static_cast<std::size_t>(info.lens_infos->viewCount());
    if (info.bevels) n += static_cast<std::size_t>(info.bevels->viewCount());
    if (info.columns) n += static_cast<std::size_t>(info.columns->viewCount());
    return n;
}

// Seconds, handed from the 2,000-lens run to the 4,000-lens run. It stays 0 when the smaller run
// was filtered out, and the growth line is then not printed.
double median_at_2000 = 0.0;

void BM_ItemSearchAgainstLinearWalk(benchmark::State& state) {
    const int lenses = static_cast<int>(state.range(0));
    SESSION& session = benchSession();
    // Both registrations come before the first text is placed and the first search is made.
    registerTextOpParts();
    registerTextSearchPart();
    PICTURE picture(1600, 1200);
    Q418_CANVAS canvas;
    BRED bred(&picture);
    bred.setCanvas(&canvas);
    session.setCurrentPicture(&picture);
    session.setCurrentBred(&bred);
    for (int k = 0; k < lenses; ++k) addLens(picture, k);
    picture.dropSelection(FALSE);
    if (benchFailed("the lenses")) return;
    PERS_OBJECT* list = nullptr;
    picture.viewCurrentOpLayerList(&list);
    auto* layers = dynamic_cast<OP_LAYER_LIST*>(list);
    // Outputs first.
    REPLACE_INFO info;
    info.flags = ALL_ITEMS;
    SEARCH_OP search;
    search.getInfoFromOpLayerList(&picture, layers, &info, -1);
    WALKED walked;
    plainWalk(layers, walked);
    if (benchFailed("the search")) return;
    // With 2,000 lenses both sums should be 500 texts + 500 shapes + 500 lens boxes + 1,000 angles
    // = 2,500.
    const std::size_t ours_items = itemsOf(info), walk_items = walked.texts.size() + walked.shape_points.size() +
                                                                walked.lens_boxes.size() + walked.angles.size();
    // The second test catches texts that were not placed at all: both sides would miss them alike
    // and the totals would still agree. It needs a lens count divisible by 4.
    if (ours_items != walk_items || static_cast<int>(walked.texts.size()) != lenses / 4) {
        state.SkipWithError("the search and the walk found different items");
        return;
    }
    info.deleteLists();
    benchpics::SideBySide t;
    for (auto _ : state) {
        // The search's old lists are dropped before either turn, outside the timed part. One
        // benchmark iteration holds all the rounds.
        t = interleave(
            rounds(5), [&](bool) { info.deleteLists(); },
            [&] { search.getInfoFromOpLayerList(&picture, layers, &info, -1); }, [&] { plainWalk(layers, walked); });
    }
    info.deleteLists();
    // The picture and the bred are locals of this function, so the session has to let go of them
    // before they are destroyed.
    session.setCurrentBred(nullptr);
    session.setCurrentPicture(nullptr);
    report(state, t, "walk");
    state.counters["items"] = static_cast<double>(ours_items);
    const double ours = median(t.ours);
    // This ratio is our time over the walk's, so lower is better: 3 ms against 2.5 ms prints 1.20.
    // The targets are printed for the reader and do not fail the run.
    std::printf("item search over %d lenses: ours %.2f ms, linear walk %.2f ms, ratio %.2f (target <= 1.5)\n", lenses,
                ours * 1e3, median(t.peer) * 1e3, ours / median(t.peer));
    if (lenses == 2000) median_at_2000 = ours;
    if (lenses == 4000 && median_at_2000 > 0.0)
        std::printf("item search 4,000 over 2,000 lenses: %.2f (target <= 2.2)\n", ours / median_at_2000);
}

// The library of ten frames: frame k adds four lens-transform lenses to the
// 36 of the first frame.
std::string makeLibrary() {
    const std::string path = benchFilesFolder() + "replace_search_library.vtl";
    // A run that stopped early can leave its library behind, and this one has to start from an
    // empty path.
    std::filesystem::remove(path);
    VL_PATH p(path.c_str());
    PICTURE library(&p, 0.0);
    library.create(640, 480, RGBA8, 72.0f, nullptr);
    // Numbers of the form 4k + 1 all land in the lens-transform branch of addLens, the one kind of
    // lens this library holds.
    for (int k = 0; k < 36; ++k) addLens(library, 4 * k + 1);
    for (int f = 0; f < 10 && !statusFailed(); ++f) {
        // The numbering carries on from the 36 base lenses: frame 0 adds 145 to 157, frame 9 ends
        // at 301. Lenses pile up, so frame 0 has 40 and frame 9 has 76.
        for (int k = 0; k < 4; ++k) addLens(library, 4 * (36 + 4 * f + k) + 1);
        library.revertToCurrent(TRUE);
        // Both benchmarks build the same names to find the checkpoints, so a change here must be
        // made there too.
        library.snapshot(("frame " + std::to_string(f)).c_str());
        library.revertToCurrent(TRUE);
    }
    library.close(FALSE);
    // An empty path tells the caller that the build failed.
    return benchFailed("the library") ? std::string() : path;
}

void BM_FrameWalkAgainstShifts(benchmark::State& state) {
    benchSession();
    registerTextSearchPart();
    const std::string path = makeLibrary();
    if (path.empty()) return;
    VL_PATH p(path.c_str());
    std::vector<std::string> names;
    for (int f = 0; f < 10; ++f) names.push_back("frame " + std::to_string(f));
    REPLACE_INFO info;
    info.flags = ALL_ITEMS;
    SEARCH_OP search;
    search.getInfoFromAnimationFile(&p, nullptr, nullptr, &info, TRUE);
    if (benchFailed("the frame walk")) return;
    // The 36 base lenses seen in ten frames make 360, and the added 4, 8, up to 40 make 220. That
    // is 580 lenses and, at two items each, 1,160.
    const std::size_t items = itemsOf(info);
    // 10 frames of 40 + 4f lenses, each a source shape and a lens info.
    if (items != 2 * (10 * 36 + 4 * 55)) {
        state.SkipWithError("the frame walk found another count of items");
        return;
    }
    benchpics::SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5), [&](bool) { info.deleteLists(); },
            [&] { search.getInfoFromAnimationFile(&p, nullptr, nullptr, &info, TRUE); },
            [&] {
                // The file is opened anew in each round, because the search is given just a path
                // and its time includes the opening.
                ANIM_LIBRARY_FILE file(&p);
                file.acquire(TRUE);
                for (const std::string& name : names) {
                    // Objects of the frame before are let go ahead of each shift, and once more
                    // ahead of the return to the latest checkpoint.
                    file.unloadObjects();
                    file.shiftToCkpt(name.c_str());
                }
                file.unloadObjects();
                file.shiftToLatestCkpt();
                file.release(TRUE);
            });
    }
    info.deleteLists();
    benchFailed("the rounds");
    // Both sides open the library by its path in each round, so it can go only after the last one.
    std::filesystem::remove(path);
    report(state, t, "shifts");
    state.counters["items"] = static_cast<double>(items);
    std::printf("frame walk of 10 frames: ours %.2f ms, shifts alone %.2f ms, ratio %.2f (target <= 1.3)\n",
                median(t.ours) * 1e3, median(t.peer) * 1e3, median(t.ours) / median(t.peer));
}

// The same walk against shifting through the ten checkpoints and reading
// each frame's items with the plain walk: the floor of collecting them.
void BM_FrameWalkAgainstShiftsAndWalk(benchmark::State& state) {
    benchSession();
    registerTextSearchPart();
    const std::string path = makeLibrary();
    if (path.empty()) return;
    VL_PATH p(path.c_str());
    std::vector<std::string> names;
    for (int f = 0; f < 10; ++f) names.push_back("frame " + std::to_string(f));
    REPLACE_INFO info;
    info.flags = ALL_ITEMS;
    SEARCH_OP search;
    std::size_t walked_items = 0;
    benchpics::SideBySide t;
    for (auto _ : state) {
        // The lists are dropped before our turn alone. If the walk has the last turn, the search's
        // result must outlast it, since the items are counted after the rounds.
        t = interleave(
            rounds(5), [&](bool ours) { if (ours) info.deleteLists(); },
            [&] { search.getInfoFromAnimationFile(&p, nullptr, nullptr, &info, TRUE); },
            [&] {
                ANIM_LIBRARY_FILE file(&p);
                file.acquire(TRUE);
                // Starts again in each round, so what remains at the end is the total of one pass
                // over the ten frames.
                walked_items = 0;
                for (const std::string& name : names) {
                    file.unloadObjects();
                    file.shiftToCkpt(name.c_str());
                    OP_LAYER_LIST* layers = nullptr;
                    file.viewCurrentLayers(&layers);
                    WALKED walked;
                    // The layers belong to the checkpoint just shifted to, so they are read before
                    // the next unloadObjects. WALKED is made afresh for each frame, and its
                    // release is timed too.
                    plainWalk(layers, walked);
                    // Texts and angles are left out because the library has no such lenses; the
                    // sum should match the 1,160 items of the search.
                    walked_items += walked.shape_points.size() + walked.lens_boxes.size();
                }
                file.unloadObjects();
                file.shiftToLatestCkpt();
                file.release(TRUE);
            });
    }
    const std::size_t items = itemsOf(info);
    info.deleteLists();
    benchFailed("the rounds");
    // Removed ahead of the comparison, so that a mismatch does not leave the file behind.
    std::filesystem::remove(path);
    if (items != walked_items) {
        state.SkipWithError("the frame walk and the plain walk found different items");
        return;
    }
    report(state, t, "shifts_walk");
    std::printf("frame walk of 10 frames: ours %.2f ms, shifts and plain walk %.2f ms, ratio %.2f\n",
                median(t.ours) * 1e3, median(t.peer) * 1e3, median(t.ours) / median(t.peer));
}

}  // namespace

BENCHMARK(BM_FrameWalkAgainstShiftsAndWalk)->Iterations(1)->Unit(benchmark::kMillisecond);
// The order of the arguments matters: the 4,000 run divides by the median that the 2,000 run
// stored.
BENCHMARK(BM_ItemSearchAgainstLinearWalk)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWalkAgainstShifts)->Iterations(1)->Unit(benchmark::kMillisecond);
