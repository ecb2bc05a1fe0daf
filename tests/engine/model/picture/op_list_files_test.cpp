// Operation-list files: the file's bytes, export and import between
// pictures, the placement and the records an import is handed, the chained
// whole-file writer.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/loaded_objects.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/file_io.h"
#include "picture_on_file_test.h"
#include "support/object_file_pages.h"
#include "support/replay_ops.h"
#include "support/session_service_fakes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

REGION* regionOver(const BBOX& box) {
    return REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test");
}

// The inverting test op stored under the clip op's class id and layout;
// while a ListedInvertOpClass lives, that id loads back as this op, so that
// an operation-list file holding its copies reads back.
constexpr Otype STORED_INVERT_ID = CLIP_OP_CLASS_ID;

class ListedInvertOp : public InvertTestOp {
public:
    ListedInvertOp()
        : InvertTestOp(ImplConstr::detached(STORED_INVERT_ID, PERS_CLASS_FACTORY::builtinBodySize(STORED_INVERT_ID),
                                            (PERS_CLASS_FACTORY::builtinLinkCount(STORED_INVERT_ID) + 1) * 4)) {}
    explicit ListedInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<ListedInvertOp>(mgr, out, is_new);
    }
};

class ListedInvertOpClass {
public:
    ListedInvertOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_INVERT_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new ListedInvertOp(ic); });
    }
    ~ListedInvertOpClass() { PERS_CLASS_FACTORY::registerClass(STORED_INVERT_ID, previous_); }
    ListedInvertOpClass(const ListedInvertOpClass&) = delete;
    ListedInvertOpClass& operator=(const ListedInvertOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// Records the text and source services an import calls; a lens whose
// region box is at least 20 wide counts as a text lens, its text "T<left>"
// and its angle its top.
class RecordingServices : public OP_LIST_SERVICES {
public:
    Boolean viewTextLens(LENS* lens, TEXT_RECORD* out) override {
        const BBOX box = lens->viewRegionBox();
        if (box.viewWidth() < 20) return FALSE;
        out->face_name = "Sans";
        out->text = "T" + std::to_string(box.left % 7);
        out->angle = box.top % 2;
        return TRUE;
    }
    void applyText(PICTURE*, LENS* copy, const std::uint8_t* record) override {
        applied.push_back({copy, TEXT_RECORD::read(record).text});
    }
    void replaceSources(PICTURE*, GRAPHIC* copy, SOURCE_INFO_LIST* sources) override {
        source_calls.push_back({copy, sources->viewCount()});
    }
    void replaceSettings(PICTURE*, OP_LAYER_LIST*, const OP_LIST_REPLACEMENTS& set, Boolean) override {
        settings.push_back(set);
    }
    std::vector<std::pair<LENS*, std::string>> applied;
    std::vector<std::pair<GRAPHIC*, std::size_t>> source_calls;
    std::vector<OP_LIST_REPLACEMENTS> settings;
};

class OpListFilesTest : public PictureOnFileTest {
protected:
    std::unique_ptr<PICTURE> newPicture(const std::string& name, unsigned seed = 5) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture, TRUE, seed);
        EXPECT_NO_FAILURE();
        return picture;
    }

    // An inverting lens over the box, added as an editing operation does.
    static LENS* addInvertingLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = nullptr;
        picture.addLens(regionOver(box), &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        ListedInvertOp invert;
        BRED_OP* added = nullptr;
        lens->addOp(&invert, nullptr, &added, &picture);
        EXPECT_NO_FAILURE();
        BBOX rendered, changed, replay;
        lens->viewRenderedBox(&picture, &rendered);
        picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), rendered, &changed, &replay, FALSE);
        picture.updateArea(&changed, &replay);
        picture.softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }

    // A lens without ops over the box.
    static LENS* addPlainLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = nullptr;
        picture.addLens(regionOver(box), &lens);
        picture.softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }

    static std::vector<LENS*> lensesOf(OP_LAYER* layer) {
        std::vector<LENS*> out;
        GRAPHIC_LIST* list = layer->viewGraphicList();
        list->pushCursor();
        GRAPHIC* g = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&g, &found); found; list->viewNext(&g, &found))
            if (g->isLens()) out.push_back(static_cast<LENS*>(g));
        list->popCursor();
        return out;
    }
    static std::vector<OP_LAYER*> layersOf(PICTURE& picture) {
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

    std::string exportOf(PICTURE& picture, const std::string& name, std::int32_t mode = 1) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        path.setCompressionMode(mode);
        picture.exportOpListFile(&path);
        EXPECT_NO_FAILURE();
        return text;
    }

    void importInto(PICTURE& picture, const std::string& file, OP_LIST_PLACEMENT* placement = nullptr,
                    TEXT_RECORD_LIST* texts = nullptr, SOURCE_INFO_LIST* sources = nullptr,
                    std::int32_t mode = 1) {
        VL_PATH path(file.c_str());
        path.setCompressionMode(mode);
        picture.importOpListFile(&path, placement, texts, sources);
    }

    // Registered after the session's start, which registers the classes.
    void SetUp() override {
        PictureOnFileTest::SetUp();
        invert_class_ = std::make_unique<ListedInvertOpClass>();
    }
    void TearDown() override {
        invert_class_.reset();
        PictureOnFileTest::TearDown();
    }
    std::unique_ptr<ListedInvertOpClass> invert_class_;
};

