// Applying an animation library to a picture: the library is a picture file
// with named snapshots, made here; the frames selected, placed, replaced
// from frame to frame and kept as snapshots with their counts and sound
// indexes; the deferred replacement pass and its hooks; the text-replacement
// record; overlays; asking a library for lenses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"

namespace {

std::vector<OP_LAYER*> layersOf(PICTURE& picture) {
    std::vector<OP_LAYER*> out;
    for (std::int32_t i = 0;; ++i) {
        OP_LAYER* layer = nullptr;
        picture.viewOpLayerAt(i, &layer);
        if (!layer) break;
        out.push_back(layer);
    }
    clearError();
    return out;
}

std::vector<GRAPHIC*> graphicsOf(OP_LAYER* layer) {
    std::vector<GRAPHIC*> out;
    GRAPHIC_LIST* list = layer->viewGraphicList();
    list->pushCursor();
    GRAPHIC* g = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&g, &found); found; list->viewNext(&g, &found)) out.push_back(g);
    list->popCursor();
    return out;
}

std::vector<BBOX> lensBoxes(OP_LAYER* layer) {
    std::vector<BBOX> out;
    for (GRAPHIC* g : graphicsOf(layer))
        if (g->isLens()) out.push_back(g->viewRegionBox());
    return out;
}

// Texts of lenses at least 20 wide; every call recorded, one failure on the
// chosen call of applyText.
class AnimServices : public OP_LIST_SERVICES {
public:
    Boolean viewTextLens(LENS* lens, TEXT_RECORD* out) override {
        if (lens->viewRegionBox().viewWidth() < 20) return FALSE;
        out->face_name = "Sans";
        out->text = "old";
        return TRUE;
    }
    void applyText(PICTURE*, LENS* lens, const std::uint8_t* record) override {
        if (++apply_calls == fail_on_apply) {
            reportError(-77, "injected", "AnimServices::applyText");
            return;
        }
        applied.push_back({lens->viewRegionBox(), TEXT_RECORD::read(record).text});
    }
    void replaceSources(PICTURE*, GRAPHIC*, SOURCE_INFO_LIST* sources) override { source_calls.push_back(sources->viewCount()); }
    void replaceSettings(PICTURE*, OP_LAYER_LIST*, const OP_LIST_REPLACEMENTS& set, Boolean) override {
        settings.push_back(set);
        if (on_settings) on_settings();
    }
    std::function<void()> on_settings;
    int apply_calls = 0;
    int fail_on_apply = -1;
    std::vector<std::pair<BBOX, std::string>> applied;
    std::vector<std::size_t> source_calls;
    std::vector<OP_LIST_REPLACEMENTS> settings;
};

// The stored inverting op of the picture tests, which follows a placement
// (it works over its lens's region, which the placement moves).
class PlacedInvertOp : public StoredInvertOp {
public:
    PlacedInvertOp() = default;
    explicit PlacedInvertOp(const ImplConstr& ic) : StoredInvertOp(ic) {}
    void scaleAndMove(float, float, const FLOAT_POINT&, const FLOAT_POINT&) override {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<PlacedInvertOp>(mgr, out, is_new);
    }
};

using Pixels = std::vector<std::uint8_t>;

struct FRAME {
    std::string name;
    std::vector<BBOX> added;         // lenses added in the first layer for this frame
    std::int32_t count = -1;         // inter-frame count
    std::int32_t sound = 0;          // sound index
    std::vector<BBOX> second_layer;  // lenses added in a second layer (made once)
};

const BBOX LENS_A(2, 3, 30, 10), LENS_B(12, 5, 40, 25), LENS_C(20, 12, 50, 28);

class AnimImportTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_INVERT_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) PlacedInvertOp(ic);
            });
    }
    void TearDown() override {
        PERS_CLASS_FACTORY::registerClass(STORED_INVERT_OP_CLASS_ID, previous_);
        StoredInvertPictureTest::TearDown();
    }
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;

    // A lens inverting the box, added, shown and soft-committed.
    static LENS* addPlacedInvertingLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = addInvertingLens<PlacedInvertOp>(picture, box);
        picture.softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }

    // A lens without ops over the box (an op of its own would have to
    // follow the placement).
    static LENS* addPlainLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = nullptr;
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                         LONG_POINT(box.right, box.bottom)),
                                       "test"),
                        &lens);
        picture.softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }

    // A library picture file of the size, one snapshot per frame (the
    // frames' lenses accumulate), closed.
    std::string makeLibrary(const std::string& name, const std::vector<FRAME>& frames, std::int32_t width = W,
                            std::int32_t height = H) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        if (width == W && height == H) createFromRandom(*library, TRUE, 9);
        else library->create(width, height, RGBA8, 72.0f, nullptr);
        EXPECT_NO_FAILURE();
        OP_LAYER* second = nullptr;
        for (const FRAME& frame : frames) {
            OP_LAYER* first = layersOf(*library).front();
            library->setCurrentOpLayer(first, FALSE);
            for (const BBOX& box : frame.added) EXPECT_NE(addPlainLens(*library, box), nullptr);
            if (!frame.second_layer.empty()) {
                if (!second) {
                    BBOX whole_box(0, 0, width - 1, height - 1);
                    library->addOpLayer(&second, RGBA8, nullptr, &whole_box);
                }
                library->setCurrentOpLayer(second, FALSE);
                for (const BBOX& box : frame.second_layer) EXPECT_NE(addPlainLens(*library, box), nullptr);
            }
            library->revertToCurrent(TRUE);
            library->snapshot(frame.name.c_str());
            library->setCkptValue(frame.name.c_str(), frame.count);
            library->setSoundIndex(frame.name.c_str(), frame.sound);
            library->revertToCurrent(TRUE);
            EXPECT_NO_FAILURE() << frame.name;
        }
        library->close(FALSE);
        EXPECT_NO_FAILURE();
        return text;
    }

    std::vector<FRAME> threeFrames() {
        return {{"F0", {LENS_A}, 3, 7, {}}, {"F1", {LENS_B}, 0, 8, {}}, {"F2", {LENS_C}, 5, 9, {}}};
    }

    // The names of the snapshots an import made (all but "Current" and the
    // first `before` records).
    static std::vector<std::string> newRecords(PICTURE& picture, std::size_t before) {
        std::vector<std::string> names = recordNames(picture);
        if (names.size() < before + 1) return {};
        return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end() - 1);
    }

    static void import(PICTURE& picture, const std::string& library, OP_LIST_PLACEMENT* placement = nullptr,
                       const char* first = nullptr, const char* last = nullptr, TEXT_RECORD_LIST* texts = nullptr,
                       SOURCE_INFO_LIST* sources = nullptr, Boolean deferred = FALSE) {
        VL_PATH path(library.c_str());
        picture.importAnimationFile(&path, placement, first, last, texts, sources, deferred);
    }

    static TEXT_RECORD_LIST textsOf(const std::vector<std::pair<std::string, bool>>& texts) {
        TEXT_RECORD_LIST list;
        for (const auto& [text, replace] : texts) {
            TEXT_RECORD record;
            record.face_name = "Serif";
            record.text = text;
            record.replace = replace ? 1 : 0;
            list.addAtEnd(record);
        }
        return list;
    }
};

