// Arbitrary bytes as a library whose replaceable items are collected. Byte
// 0 chooses: even, the rest is an operation-list file; odd, an animation
// library (a picture file with named snapshots). Each is given to every
// collection: the texts (SEARCH_TEXT_OP), every kind of item with every
// flag (SEARCH_OP, frames marked) and the source areas (SEARCH_SRC_OP).
// Damage must be refused with a code, never crash; a refusal leaves no list
// (the texts, the sources) or all six lists null (the animation's items). The
// seeds: an op-list file of lenses with a lens-transform op of source 3 and
// 4, and an animation library of two frames with such lenses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/text/search_op.h"
#include "engine/text/search_src_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "fuzz_support.h"
#include "support/picture_pixels.h"

namespace {

constexpr std::int32_t SIZE = 32;
// The six kinds match the six list members that collectAnimation expects to be null after a
// failure.
constexpr std::uint32_t ALL_ITEMS = REPLACE_INFO::TEXTS | REPLACE_INFO::SOURCES | REPLACE_INFO::BEVELS |
                                    REPLACE_INFO::COLUMNS | REPLACE_INFO::SOURCE_SHAPES | REPLACE_INFO::LENS_INFOS;

// Adds a rectangular lens carrying one transform op that names the given source. The picture is
// told of the lens only once the op is on it. A failure stays in the status, which the callers
// test before their next step.
void transformLens(PICTURE& picture, const BBOX& box, std::int16_t source) {
    ENGINE_ROUTINE;
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)),
                                   "seed"),
                    &lens);
    if (!lens || statusFailed()) return;
    LENS_TRANSFORM_EFFECT_OP op;
    op.setSrcPicture(source);
    lens->addOp(&op, nullptr, nullptr, &picture);
    if (!statusFailed()) picture.noteLensAdded(lens);
}

// An empty string means failure, on which seed() aborts. The two lenses overlap in columns 10 to
// 12 and name different sources, 3 and 4.
std::string opListSeed() {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.opl");
    std::filesystem::remove(work);
    {
        PICTURE picture(SIZE, SIZE);
        transformLens(picture, BBOX(2, 2, 12, 14), 3);
        if (!statusFailed()) transformLens(picture, BBOX(10, 4, 30, 20), 4);
        VL_PATH path(work.c_str());
        if (!statusFailed()) picture.exportOpListFile(&path);
    }
    return statusFailed() ? std::string() : fuzz::readWhole(work);
}

// Each step runs only if all before it succeeded. The second lens is added after the first
// snapshot, so "first" is taken with one lens and "second" with two.
std::string animationSeed() {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.vtl");
    std::error_code ec;
    std::filesystem::remove(work, ec);
    bool failed = false;
    {
        // Declared before the picture and so destroyed after it: the picture is given only a raw
        // pointer to this store.
        StorePtr source = storeOf(SIZE, SIZE, RGBA8, opaquePixels(static_cast<std::size_t>(SIZE) * SIZE, 2026));
        VL_PATH path(work.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(TRUE);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        if (!statusFailed()) transformLens(picture, BBOX(2, 2, 12, 14), 3);
        if (!statusFailed()) picture.revertToCurrent(TRUE);
        if (!statusFailed()) picture.snapshot("first");
        if (!statusFailed()) transformLens(picture, BBOX(10, 4, 30, 20), 3);
        if (!statusFailed()) picture.revertToCurrent(TRUE);
        if (!statusFailed()) picture.snapshot("second");
        // The outcome is saved before close, which must run even after a failure and is then given
        // a level of its own. Its result is joined to the saved one, so a failure on either side
        // yields no seed.
        failed = statusFailed();
        if (failed) openLevel();
        picture.close(FALSE);
        failed = failed || statusFailed();
    }
    return failed ? std::string() : fuzz::readWhole(work);
}

// A seed that cannot be made stops the run with the engine's message instead of leaving the corpus
// short without notice.
void seed(const std::string& dir, const char* name, char kind, const std::string& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "library_search: the seed %s could not be made: %s\n", name, statusMessage());
        std::abort();
    }
    fuzz::writeSeed(dir, name, std::string(1, kind) + bytes);
}