// The kind header at 162 is "OP_LIST_FILE", four NULs and version 1; the
// box is written at root body 40 and 56 and read back from 40.
TEST_F(OpListFilesTest, KindHeaderBytesAndTheBoxInTheRootBody) {
    const std::string text = folder_ / "made.opl";
    VL_PATH path(text.c_str());
    {
        OP_LIST_FILE file(&path);
        file.create();
        ASSERT_NO_FAILURE();
        BBOX first;
        file.viewBBox(&first);
        EXPECT_TRUE(first.isEmpty());
        const BBOX box(3, -4, 50, 61);
        file.setBBox(box);
        BBOX back;
        file.viewBBox(&back);
        EXPECT_EQ(back, box);
        PICTURE_ROOT* root = file.viewPictureRoot();
        ASSERT_NE(root, nullptr);
        BBOX at56, at40;
        root->viewDamageBBoxes(&at56, &at40);
        EXPECT_EQ(at56, box);
        EXPECT_EQ(at40, box);
        file.commit();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const Bytes bytes = fileBytes(text);
    ASSERT_GE(bytes.size(), 182u);
    const std::uint8_t expected[20] = {'O', 'P', '_', 'L', 'I', 'S', 'T', '_', 'F', 'I',
                                       'L', 'E', 0,   0,   0,   0,   1,   0,   0,   0};
    EXPECT_EQ(Bytes(bytes.begin() + 162, bytes.begin() + 182), Bytes(std::begin(expected), std::end(expected)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 142, 14), "PERSOBJECTFILE");
    // Opened again, the box is there.
    OP_LIST_FILE again(&path);
    again.openChecked(TRUE);
    ASSERT_NO_FAILURE();
    BBOX back;
    again.viewBBox(&back);
    EXPECT_EQ(back, BBOX(3, -4, 50, 61));
    again.close(TRUE);
}

TEST_F(OpListFilesTest, AddingBoxesSkipsEmptyOnesAndStartsFromTheFirstNonEmpty) {
    struct Case {
        BBOX a, b, expected;
    } cases[] = {
        {BBOX(), BBOX(1, 2, 3, 4), BBOX(1, 2, 3, 4)},
        {BBOX(1, 2, 3, 4), BBOX(), BBOX(1, 2, 3, 4)},
        {BBOX(1, 2, 3, 4), BBOX(0, 5, 9, 2), BBOX(0, 2, 9, 4)},
        {BBOX(0, 0, -5, 9), BBOX(7, 7, 8, 8), BBOX(7, 7, 8, 8)},
    };
    for (const Case& c : cases) {
        BBOX a = c.a;
        OP_LIST_FILE::addBox(a, c.b);
        EXPECT_EQ(a, c.expected);
    }
}

// Export in compression mode 2: the u32 length, then "LZ77V100"; imported
// into a blank copy of the picture with the identity placement (from either
// file), the pixels are the original's.
TEST_F(OpListFilesTest, ExportedLensesImportedIntoABlankCopyGiveTheOriginalsPixels) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_TRUE(original);
    for (const BBOX& box : {BBOX(2, 3, 40, 30), BBOX(10, 20, 65, 45), BBOX(0, 0, 9, 9)})
        ASSERT_NE(addInvertingLens(*original, box), nullptr);
    const std::vector<std::uint8_t> expected = pixels(*original);
    const std::string plain = exportOf(*original, "plain.opl");
    const std::string packed = exportOf(*original, "packed.opl", 2);
    const Bytes bytes = fileBytes(packed);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4, 8), "LZ77V100");
    EXPECT_EQ(getU32(bytes.data()), fileBytes(plain).size());

    for (const auto& [file, mode] : {std::pair{plain, 1}, std::pair{packed, 2}}) {
        std::unique_ptr<PICTURE> copy = newPicture("copy" + std::to_string(mode) + ".vtl");
        ASSERT_TRUE(copy);
        OP_LIST_PLACEMENT identity;
        FakeProgressService progress;
        session_->setProgressService(&progress);
        importInto(*copy, file, &identity, nullptr, nullptr, mode);
        session_->setProgressService(nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(progress.log.front(), "begin 1 Import Image") << "the import's progress is titled by the string table";
        EXPECT_EQ(copy->viewImportState(), 0);
        EXPECT_EQ(lensesOf(layersOf(*copy)[0]).size(), 3u);
        EXPECT_TRUE(same(pixels(*copy), expected, "import_mode_" + std::to_string(mode)));
    }
}