// The library as a file: opened for browsing only, its frames and their
// inter-frame numbers (a value never set reads as 10).
TEST_F(AnimImportTest, LibraryFileOpensForBrowsingAndReadsItsFrames) {
    std::vector<FRAME> frames = threeFrames();
    frames[1].count = -1;
    const std::string library = makeLibrary("lib.vtl", frames);
    VL_PATH path(library.c_str());
    ANIM_LIBRARY_FILE file(&path);
    file.acquire(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(file.isOpenForEditing());
    SNAPSHOT_LIST* list = nullptr;
    file.viewSnapshots(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewCount(), 4);
    EXPECT_EQ(file.viewInterFrameNumbers(), (std::vector<std::int32_t>{3, 10}));
    std::int32_t w = 0, h = 0;
    file.viewStoredSize(&w, &h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    file.release(TRUE);
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(file.isOpen());
}

// A library that cannot be acquired is left closed, whatever part of it is
// damaged: a byte of every 64 turned over in a copy of a good library, each
// copy acquired; each failure leaves the file closed.
TEST_F(AnimImportTest, AFailedAcquireLeavesTheLibraryClosed) {
    const std::string good = makeLibrary("good.vtl", threeFrames());
    std::vector<char> bytes;
    {
        std::FILE* in = std::fopen(good.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(in);
    }
    ASSERT_GT(bytes.size(), 256u);
    const std::string damaged = folder_ / "damaged.vtl";
    int failures = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        SCOPED_TRACE(at);
        std::vector<char> copy = bytes;
        copy[at] = static_cast<char>(~copy[at]);
        std::FILE* out = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(copy.data(), 1, copy.size(), out), copy.size());
        std::fclose(out);
        VL_PATH path(damaged.c_str());
        ANIM_LIBRARY_FILE file(&path);
        file.acquire(TRUE);
        if (statusFailed()) {
            ++failures;
            clearError();
            EXPECT_FALSE(file.isOpen());
        } else {
            file.release(TRUE);
            if (statusFailed()) clearError();
        }
    }
    EXPECT_GT(failures, 0);
}

// The inter-frame array as the host reads it: one entry per gap between
// frames (none for a single frame), an unset value read as 10, the caller
// owning the array; the file stays a browsing open throughout.
TEST_F(AnimImportTest, InterFrameArrayHasOneEntryPerGap) {
    const struct {
        std::vector<FRAME> frames;
        std::vector<std::int32_t> want;
    } cases[] = {
        {{{"F0", {LENS_A}, 4, 0, {}}}, {}},
        {{{"F0", {LENS_A}, 3, 7, {}}, {"F1", {LENS_B}, -1, 8, {}}, {"F2", {LENS_C}, 5, 9, {}}}, {3, 10}},
        {{{"F0", {LENS_A}, 0, 0, {}}, {"F1", {LENS_B}, 12, 0, {}}}, {0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string library = makeLibrary("frames" + std::to_string(n++) + ".vtl", c.frames);
        VL_PATH path(library.c_str());
        ANIM_LIBRARY_FILE file(&path);
        file.acquire(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(file.isOpenForEditing());
        std::int32_t sentinel = -7;
        std::int32_t* numbers = &sentinel;  // replaced by the call
        std::int32_t count = -1;
        file.viewInterFrameNumArray(&numbers, &count);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(count, static_cast<std::int32_t>(c.want.size()));
        EXPECT_EQ(numbers == nullptr, c.want.empty());
        EXPECT_EQ(std::vector<std::int32_t>(numbers, numbers + count), c.want);
        delete[] numbers;
        GROUP_LIST* groups = nullptr;
        file.viewRootList(&groups);
        EXPECT_NE(groups, nullptr);
        file.release(TRUE);
        EXPECT_FALSE(file.isOpen());
        ASSERT_NO_FAILURE();
    }
}

// Frame ranges: which frames become snapshots, what the picture shows after
// the last one, and each snapshot's count and sound index.
TEST_F(AnimImportTest, FrameRangesCopyTheirFramesIntoSnapshots) {
    const std::string library = makeLibrary("lib.vtl", threeFrames());
    struct CASE {
        const char* first;
        const char* last;
        std::vector<int> frames;  // frame numbers copied, in order
    } cases[] = {
        {nullptr, nullptr, {0, 1, 2}},  // n records give n - 1 frames
        {"F1", "F1", {1}},              // equal names: one frame
        {"F0", "F1", {0, 1}},
        {"F2", "F0", {2}},              // a last name before the first: up to the last frame
        {"Z", "F2", {}},                // a missing first name: nothing but the revert
        {"F1", nullptr, {0, 1, 2}},     // one name alone selects nothing
    };
    const std::vector<FRAME> frames = threeFrames();
    const std::vector<std::vector<BBOX>> shown = {{LENS_A}, {LENS_A, LENS_B}, {LENS_A, LENS_B, LENS_C}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "-") + ".." + (c.last ? c.last : "-"));
        std::unique_ptr<PICTURE> picture = newPicture("target" + std::to_string(n++) + ".vtl");
        const std::size_t before = recordNames(*picture).size() - 1;
        OP_LIST_PLACEMENT identity;
        import(*picture, library, &identity, c.first, c.last);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture->viewImportState(), 0);
        EXPECT_FALSE(picture->isImportingAnimation());
        const std::vector<std::string> made = newRecords(*picture, before);
        ASSERT_EQ(made.size(), c.frames.size());
        for (std::size_t k = 0; k < made.size(); ++k) {
            std::int32_t value = 0, sound = 0;
            picture->viewCkptValue(made[k].c_str(), &value);
            picture->viewSoundIndex(made[k].c_str(), &sound);
            EXPECT_EQ(value, frames[static_cast<std::size_t>(c.frames[k])].count) << k;
            EXPECT_EQ(sound, frames[static_cast<std::size_t>(c.frames[k])].sound) << k;
        }
        const std::vector<BBOX> expected = c.frames.empty() ? std::vector<BBOX>{} : shown[static_cast<std::size_t>(c.frames.back())];
        EXPECT_EQ(lensBoxes(layersOf(*picture).front()), expected);
        EXPECT_TRUE(picture->viewAnimationCounts().empty());
        // Every snapshot shows its own frame's lenses only.
        for (std::size_t k = 0; k < made.size(); ++k) {
            picture->shiftToSnapshot(made[k].c_str(), TRUE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(lensBoxes(layersOf(*picture).front()), shown[static_cast<std::size_t>(c.frames[k])]) << k;
        }
        picture->shiftToLatestSnapshot(FALSE);
        EXPECT_NO_FAILURE();
    }
}

// Frame names are kept whole: two names alike in their first 32 characters
// still select their own frames.
TEST_F(AnimImportTest, LongFrameNamesSelectTheirOwnFrames) {
    const std::string stem = "a_frame_name_longer_than_32_ch_";
    const std::string library = makeLibrary("lib.vtl", {{stem + "01", {LENS_A}, 2, 0, {}}, {stem + "02", {LENS_B}, 4, 0, {}}});
    for (const auto& [name, shown] :
         std::vector<std::pair<std::string, std::vector<BBOX>>>{{stem + "01", {LENS_A}}, {stem + "02", {LENS_A, LENS_B}}}) {
        SCOPED_TRACE(name);
        std::unique_ptr<PICTURE> picture = newPicture("target" + name.substr(name.size() - 2) + ".vtl");
        const std::size_t before = recordNames(*picture).size() - 1;
        OP_LIST_PLACEMENT identity;
        import(*picture, library, &identity, name.c_str(), name.c_str());
        ASSERT_NO_FAILURE();
        const std::vector<std::string> made = newRecords(*picture, before);
        ASSERT_EQ(made.size(), 1u);
        std::int32_t value = 0;
        picture->viewCkptValue(made[0].c_str(), &value);
        EXPECT_EQ(value, name == stem + "01" ? 2 : 4);
        EXPECT_EQ(lensBoxes(layersOf(*picture).front()), shown);
    }
}

// Each frame first removes exactly what the previous one added: the
// picture's own lens stays below; a lens whose flags word has bit 2 set is
// neither copied nor counted; a second layer is added once and reused.
TEST_F(AnimImportTest, FramesReplaceTheirPredecessorsAndLeaveThePicturesOwnGraphics) {
    const BBOX hidden_box(1, 1, 25, 40);
    std::vector<FRAME> frames = {{"F0", {LENS_A}, 1, 0, {BBOX(5, 5, 25, 15)}},
                                 {"F1", {LENS_B}, 1, 0, {BBOX(6, 6, 26, 16)}},
                                 {"F2", {hidden_box}, 1, 0, {}}};
    // The last frame's lens is marked as one not to copy, in the library.
    const std::string text = folder_ / "lib.vtl";
    {
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*library, TRUE, 9);
        OP_LAYER* second = nullptr;
        for (const FRAME& frame : frames) {
            library->setCurrentOpLayer(layersOf(*library).front(), FALSE);
            for (const BBOX& box : frame.added) {
                LENS* lens = addPlainLens(*library, box);
                ASSERT_NE(lens, nullptr);
                if (box == hidden_box)
                    lens->setBodyInt32(INT_OBJECT::FLAGS_OFFSET, lens->viewBodyInt32(INT_OBJECT::FLAGS_OFFSET) | 4);
            }
            if (!frame.second_layer.empty()) {
                if (!second) {
                    const BBOX whole_box = whole();
                    library->addOpLayer(&second, RGBA8, nullptr, &whole_box);
                }
                library->setCurrentOpLayer(second, FALSE);
                for (const BBOX& box : frame.second_layer) ASSERT_NE(addPlainLens(*library, box), nullptr);
            }
            library->softCommit();
            library->revertToCurrent(TRUE);
            library->snapshot(frame.name.c_str());
            library->revertToCurrent(TRUE);
            ASSERT_NO_FAILURE() << frame.name;
        }
        library->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const BBOX own_box(40, 40, 60, 45);
    ASSERT_NE(addPlainLens(*picture, own_box), nullptr);
    picture->revertToCurrent(TRUE);
    const std::size_t before = recordNames(*picture).size() - 1;
    OP_LIST_PLACEMENT identity;
    import(*picture, text, &identity);
    ASSERT_NO_FAILURE();
    const std::vector<std::string> made = newRecords(*picture, before);
    ASSERT_EQ(made.size(), 3u);
    const std::vector<std::vector<BBOX>> first_layer = {
        {own_box, LENS_A}, {own_box, LENS_A, LENS_B}, {own_box, LENS_A, LENS_B}};
    const std::vector<std::vector<BBOX>> second_layer = {
        {BBOX(5, 5, 25, 15)}, {BBOX(5, 5, 25, 15), BBOX(6, 6, 26, 16)}, {BBOX(5, 5, 25, 15), BBOX(6, 6, 26, 16)}};
    for (std::size_t k = 0; k < made.size(); ++k) {
        picture->shiftToSnapshot(made[k].c_str(), TRUE);
        ASSERT_NO_FAILURE();
        const std::vector<OP_LAYER*> layers = layersOf(*picture);
        ASSERT_EQ(layers.size(), 2u) << k;
        EXPECT_EQ(lensBoxes(layers[0]), first_layer[k]) << k;
        EXPECT_EQ(lensBoxes(layers[1]), second_layer[k]) << k;
    }
    picture->shiftToLatestSnapshot(FALSE);
    EXPECT_EQ(layersOf(*picture).size(), 2u);
    EXPECT_NO_FAILURE();
}

// Real pixels: frames whose lenses invert boxes, each frame holding only
// its own lenses (the library takes the previous ones out). The working
// version shows the picture's pixels inverted in the last frame's boxes
// only, and every snapshot those of its own frame.
TEST_F(AnimImportTest, EverySnapshotShowsTheInversionsOfItsFrameOnly) {
    const std::vector<std::vector<BBOX>> frames = {{LENS_A}, {LENS_B, LENS_C}, {LENS_C}};
    const std::string text = folder_ / "pixels.vtl";
    {
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*library, TRUE, 9);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            for (GRAPHIC* g : graphicsOf(layersOf(*library).front()))
                if (g->isLens()) library->removeLens(static_cast<LENS*>(g));
            for (const BBOX& box : frames[k]) ASSERT_NE(addPlacedInvertingLens(*library, box), nullptr);
            library->softCommit();
            library->revertToCurrent(TRUE);
            library->snapshot(("F" + std::to_string(k)).c_str());
            library->revertToCurrent(TRUE);
            ASSERT_NO_FAILURE();
        }
        library->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const Pixels original = pixels(*picture);
    const std::size_t before = recordNames(*picture).size() - 1;
    OP_LIST_PLACEMENT identity;
    import(*picture, text, &identity);
    ASSERT_NO_FAILURE();
    const std::vector<std::string> made = newRecords(*picture, before);
    ASSERT_EQ(made.size(), frames.size());
    auto expectedOf = [&](std::size_t k) {
        Pixels expected = original;
        for (const BBOX& box : frames[k]) invertReference(expected, box);
        return expected;
    };
    EXPECT_TRUE(same(pixels(*picture), expectedOf(frames.size() - 1), "anim_latest"));
    for (std::size_t k = 0; k < made.size(); ++k) {
        picture->shiftToSnapshot(made[k].c_str(), FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture->viewSnapshotStore(), nullptr);
        EXPECT_TRUE(same(pixelsOf(picture->viewSnapshotStore(), RGBA8, whole()), expectedOf(k),
                         "anim_frame_" + std::to_string(k)));
    }
    picture->shiftToLatestSnapshot(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture), expectedOf(frames.size() - 1), "anim_back"));
}