// Aborting turns a broken rule into a crash, which the fuzzer records together with its input.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "library_search: %s\n", what);
    std::abort();
}

// Each collection has its own block and clears its error at the end, so that a refusal by one does
// not colour the checks of the next. The checks come before clearError because they read the
// status, and before the delete because they look at the pointer.
void collectOpList(const std::string& file) {
    VL_PATH path(file.c_str());
    {
        ENGINE_ROUTINE;
        TEXTINFO_LIST* texts = nullptr;
        SEARCH_TEXT_OP search;
        const Boolean found = search.findAllStrings(&path, &texts);
        // The answer must be TRUE exactly when a list is given; a file without texts answers FALSE
        // and leaves the pointer null.
        check((found != FALSE) == (texts != nullptr), "texts: the answer and the list disagree");
        check(!statusFailed() || !texts, "texts: a list after a failure");
        delete texts;
        clearError();
    }
    {
        ENGINE_ROUTINE;
        REPLACE_INFO info;
        info.flags = ALL_ITEMS;
        SEARCH_OP search;
        search.getInfoFromOpListFile(&path, &info);
        // Unlike in collectAnimation, the lists are not checked after a failure here; deleteLists
        // is called whatever the outcome.
        info.deleteLists();
        clearError();
    }
    {
        ENGINE_ROUTINE;
        SOURCE_INFO_LIST* sources = nullptr;
        SEARCH_SRC_OP search;
        search.getSrcInfoFromOpListFile(&path, &sources);
        check(!statusFailed() || !sources, "sources: a list after a failure");
        delete sources;
        clearError();
    }
}

// The same three collections over an animation library. The text search is held only to the rule
// on failure here, as its answer is not compared with the list.
void collectAnimation(const std::string& file) {
    VL_PATH path(file.c_str());
    {
        ENGINE_ROUTINE;
        TEXTINFO_LIST* texts = nullptr;
        SEARCH_TEXT_OP search;
        search.findAllStringsFromAnimationFile(&path, nullptr, nullptr, &texts);
        check(!statusFailed() || !texts, "texts: a list after a failure");
        delete texts;
        clearError();
    }
    {
        ENGINE_ROUTINE;
        REPLACE_INFO info;
        info.flags = ALL_ITEMS;
        SEARCH_OP search;
        search.getInfoFromAnimationFile(&path, nullptr, nullptr, &info, TRUE);
        // One list left over out of the six is enough to abort.
        check(!statusFailed() || (!info.texts && !info.sources && !info.bevels && !info.columns &&
                                  !info.source_shapes && !info.lens_infos),
              "items: lists after a failure");
        info.deleteLists();
        clearError();
    }
    {
        ENGINE_ROUTINE;
        SOURCE_INFO_LIST* sources = nullptr;
        SEARCH_SRC_OP search;
        search.getSrcInfoFromAnimationFile(&path, nullptr, nullptr, &sources, TRUE);
        check(!statusFailed() || !sources, "sources: a list after a failure");
        delete sources;
        clearError();
    }
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::environment();
    // The kind bytes must agree with the test of the lowest bit in the fuzz entry: 0 leads to
    // collectOpList, 1 to collectAnimation.
    seed(dir, "op_list_sources", '\0', opListSeed());
    seed(dir, "animation_frames", '\1', animationSeed());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::environment();
    // Only the lowest bit counts, so 2 is an operation list and 255 an animation. An input of one
    // byte gives an empty file, which the collections must also survive.
    if (data[0] & 1) {
        collectAnimation(fuzz::environment().writeInput(data + 1, size - 1, "input.vtl"));
    } else {
        collectOpList(fuzz::environment().writeInput(data + 1, size - 1, "input.opl"));
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