// Scale 2 and offset (10, 20): the lens arrives as the graphic placement
// gives it (scaled about the origin, then moved).
TEST_F(OpListFilesTest, PlacementScalesAndMovesAsTheGraphicTransformDoes) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    LENS* lens = addPlainLens(*original, BBOX(0, 0, 49, 99));
    ASSERT_NE(lens, nullptr);
    const std::string file = exportOf(*original, "lens.opl");

    GRAPHIC::TRANSFORM_RECORD t;
    t.dx = 10;
    t.dy = 20;
    t.x_factor = 2.0f;
    t.y_factor = 2.0f;
    GRAPHIC* reference = nullptr;
    Boolean is_new = FALSE;
    OP_RASTER_MGR* mgr = nullptr;
    original->viewOpRasterMgr(&mgr);
    lens->duplicate(mgr, &reference, &is_new);
    ASSERT_NO_FAILURE();
    reference->transformBy(mgr, t, FLOAT_POINT{0.0f, 0.0f});
    ASSERT_NO_FAILURE();
    const BBOX expected = reference->viewRegionBox();
    deleteLensWithRegion(static_cast<LENS*>(reference));

    std::unique_ptr<PICTURE> copy = newPicture("copy.vtl");
    OP_LIST_PLACEMENT placement;
    placement.x_scale = 2.0f;
    placement.y_scale = 2.0f;
    placement.x_offset = 10;
    placement.y_offset = 20;
    importInto(*copy, file, &placement);
    ASSERT_NO_FAILURE();
    const std::vector<LENS*> lenses = lensesOf(layersOf(*copy)[0]);
    ASSERT_EQ(lenses.size(), 1u);
    const BBOX got = lenses[0]->viewRegionBox();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.top, 20);
    EXPECT_NEAR(got.viewWidth(), 2 * 50, 2);
    EXPECT_NEAR(got.viewHeight(), 2 * 100, 2);
}

// With both scales exactly 1.0 nothing of the placement applies.
TEST_F(OpListFilesTest, UnitScalesLeaveGraphicsUnmovedWhateverTheOtherFields) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_NE(addPlainLens(*original, BBOX(5, 6, 30, 25)), nullptr);
    const std::string file = exportOf(*original, "lens.opl");
    struct Case {
        std::int32_t dx, dy, angle;
        std::uint8_t flip_h, flip_v;
    } cases[] = {{10, 20, 0, 0, 0}, {0, 0, 90, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {-7, 3, 45, 1, 1}};
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<PICTURE> copy = newPicture("copy" + std::to_string(n++) + ".vtl");
        OP_LIST_PLACEMENT placement;
        placement.x_offset = c.dx;
        placement.y_offset = c.dy;
        placement.angle = c.angle;
        placement.flip_horizontal = c.flip_h;
        placement.flip_vertical = c.flip_v;
        importInto(*copy, file, &placement);
        ASSERT_NO_FAILURE();
        const std::vector<LENS*> lenses = lensesOf(layersOf(*copy)[0]);
        ASSERT_EQ(lenses.size(), 1u);
        EXPECT_EQ(lenses[0]->viewRegionBox(), BBOX(5, 6, 30, 25)) << "case " << n;
    }
}