// Without a placement the frames are fitted to the picture; a given
// placement is used as it is, and applied even at scale 1.0.
TEST_F(AnimImportTest, PlacementIsFittedOnlyWhenNoneIsGiven) {
    const BBOX box(10, 10, 30, 20);
    const std::string library = makeLibrary("lib.vtl", {{"F0", {box}, 0, 0, {}}}, 100, 50);
    struct CASE {
        const char* name;
        bool given;
        OP_LIST_PLACEMENT placement;
        std::int32_t width, height;
        float xs, ys;
        std::int32_t dx, dy;
    };
    OP_LIST_PLACEMENT moved;
    moved.x_offset = 5;
    moved.y_offset = 3;
    const CASE cases[] = {
        {"fitted 4 x 2", false, {}, 400, 100, 4.0f, 2.0f, 0, 0},
        {"given: not fitted, moved at scale 1", true, moved, 400, 100, 1.0f, 1.0f, 5, 3},
        {"fitted 1 x 1", false, {}, 100, 50, 1.0f, 1.0f, 0, 0},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = folder_ / ("target" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        picture->create(c.width, c.height, RGBA8, 72.0f, nullptr);
        ASSERT_NO_FAILURE();
        OP_LIST_PLACEMENT placement = c.placement;
        import(*picture, library, c.given ? &placement : nullptr);
        ASSERT_NO_FAILURE();
        const std::vector<BBOX> boxes = lensBoxes(layersOf(*picture).front());
        ASSERT_EQ(boxes.size(), 1u);
        const BBOX expected(static_cast<std::int32_t>(box.top * c.ys) + c.dy,
                            static_cast<std::int32_t>(box.left * c.xs) + c.dx,
                            static_cast<std::int32_t>(box.right * c.xs) + c.dx,
                            static_cast<std::int32_t>(box.bottom * c.ys) + c.dy);
        EXPECT_EQ(boxes[0], expected);
    }
}

// Per-frame replacement: texts consumed in frame order (one record per text
// lens met), the settings replaced, the sources replaced throughout; the
// updates stay suspended at the end (the caller resumes them).
TEST_F(AnimImportTest, PerFrameReplacementConsumesTheTextsInFrameOrder) {
    const std::string library = makeLibrary("lib.vtl", threeFrames());
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    AnimServices services;
    picture->setOpListServices(&services);
    TEXT_RECORD_LIST texts = textsOf({{"a", true}, {"b", false}, {"c", true}, {"d", true}, {"e", true}, {"f", true}});
    OP_LIST_PLACEMENT placement;
    placement.replace_bevels = 1;
    placement.bevel_value = 4;
    import(*picture, library, &placement, nullptr, nullptr, &texts);
    ASSERT_NO_FAILURE();
    // Frame 0 copies A; frame 1 A, B; frame 2 A, B, C: all text lenses.
    const std::vector<std::pair<BBOX, std::string>> expected = {
        {LENS_A, "a"}, {LENS_B, "c"}, {LENS_A, "d"}, {LENS_B, "e"}, {LENS_C, "f"}};
    EXPECT_EQ(services.applied, expected);
    ASSERT_EQ(services.settings.size(), 3u);
    EXPECT_EQ(services.settings[0].bevel_value, 4);
    EXPECT_TRUE(picture->isUpdatesSuspended());
    EXPECT_EQ(picture->viewTextReplaceInfo(), nullptr);
    picture->setOpListServices(nullptr);
}

// The deferred pass visits the new snapshots in order with the hooks
// installed: texts go to the imported lenses of each snapshot, the index
// running on; at the end the hooks are emptied and the record deleted. A
// failure in the second snapshot leaves the first one's replacements and
// every snapshot, resumes the updates and empties the hooks.
TEST_F(AnimImportTest, DeferredReplacementVisitsTheNewSnapshotsInOrder) {
    const std::string library = makeLibrary("lib.vtl", threeFrames());
    struct CASE {
        const char* name;
        int fail_on_apply;
        std::vector<std::pair<BBOX, std::string>> applied;
    } cases[] = {
        // The last snapshot's texts go to the working version as well.
        {"whole",
         -1,
         {{LENS_A, "a"},
          {LENS_A, "b"},
          {LENS_B, "c"},
          {LENS_A, "d"},
          {LENS_B, "e"},
          {LENS_C, "f"},
          {LENS_A, "d"},
          {LENS_B, "e"},
          {LENS_C, "f"}}},
        {"failure in the second snapshot", 2, {{LENS_A, "a"}}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture("target" + std::to_string(n++) + ".vtl");
        const std::size_t before = recordNames(*picture).size() - 1;
        AnimServices services;
        services.fail_on_apply = c.fail_on_apply;
        picture->setOpListServices(&services);
        TEXT_RECORD_LIST texts =
            textsOf({{"a", true}, {"b", true}, {"c", true}, {"d", true}, {"e", true}, {"f", true}, {"g", true}});
        OP_LIST_PLACEMENT identity;
        import(*picture, library, &identity, nullptr, nullptr, &texts, nullptr, TRUE);
        if (c.fail_on_apply < 0) {
            ASSERT_NO_FAILURE();
        } else {
            ASSERT_TRUE(statusFailed());
            EXPECT_EQ(statusCode(), -77);
            clearError();
        }
        EXPECT_EQ(services.applied, c.applied);
        EXPECT_TRUE(picture->isAtLatestCkpt());
        EXPECT_EQ(newRecords(*picture, before).size(), 3u);
        EXPECT_EQ(theSession->viewSnapshotShiftHooks().viewCount(), 0u);
        EXPECT_EQ(picture->viewTextReplaceInfo(), nullptr);
        EXPECT_FALSE(picture->isUpdatesSuspended());
        EXPECT_EQ(picture->viewImportState(), 0);
        EXPECT_FALSE(picture->isImportingAnimation());
        picture->shiftToLatestSnapshot(FALSE);
        clearError();
        picture->setOpListServices(nullptr);
    }
}

// A failure while frames are copied (per-frame mode, in the second frame):
// the first frame and its snapshot stay, the updates are resumed.
TEST_F(AnimImportTest, AFailureInTheSecondFrameKeepsTheFirst) {
    const std::string library = makeLibrary("lib.vtl", threeFrames());
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const std::size_t before = recordNames(*picture).size() - 1;
    AnimServices services;
    services.fail_on_apply = 2;
    picture->setOpListServices(&services);
    TEXT_RECORD_LIST texts = textsOf({{"a", true}, {"b", true}, {"c", true}});
    OP_LIST_PLACEMENT identity;
    import(*picture, library, &identity, nullptr, nullptr, &texts);
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), -77);
    clearError();
    EXPECT_EQ(newRecords(*picture, before).size(), 1u);
    EXPECT_FALSE(picture->isUpdatesSuspended());
    EXPECT_EQ(picture->viewImportState(), 0);
    EXPECT_EQ(theSession->viewSnapshotShiftHooks().viewCount(), 0u);
    picture->setOpListServices(nullptr);
}

// The packed form checks both record areas before anything is imported; a
// good area reaches the replacements.
TEST_F(AnimImportTest, PackedRecordsAreCheckedBeforeAnything) {
    const std::string library = makeLibrary("lib.vtl", {{"F0", {LENS_A}, 0, 0, {}}});
    TEXT_RECORD record;
    record.text = "packed";
    record.replace = 1;
    const std::vector<std::uint8_t> text_area = record.packed();
    struct CASE {
        const char* name;
        std::size_t text_length;  // of the area handed in
        std::uint32_t source_count;
        std::size_t source_length;
        bool refused;
    } cases[] = {
        {"good", text_area.size(), 0, 0, false},
        {"text area cut short", text_area.size() - 1, 0, 0, true},
        {"source area of the wrong length", text_area.size(), 2, 100, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture("target" + std::to_string(n++) + ".vtl");
        const std::size_t before = recordNames(*picture).size() - 1;
        AnimServices services;
        picture->setOpListServices(&services);
        std::vector<std::uint8_t> texts = text_area;
        std::vector<std::uint8_t> sources(120, 0);
        OP_LIST_PLACEMENT identity;
        VL_PATH path(library.c_str());
        picture->importAnimationFile(&path, &identity, nullptr, nullptr, 1, texts.data(), c.text_length,
                                     c.source_count, c.source_count ? sources.data() : nullptr, c.source_length,
                                     FALSE);
        if (c.refused) {
            ASSERT_TRUE(statusFailed());
            EXPECT_EQ(statusCode(), -27131);
            clearError();
            EXPECT_TRUE(newRecords(*picture, before).empty());
            EXPECT_TRUE(services.applied.empty());
        } else {
            ASSERT_NO_FAILURE();
            EXPECT_EQ(newRecords(*picture, before).size(), 1u);
            EXPECT_EQ(services.applied, (std::vector<std::pair<BBOX, std::string>>{{LENS_A, "packed"}}));
        }
        picture->setOpListServices(nullptr);
    }
}

// A lens changed between two frames is copied as each frame holds it (the
// duplication table never hands a later frame an earlier frame's copy); an
// import asked for while one runs is refused and leaves the running one be.
TEST_F(AnimImportTest, EachFrameCopiesItsOwnStateAndImportsDoNotNest) {
    const std::string text = folder_ / "moving.vtl";
    {
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*library, TRUE, 9);
        LENS* lens = addPlainLens(*library, LENS_A);
        ASSERT_NE(lens, nullptr);
        library->revertToCurrent(TRUE);
        library->snapshot("F0");
        OP_RASTER_MGR* mgr = nullptr;
        library->viewOpRasterMgr(&mgr);
        LENS* again = nullptr;
        {
            OP_LAYER* layer = layersOf(*library).front();
            for (GRAPHIC* g : graphicsOf(layer))
                if (g->isLens()) again = static_cast<LENS*>(g);
        }
        ASSERT_NE(again, nullptr);
        GRAPHIC::TRANSFORM_RECORD t;
        t.dx = 7;
        t.dy = 4;
        again->transformBy(mgr, t, FLOAT_POINT{0.0f, 0.0f});
        again->markChanged();
        library->softCommit();
        library->revertToCurrent(TRUE);
        library->snapshot("F1");
        library->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        library->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const std::size_t before = recordNames(*picture).size() - 1;
    AnimServices services;
    Status_Code nested = 0;
    services.on_settings = [&] {
        VL_PATH path(text.c_str());
        picture->importAnimationFile(&path, nullptr, nullptr, nullptr, nullptr, nullptr, FALSE);
        nested = statusCode();
        clearError();
    };
    picture->setOpListServices(&services);
    OP_LIST_PLACEMENT placement;
    placement.replace_bevels = 1;
    import(*picture, text, &placement);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(nested, -27150);
    const std::vector<std::string> made = newRecords(*picture, before);
    ASSERT_EQ(made.size(), 2u);
    const BBOX moved(LENS_A.top + 4, LENS_A.left + 7, LENS_A.right + 7, LENS_A.bottom + 4);
    EXPECT_EQ(lensBoxes(layersOf(*picture).front()), std::vector<BBOX>{moved});
    picture->shiftToSnapshot(made[0].c_str(), TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lensBoxes(layersOf(*picture).front()), std::vector<BBOX>{LENS_A});
    picture->shiftToLatestSnapshot(FALSE);
    picture->setOpListServices(nullptr);
    EXPECT_NO_FAILURE();
}

// Sources, per frame and deferred: the records get the inverse placement,
// and every graphic of the picture is handed the list once per frame (and,
// deferred, once more in the working version).
TEST_F(AnimImportTest, SourcesGetTheInversePlacementAndAreReplacedThroughout) {
    const std::string library = makeLibrary("lib.vtl", threeFrames());
    struct CASE {
        Boolean deferred;
        std::size_t calls;  // graphics 1 + 2 + 3, and 3 again in the working version when deferred
    } cases[] = {{FALSE, 6}, {TRUE, 9}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.deferred ? "deferred" : "per frame");
        std::unique_ptr<PICTURE> picture = newPicture("target" + std::to_string(n++) + ".vtl");
        AnimServices services;
        picture->setOpListServices(&services);
        SOURCE_INFO_LIST sources;
        sources.addAtEnd(1.0f, 2.0f, 3.0f, 4.0f, 1);
        OP_LIST_PLACEMENT placement;
        placement.x_scale = 2.0f;
        placement.y_scale = 0.5f;
        placement.x_offset = 6;
        placement.y_offset = -3;
        import(*picture, library, &placement, nullptr, nullptr, nullptr, &sources, c.deferred);
        ASSERT_NO_FAILURE();
        const std::uint8_t* record = sources.viewAt(0);
        float floats[4];
        std::memcpy(floats, record, sizeof floats);
        EXPECT_EQ(floats[0], 0.5f);
        EXPECT_EQ(floats[1], 2.0f);
        EXPECT_EQ(floats[2], -6.0f);
        EXPECT_EQ(floats[3], 3.0f);
        EXPECT_EQ(services.source_calls.size(), c.calls);
        EXPECT_EQ(theSession->viewSnapshotShiftHooks().viewCount(), 0u);
        EXPECT_EQ(picture->viewSourceReplaceList(), nullptr);
        picture->setOpListServices(nullptr);
        picture->setUpdatesSuspended(FALSE);
    }
}