// The placement read from 48 raw bytes, field by field, and written back.
TEST_F(OpListFilesTest, PlacementFromFortyEightRawBytes) {
    std::uint8_t raw[48];
    for (int i = 0; i < 48; ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
    putU32(raw + 0, static_cast<std::uint32_t>(-12));
    putU32(raw + 4, 34);
    putU32(raw + 8, std::bit_cast<std::uint32_t>(1.5f));
    putU32(raw + 12, std::bit_cast<std::uint32_t>(0.25f));
    putU32(raw + 16, 370);
    raw[20] = 1;
    raw[21] = 0;
    putU32(raw + 24, 7);
    putU32(raw + 28, static_cast<std::uint32_t>(-8));
    putU16(raw + 32, static_cast<std::uint16_t>(-3));
    raw[34] = 2;
    putU16(raw + 36, 11);
    putU16(raw + 38, 12);
    putU16(raw + 40, 13);
    raw[42] = 1;
    raw[44] = 3;
    const OP_LIST_PLACEMENT p = OP_LIST_PLACEMENT::fromBytes(raw);
    EXPECT_EQ(p.x_offset, -12);
    EXPECT_EQ(p.y_offset, 34);
    EXPECT_EQ(p.x_scale, 1.5f);
    EXPECT_EQ(p.y_scale, 0.25f);
    EXPECT_EQ(p.angle, 370);
    EXPECT_EQ(p.flip_vertical, 1);
    EXPECT_EQ(p.flip_horizontal, 0);
    EXPECT_EQ(p.x_source_offset, 7);
    EXPECT_EQ(p.y_source_offset, -8);
    EXPECT_EQ(p.bevel_value, -3);
    EXPECT_EQ(p.replace_bevels, 2);
    EXPECT_EQ(p.column_value_1, 11);
    EXPECT_EQ(p.column_value_2, 12);
    EXPECT_EQ(p.column_value_3, 13);
    EXPECT_EQ(p.replace_columns, 1);
    EXPECT_EQ(p.text_mode, 3);
    EXPECT_TRUE(p.sameTextMode());
    EXPECT_FALSE(p.isUnscaled());
    std::uint8_t back[48];
    p.toBytes(back);
    for (int i : {22, 23, 35, 43, 45, 46, 47}) {
        EXPECT_EQ(back[i], 0) << i;
        back[i] = raw[i];
    }
    EXPECT_EQ(std::memcmp(back, raw, 48), 0);
}

// Exporting a picture with no graphics: one empty layer, an empty box, no
// thumbnail.
TEST_F(OpListFilesTest, AnEmptyExportHoldsOneEmptyLayerAnEmptyBoxAndNoThumbnail) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    const std::string file = exportOf(*original, "empty.opl");
    VL_PATH path(file.c_str());
    OP_LIST_FILE opened(&path);
    opened.openChecked(TRUE);
    ASSERT_NO_FAILURE();
    OP_LAYER_LIST* layers = nullptr;
    opened.viewCurrentLayers(&layers);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->viewCount(), 1);
    OP_LAYER* layer = nullptr;
    opened.viewCurrentOpLayer(&layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->viewGraphicList()->viewCount(), 0);
    BBOX box;
    opened.viewBBox(&box);
    EXPECT_TRUE(box.isEmpty());
    PIX_STORE* thumbnail = nullptr;
    opened.viewThumbNail(&thumbnail);
    EXPECT_EQ(thumbnail, nullptr);
    opened.close(TRUE);
}

// The edge cases of an import, each against a picture made for it.
TEST_F(OpListFilesTest, ImportEdgeCases) {
    // Two layers in the file, each with a lens; a group with a member and an
    // empty group; a lens whose flags word has bit 2 set.
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    LENS* grouped = addInvertingLens(*original, BBOX(1, 1, 20, 20));
    LENS* hidden = addInvertingLens(*original, BBOX(30, 30, 40, 40));
    ASSERT_TRUE(grouped && hidden);
    hidden->setBodyInt32(INT_OBJECT::FLAGS_OFFSET, hidden->viewBodyInt32(INT_OBJECT::FLAGS_OFFSET) | 4);
    GROUP* group = GROUP::create();
    GROUP* empty = GROUP::create();
    ASSERT_TRUE(group && empty);
    original->appendGroup(group);
    original->appendGroup(empty);
    group->addMember(grouped);
    OP_LAYER* second = nullptr;
    const BBOX whole_box = whole();
    original->addOpLayer(&second, RGBA8, nullptr, &whole_box);
    ASSERT_NO_FAILURE();
    ASSERT_NE(second, nullptr);
    original->setCurrentOpLayer(second, FALSE);
    ASSERT_NE(addInvertingLens(*original, BBOX(5, 40, 60, 12)), nullptr);
    original->softCommit();
    ASSERT_NO_FAILURE();
    const std::string file = exportOf(*original, "two_layers.opl");

    // More layers in the file than in the picture: one is added; the
    // hidden lens stays out; only the group with members comes over, and
    // the grouped lens joins its counterpart.
    std::unique_ptr<PICTURE> one = newPicture("one.vtl");
    ASSERT_EQ(layersOf(*one).size(), 1u);
    const std::int32_t groups_before = one->viewGroupList()->viewCount();
    OP_LIST_PLACEMENT identity;
    importInto(*one, file, &identity);
    ASSERT_NO_FAILURE();
    const std::vector<OP_LAYER*> layers = layersOf(*one);
    ASSERT_EQ(layers.size(), 2u);
    const std::vector<LENS*> first = lensesOf(layers[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->viewRegionBox(), BBOX(1, 1, 20, 20));
    EXPECT_EQ(lensesOf(layers[1]).size(), 1u);
    EXPECT_EQ(one->viewGroupList()->viewCount(), groups_before + 1);
    GRAPHIC* joined = first[0]->viewGroup();
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->isGroup());
    EXPECT_EQ(static_cast<GROUP*>(joined)->viewMemberList()->viewCount(), 1);

    // A picture with more layers than the file: only the first are filled.
    std::unique_ptr<PICTURE> three = newPicture("three.vtl");
    for (int i = 0; i < 2; ++i) {
        OP_LAYER* added = nullptr;
        three->addOpLayer(&added, RGBA8, nullptr, &whole_box);
        ASSERT_NO_FAILURE();
    }
    importInto(*three, file, &identity);
    ASSERT_NO_FAILURE();
    const std::vector<OP_LAYER*> three_layers = layersOf(*three);
    ASSERT_EQ(three_layers.size(), 3u);
    EXPECT_EQ(lensesOf(three_layers[0]).size(), 1u);
    EXPECT_EQ(lensesOf(three_layers[1]).size(), 1u);
    EXPECT_EQ(lensesOf(three_layers[2]).size(), 0u);
    EXPECT_EQ(three->viewCurrentOpLayer(), three_layers[1]);

    // With a result box: the box of the last layer only, as floats (left,
    // top, right, bottom); the picture's updates are released at the end.
    std::unique_ptr<PICTURE> boxed = newPicture("boxed.vtl");
    VL_PATH path(file.c_str());
    OP_LIST_FILE opened(&path);
    FLOAT_BBOX box;
    boxed->importOpListFile(&opened, &identity, nullptr, nullptr, TRUE, &box);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(boxed->isUpdatesSuspended());
    EXPECT_EQ(box.left, 40.0f);
    EXPECT_EQ(box.top, 5.0f);
    EXPECT_EQ(box.right, 60.0f);
    EXPECT_EQ(box.bottom, 12.0f);
}