// The text-replacement record: counts per layer, a second call keeps the
// arrays, and the hooks do nothing without record or list.
TEST_F(AnimImportTest, TextReplaceRecordCountsLensesPerLayer) {
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const std::int32_t counts[] = {2, 0, 5};
    const BBOX whole_box = whole();
    for (int layer = 0; layer < 3; ++layer) {
        OP_LAYER* current = layersOf(*picture).back();
        if (layer > 0) {
            picture->addOpLayer(&current, RGBA8, nullptr, &whole_box);
            ASSERT_NO_FAILURE();
        }
        picture->setCurrentOpLayer(current, FALSE);
        for (int k = 0; k < counts[layer]; ++k) ASSERT_NE(addPlainLens(*picture, BBOX(k, k, 30 + k, 20 + k)), nullptr);
    }
    TEXT_RECORD_LIST texts = textsOf({{"a", true}});
    picture->setTextReplaceInfo(4, &texts, 1);
    ASSERT_NO_FAILURE();
    std::int32_t count = 0;
    const std::int32_t* ids = nullptr;
    const std::int32_t* lens_counts = nullptr;
    picture->viewTextReplaceLayers(&count, &ids, &lens_counts);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(lens_counts, lens_counts + 3), (std::vector<std::int32_t>{2, 0, 5}));
    const std::vector<OP_LAYER*> layers = layersOf(*picture);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ids[i], layers[static_cast<std::size_t>(i)]->viewId());
    // A second call changes the index, the list and the flag only.
    const std::int32_t* ids_before = ids;
    picture->setTextReplaceInfo(7, nullptr, 0);
    std::int32_t index = 0;
    picture->viewTextReplaceIndex(&index);
    EXPECT_EQ(index, 7);
    picture->viewTextReplaceLayers(&count, &ids, &lens_counts);
    EXPECT_EQ(ids, ids_before);
    EXPECT_EQ(std::vector<std::int32_t>(lens_counts, lens_counts + 3), (std::vector<std::int32_t>{2, 0, 5}));
    EXPECT_EQ(picture->viewTextReplaceInfo()->texts, nullptr);
    // Hooks without a list or a record: nothing.
    AnimServices services;
    picture->setOpListServices(&services);
    PICTURE::replaceTextsHook(picture.get(), 0);
    picture->deleteTextReplaceInfo();
    PICTURE::replaceTextsHook(picture.get(), 0);
    PICTURE::replaceSourcesHook(picture.get(), 0);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(services.applied.empty());
    EXPECT_TRUE(services.source_calls.empty());
    index = -1;
    picture->viewTextReplaceIndex(&index);
    EXPECT_EQ(index, 0);
    picture->setOpListServices(nullptr);
}