// Several groups whose members interleave in the layer (lens i in group
// i % 3, an empty group between them): each copy joins the counterpart of
// its own group, the counterparts come in the file's order, and each holds
// the copies of its group's members in layer order.
TEST_F(OpListFilesTest, GroupedLensesJoinTheCounterpartsOfTheirOwnGroups) {
    constexpr int GROUPED_LENSES = 9;
    constexpr int GROUPS = 3;
    std::unique_ptr<PICTURE> original = newPicture("grouped.vtl");
    std::vector<GROUP*> groups;
    for (int g = 0; g < GROUPS; ++g) {
        GROUP* group = GROUP::create();
        ASSERT_NE(group, nullptr);
        original->appendGroup(group);
        groups.push_back(group);
        if (g == 1) {
            GROUP* empty = GROUP::create();
            ASSERT_NE(empty, nullptr);
            original->appendGroup(empty);
        }
    }
    for (int i = 0; i < GROUPED_LENSES; ++i) {
        LENS* lens = addInvertingLens(*original, BBOX(2, 2 + 6 * i, 6 + 6 * i, 30));
        ASSERT_NE(lens, nullptr);
        groups[static_cast<std::size_t>(i % GROUPS)]->addMember(lens);
    }
    original->softCommit();
    ASSERT_NO_FAILURE();
    const std::string file = exportOf(*original, "grouped.opl");

    std::unique_ptr<PICTURE> into = newPicture("grouped_into.vtl");
    const std::int32_t before = into->viewGroupList()->viewCount();
    OP_LIST_PLACEMENT identity;
    importInto(*into, file, &identity);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(into->viewGroupList()->viewCount(), before + GROUPS);
    std::vector<GROUP*> counterparts;
    {
        GROUP_LIST* list = into->viewGroupList();
        list->pushCursor();
        GROUP* group = nullptr;
        Boolean found = FALSE;
        std::int32_t at = 0;
        for (list->viewFirst(&group, &found); found; list->viewNext(&group, &found), ++at)
            if (at >= before) counterparts.push_back(group);
        list->popCursor();
    }
    ASSERT_EQ(counterparts.size(), static_cast<std::size_t>(GROUPS));
    const std::vector<LENS*> copies = lensesOf(layersOf(*into)[0]);
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(GROUPED_LENSES));
    std::vector<std::vector<GRAPHIC*>> expected(GROUPS);
    for (int i = 0; i < GROUPED_LENSES; ++i) {
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]->viewRegionBox(), BBOX(2, 2 + 6 * i, 6 + 6 * i, 30));
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]->viewGroup(), counterparts[static_cast<std::size_t>(i % GROUPS)])
            << "lens " << i;
        expected[static_cast<std::size_t>(i % GROUPS)].push_back(copies[static_cast<std::size_t>(i)]);
    }
    for (int g = 0; g < GROUPS; ++g) {
        std::vector<GRAPHIC*> members;
        GRAPHIC_LIST* list = counterparts[static_cast<std::size_t>(g)]->viewMemberList();
        list->pushCursor();
        GRAPHIC* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) members.push_back(member);
        list->popCursor();
        EXPECT_EQ(members, expected[static_cast<std::size_t>(g)]) << "group " << g;
    }
}