// Turning a picture into an overlay: only one empty layer and no overlay yet.
TEST_F(AnimImportTest, OverlayNeedsOneEmptyLayer) {
    struct CASE {
        const char* name;
        std::function<void(PICTURE&)> prepare;
        bool refused;
    };
    const std::vector<CASE> cases = {
        {"one empty layer", [](PICTURE&) {}, false},
        {"two layers",
         [](PICTURE& p) {
             OP_LAYER* added = nullptr;
             const BBOX whole_box = whole();
             p.addOpLayer(&added, RGBA8, nullptr, &whole_box);
         },
         true},
        {"a layer holding a lens", [](PICTURE& p) { addPlainLens(p, BBOX(1, 1, 10, 10)); }, true},
        {"already an overlay", [](PICTURE& p) { p.setOverlay(TRUE); }, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture("target" + std::to_string(n++) + ".vtl");
        c.prepare(*picture);
        ASSERT_NO_FAILURE();
        const std::size_t layers = layersOf(*picture).size();
        const Boolean overlay = picture->hasOverlay();
        picture->setOverlay(TRUE);
        if (c.refused) {
            ASSERT_TRUE(statusFailed());
            EXPECT_EQ(statusCode(), -5518);
            EXPECT_STREQ(statusMessage(), "Can not set to overlay");
            clearError();
            EXPECT_EQ(layersOf(*picture).size(), layers);
            EXPECT_EQ(picture->hasOverlay(), overlay);
        } else {
            ASSERT_NO_FAILURE();
            EXPECT_EQ(layersOf(*picture).size(), 2u);
            EXPECT_TRUE(picture->hasOverlay());
            EXPECT_EQ(layersOf(*picture).back()->viewPixelType(), RGBA8);
        }
    }
}

// A library holding only an empty group and a graphic without shape has no
// lenses; one lens in the frames asked is enough.
TEST_F(AnimImportTest, AreThereAnyLensesLooksAtTheFramesAsked) {
    const std::string text = folder_ / "empty.vtl";
    {
        VL_PATH path(text.c_str());
        auto library = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*library, TRUE, 9);
        library->addGraphic(GROUP::create());
        RTOP* rtop = nullptr;
        library->addRtop(&rtop);
        library->revertToCurrent(TRUE);
        library->snapshot("E0");
        library->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        library->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const std::string lenses = makeLibrary("lenses.vtl", {{"F0", {}, 0, 0, {}}, {"F1", {LENS_A}, 0, 0, {}}});
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    struct CASE {
        const std::string* path;
        const char* first;
        const char* last;
        bool answer;
    } cases[] = {
        {&text, nullptr, nullptr, false},
        {&lenses, nullptr, nullptr, true},
        {&lenses, "F0", "F0", false},
        {&lenses, "F1", "F1", true},
    };
    for (const CASE& c : cases) {
        VL_PATH path(c.path->c_str());
        EXPECT_EQ(picture->areThereAnyLenses(&path, c.first, c.last), c.answer ? TRUE : FALSE)
            << *c.path << " " << (c.first ? c.first : "-");
        EXPECT_NO_FAILURE();
    }
}

// The snapshot name is the open version's number minus one; the counts go
// to the snapshots in list order.
TEST_F(AnimImportTest, SnapshotNamesAndInterFrameCounts) {
    std::unique_ptr<PICTURE> picture = newPicture("target.vtl");
    const std::int32_t version = picture->viewStore()->viewLatestVersion();
    char name[16] = {};
    picture->makeSnapshotName(name);
    EXPECT_EQ(std::string(name), std::to_string(version - 1));
    picture->snapshot("A");
    picture->snapshot("B");
    ASSERT_NO_FAILURE();
    const std::int32_t values[] = {4, 6, 8};
    picture->setInterFrameCounts(values, 3);
    ASSERT_NO_FAILURE();
    std::int32_t a = 0, b = 0;
    picture->viewCkptValue("A", &a);
    picture->viewCkptValue("B", &b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(picture->viewFirstWindow(), nullptr);
    EXPECT_NO_FAILURE();
}

// The session imports into a large picture zoomed out and in fast mode:
// the current window showing it zooms to -(L / 128) and back, the picture
// is out of fast mode and not suspended afterwards, with a snapshot per
// frame and the last frame's pixels replayed at full resolution. A window
// already at that level imports as it is.
TEST_F(AnimImportTest, TheSessionImportsALargePictureZoomedOutInFastMode) {
    constexpr std::int32_t BW = 300, BH = 150;
    const std::vector<std::vector<BBOX>> frames = {{BBOX(10, 20, 200, 100)}, {BBOX(40, 120, 290, 140), BBOX(0, 0, 50, 149)}};
    auto makePicture = [&](const std::string& name, unsigned seed) {
        VL_PATH path((folder_ / name).c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        picture->setCurrentStoreInFile(TRUE);
        StorePtr source = storeOf(BW, BH, RGBA8, opaquePixels(std::size_t{BW} * BH, seed));
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        EXPECT_NO_FAILURE();
        return picture;
    };
    const std::string library = folder_ / "big.vtl";
    {
        std::unique_ptr<PICTURE> made = makePicture("big.vtl", 9);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            for (GRAPHIC* g : graphicsOf(layersOf(*made).front()))
                if (g->isLens()) made->removeLens(static_cast<LENS*>(g));
            for (const BBOX& box : frames[k]) ASSERT_NE(addPlacedInvertingLens(*made, box), nullptr);
            made->revertToCurrent(TRUE);
            made->snapshot(("F" + std::to_string(k)).c_str());
            made->revertToCurrent(TRUE);
            ASSERT_NO_FAILURE();
        }
        made->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    auto importThrough = [&](PICTURE& picture) {
        VL_PATH path(library.c_str());
        OP_LIST_PLACEMENT identity;
        session_->importAnimationLibrary(&picture, &path, &identity, 0, nullptr, 0, 0, nullptr, 0);
    };
    std::unique_ptr<PICTURE> plain = makePicture("plain.vtl", 4);
    const std::size_t records = recordNames(*plain).size() + frames.size();
    plain.reset();
    // The last frame over the picture's pixels, at full resolution.
    std::vector<std::uint8_t> expected = opaquePixels(std::size_t{BW} * BH, 4);
    for (const BBOX& box : frames.back())
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                for (std::size_t b = 1; b < 4; ++b) {
                    std::uint8_t& byte = expected[(std::size_t(y) * BW + std::size_t(x)) * 4 + b];
                    byte = std::uint8_t(255 - byte);
                }

    struct CASE {
        const char* what;
        std::int32_t level;
        bool fast;
    };
    int n = 0;
    for (const CASE& c : {CASE{"at level 0", 0, true}, CASE{"zoomed in", 2, true}, CASE{"at the import's level", -2, false}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PICTURE> picture = makePicture("zoomed" + std::to_string(n++) + ".vtl", 4);
        BRED window(picture.get());
        Q418_CANVAS canvas(c.level);
        window.setCanvas(&canvas);
        session_->setCurrentBred(&window);
        session_->broadcast_changes.clear();
        importThrough(*picture);
        ASSERT_NO_FAILURE();
        const auto notices = std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(),
                                        change_code("SUSc"));
        if (c.fast) EXPECT_GE(notices, 2) << "fast mode entered and left";
        else EXPECT_EQ(notices, 0);
        EXPECT_EQ(canvas.viewZoomLevel(), c.level);
        EXPECT_FALSE(picture->isFastMode());
        EXPECT_FALSE(picture->isUpdatesSuspended());
        EXPECT_EQ(recordNames(*picture).size(), records);
        if (c.fast) {
            EXPECT_TRUE(imagesMatch(
                GOLDEN_VIEW::of(pixelsOf(picture->viewCurrentStore(), RGBA8, BBOX(0, 0, BW - 1, BH - 1)).data(), BW, BH, 4, 0, true),
                GOLDEN_VIEW::of(expected.data(), BW, BH, 4, 0, true), 0, std::string("session_import_") + std::to_string(n)));
        }
        session_->setCurrentBred(nullptr);
        picture->close(FALSE);
    }
}

}  // namespace