// Text records: one per text lens met (replace byte 0 keeps the text but
// uses the record up); in same-text mode record 0 goes to every lens whose
// text and settings equal the first one's.
TEST_F(OpListFilesTest, TextRecordsPerLensAndInSameTextMode) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    // Text lenses (at least 20 wide): texts T0, T0, T0 (left 0, 7, 14),
    // angles 0, 0, 1 (top 0, 2, 1); a narrow lens that is no text lens.
    for (const BBOX& box : {BBOX(0, 0, 25, 5), BBOX(10, 1, 5, 18), BBOX(2, 7, 30, 8), BBOX(1, 14, 40, 9)})
        ASSERT_NE(addPlainLens(*original, box), nullptr);
    const std::string file = exportOf(*original, "texts.opl");
    TEXT_RECORD_LIST texts;
    for (int i = 0; i < 3; ++i) {
        TEXT_RECORD record;
        record.text = "X" + std::to_string(i);
        record.replace = i == 1 ? 0 : 1;
        texts.addAtEnd(record);
    }
    struct Case {
        std::uint8_t text_mode;
        std::vector<std::pair<int, std::string>> applied;  // lens position, text
    } cases[] = {
        {0, {{0, "X0"}, {3, "X2"}}},
        {1, {{0, "X0"}, {2, "X0"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<PICTURE> copy = newPicture("copy" + std::to_string(n++) + ".vtl");
        RecordingServices services;
        copy->setOpListServices(&services);
        OP_LIST_PLACEMENT placement;
        placement.text_mode = c.text_mode;
        importInto(*copy, file, &placement, &texts);
        ASSERT_NO_FAILURE();
        const std::vector<LENS*> lenses = lensesOf(layersOf(*copy)[0]);
        ASSERT_EQ(lenses.size(), 4u);
        std::vector<std::pair<int, std::string>> applied;
        for (const auto& [lens, text] : services.applied)
            applied.emplace_back(static_cast<int>(std::find(lenses.begin(), lenses.end(), lens) - lenses.begin()), text);
        EXPECT_EQ(applied, c.applied) << "text mode " << int(c.text_mode);
    }
}

// Raw record areas are checked before anything is imported: a bad one
// leaves -27131 and the picture as it was; a good one reaches the services.
TEST_F(OpListFilesTest, RawRecordAreasAreCheckedBeforeAnythingIsImported) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_NE(addPlainLens(*original, BBOX(0, 0, 25, 5)), nullptr);
    const std::string file = exportOf(*original, "raw.opl");
    TEXT_RECORD a, b;
    a.text = "first";
    a.replace = 1;
    b.text = "second";
    b.replace = 1;
    const Bytes good_a = a.packed(), good_b = b.packed();
    Bytes good = good_a;
    good.insert(good.end(), good_b.begin(), good_b.end());
    Bytes sources(2 * SOURCE_INFO_LIST::RECORD_SIZE, 0);

    struct Case {
        const char* name;
        std::function<void(Bytes&, Bytes&)> spoil;
        std::uint32_t text_count;
        bool ok;
    } cases[] = {
        {"good", [](Bytes&, Bytes&) {}, 2, true},
        {"last length past the area", [&](Bytes& t, Bytes&) { putU32(t.data() + good_a.size() + 96, 7); }, 2, false},
        {"negative length", [](Bytes& t, Bytes&) { putU32(t.data() + 96, 0xFFFFFFF0u); }, 2, false},
        {"count beyond the area", [](Bytes&, Bytes&) {}, 3, false},
        {"count no area could hold", [](Bytes&, Bytes&) {}, 0x80000002u, false},
        {"face name without its NUL", [](Bytes& t, Bytes&) { std::memset(t.data() + 4, 'F', 64); }, 2, false},
        {"text without its NUL", [](Bytes& t, Bytes&) { t[100 + 5] = 'x'; }, 2, false},
        {"short source area", [](Bytes&, Bytes& s) { s.pop_back(); }, 2, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<PICTURE> copy = newPicture("copy" + std::to_string(n++) + ".vtl");
        RecordingServices services;
        copy->setOpListServices(&services);
        Bytes t = good, s = sources;
        c.spoil(t, s);
        VL_PATH path(file.c_str());
        OP_LIST_FILE opened(&path);
        OP_LIST_PLACEMENT identity;
        copy->importOpListFile(&opened, &identity, c.text_count, t.data(), t.size(), 2, s.data(), s.size(), FALSE,
                               nullptr);
        if (c.ok) {
            ASSERT_NO_FAILURE() << c.name;
            EXPECT_EQ(lensesOf(layersOf(*copy)[0]).size(), 1u);
            ASSERT_EQ(services.applied.size(), 1u);
            EXPECT_EQ(services.applied[0].second, "first");
            ASSERT_EQ(services.source_calls.size(), 1u);
            EXPECT_EQ(services.source_calls[0].second, 2u);
            // The sources carry the inverse of the identity placement.
            EXPECT_EQ(std::bit_cast<float>(getU32(s.data())), 1.0f);
        } else {
            EXPECT_EQ(statusCode(), OP_LIST_RECORDS_BAD) << c.name;
            clearError();
            EXPECT_EQ(lensesOf(layersOf(*copy)[0]).size(), 0u) << c.name;
            EXPECT_TRUE(services.applied.empty()) << c.name;
        }
    }
}

// An export over an operation-list file that another editor holds (its
// container in use) is refused, as the store refuses any store file there
// (301), and leaves that file as it was.
TEST_F(OpListFilesTest, ExportOverAHeldFileIsRefusedAndLeavesItInPlace) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_NE(addPlainLens(*original, BBOX(0, 0, 25, 5)), nullptr);
    const std::string file = exportOf(*original, "held.opl");
    const Bytes before = fileBytes(file);
    VL_PATH path(file.c_str());
    OS_FILE holder(&path);
    Boolean in_use = FALSE;
    ASSERT_TRUE(holder.lockForEditing(FALSE, &in_use));
    ASSERT_NO_FAILURE();
    original->exportOpListFile(&path);
    EXPECT_EQ(statusCode(), 301);
    clearError();
    holder.unlockForEditing();
    EXPECT_EQ(fileBytes(file), before);
}

TEST_F(OpListFilesTest, DamagedFilesAreRefusedWithACode) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_NE(addInvertingLens(*original, BBOX(0, 0, 25, 5)), nullptr);
    const std::string file = exportOf(*original, "good.opl");
    const Bytes good = fileBytes(file);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        std::size_t cut;
    } cases[] = {
        {"kind name", 162, 'X', 0},
        {"cut short", 0, 0, 600},
        {"empty", 0, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.cut) bytes.resize(c.cut - 1);
        else bytes[c.at] = c.value;
        const std::string damaged = folder_ / ("damaged" + std::to_string(n++) + ".opl");
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        std::unique_ptr<PICTURE> copy = newPicture("copy" + std::to_string(n) + ".vtl");
        importInto(*copy, damaged);
        EXPECT_TRUE(statusFailed()) << c.name;
        if (c.at == 162) {
            EXPECT_EQ(statusCode(), OP_LIST_FILE_DAMAGED);
        }
        clearError();
        EXPECT_EQ(copy->viewImportState(), 0);
        EXPECT_EQ(lensesOf(layersOf(*copy)[0]).size(), 0u) << c.name;
    }
}

// The whole-file writer: parts one after the other, each with its chain
// record in bytes 54 to 65 (kind, last, offset in the whole file, length, 0
// on the last part), each copied from its place in the picture's file.
TEST_F(OpListFilesTest, WriteToPathChainsTheStoresAsParts) {
    struct Chain {
        std::uint16_t kind, last;
        std::uint32_t offset, length;
        bool operator==(const Chain&) const = default;
    };
    auto chainAt = [](const Bytes& bytes, std::size_t at) {
        return Chain{getU16(&bytes[at + 54]), getU16(&bytes[at + 56]), getU32(&bytes[at + 58]),
                     getU32(&bytes[at + 62])};
    };
    for (const Boolean in_file : {TRUE, FALSE}) {
        const std::string name = in_file ? "in_file" : "scratch";
        std::unique_ptr<PICTURE> picture;
        {
            const std::string text = folder_ / (name + ".vtl");
            VL_PATH path(text.c_str());
            picture = std::make_unique<PICTURE>(&path, 0.0);
            createFromRandom(*picture, in_file, 9);
            ASSERT_NO_FAILURE();
        }
        ASSERT_NE(addInvertingLens(*picture, BBOX(2, 2, 30, 30)), nullptr);
        picture->commit();
        ASSERT_NO_FAILURE();
        const Bytes source = fileBytes(picture->viewStore()->viewPath()->viewString());
        // The current store as a part of its own: from the file's sub-file
        // 2, or from the scratch store's file.
        const std::string parts = folder_ / (name + "_parts.vtl");
        VL_PATH parts_path(parts.c_str());
        picture->writeToPath(&parts_path, TRUE, FALSE);
        ASSERT_NO_FAILURE();
        const Bytes written = fileBytes(parts);
        const Chain first = chainAt(written, 0);
        EXPECT_EQ(first.kind, 1);
        EXPECT_EQ(first.last, 0);
        EXPECT_EQ(first.offset, 0u);
        const Chain second = chainAt(written, first.length);
        EXPECT_EQ(second, (Chain{2, 0, first.length, second.length}));
        const Chain third = chainAt(written, std::size_t{first.length} + second.length);
        EXPECT_EQ(third, (Chain{3, 1, first.length + second.length, 0}));
        EXPECT_GT(second.length, 0u);
        // The object store is the source's last part, byte for byte past its
        // chain record.
        const std::size_t objects = std::size_t{first.length} + second.length;
        const std::size_t source_objects = source.size() - (written.size() - objects);
        EXPECT_TRUE(std::equal(written.begin() + objects + 66, written.end(), source.begin() + source_objects + 66));

        // Without the current store: parts 1 and 3.
        const std::string two = folder_ / (name + "_two.vtl");
        VL_PATH two_path(two.c_str());
        picture->writeToPath(&two_path, FALSE, FALSE);
        ASSERT_NO_FAILURE();
        const Bytes two_bytes = fileBytes(two);
        const Chain full = chainAt(two_bytes, 0);
        EXPECT_EQ(full, (Chain{1, 0, 0, full.length}));
        EXPECT_EQ(chainAt(two_bytes, full.length), (Chain{3, 1, full.length, 0}));

        // As one part: the object store alone, (3, 1, 0, 0).
        const std::string one = folder_ / (name + "_one.vtl");
        VL_PATH one_path(one.c_str());
        picture->writeToPath(&one_path, FALSE, TRUE);
        ASSERT_NO_FAILURE();
        const Bytes one_bytes = fileBytes(one);
        EXPECT_EQ(chainAt(one_bytes, 0), (Chain{3, 1, 0, 0}));
        EXPECT_EQ(one_bytes.size(), written.size() - objects);

        // A write that fails (a full volume) leaves the target as it was
        // and no file of its own behind.
        platform::setFailingWrite(1);
        picture->writeToPath(&two_path, TRUE, FALSE);
        platform::setFailingWrite(0);
        EXPECT_TRUE(statusFailed());
        clearError();
        EXPECT_EQ(fileBytes(two), two_bytes);
        EXPECT_FALSE(std::filesystem::exists(PICTURE::makingPath(&two_path).viewString()));
    }
}

// Imports undone one by one give back the picture file's pages byte for
// byte as they stood before each import.
TEST_F(OpListFilesTest, EachImportIsOneUndoStep) {
    newSession("10");
    invert_class_ = std::make_unique<ListedInvertOpClass>();
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    for (const BBOX& box : {BBOX(2, 3, 40, 30), BBOX(10, 20, 65, 45)})
        ASSERT_NE(addInvertingLens(*original, box), nullptr);
    const std::string file = exportOf(*original, "undo.opl");
    std::unique_ptr<PICTURE> copy = newPicture("copy.vtl");
    std::vector<PageBytes> before;
    std::vector<std::vector<std::uint8_t>> pixels_before;
    for (int i = 0; i < 4; ++i) {
        copy->softCommit();
        ASSERT_NO_FAILURE();
        before.push_back(objectFilePages(*copy));
        pixels_before.push_back(pixels(*copy));
        OP_LIST_PLACEMENT placement;
        importInto(*copy, file, &placement);
        ASSERT_NO_FAILURE() << "import " << i;
    }
    for (int i = 3; i >= 0; --i) {
        Boolean done = FALSE;
        copy->undo(&done);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(done) << "undo " << i;
        const PageBytes after = objectFilePages(*copy);
        EXPECT_TRUE(after == before[static_cast<std::size_t>(i)])
            << "undo " << i << ":" << pageDifferences(before[static_cast<std::size_t>(i)], after);
        EXPECT_EQ(lensesOf(layersOf(*copy)[0]).size(), 2u * static_cast<std::size_t>(i));
    }
}

// Reading a file changes none of its objects: the lenses, their regions
// and their ops come in off the changed chain, so that a write pass over
// them has nothing to look at.
TEST_F(OpListFilesTest, ObjectsReadFromAFileAreNotMarkedChanged) {
    std::unique_ptr<PICTURE> original = newPicture("original.vtl");
    ASSERT_TRUE(original);
    for (const BBOX& box : {BBOX(2, 3, 40, 30), BBOX(10, 20, 65, 45)})
        ASSERT_NE(addInvertingLens(*original, box), nullptr);
    const std::string file = exportOf(*original, "read.opl");
    VL_PATH path(file.c_str());
    OP_LIST_FILE opened(&path);
    opened.openChecked(TRUE);
    ASSERT_NO_FAILURE();
    OP_LAYER_LIST* layers = nullptr;
    opened.viewCurrentLayers(&layers);
    ASSERT_NE(layers, nullptr);
    std::size_t ops = 0, lenses = 0;
    for (OP_LAYER* layer : listEntries<OP_LAYER>(layers)) {
        for (LENS* lens : lensesOf(layer)) {
            ++lenses;
            for (BRED_OP* op : lens->viewOps()) ops += op ? 1 : 0;
        }
    }
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lenses, 2u);
    EXPECT_EQ(ops, 2u);
    EXPECT_GT(opened.viewLoadedObjects()->viewCount(), 6);
    EXPECT_EQ(opened.viewLoadedObjects()->viewChangedCount(), 0);
    opened.close(TRUE);
}

}  // namespace
