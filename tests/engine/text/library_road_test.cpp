// The main road of a library's replaceable items: an animation library of
// three frames (two text lenses that invert what their texts cover, a
// lens-transform lens) saved here, its items collected and the file left as
// it was, the records edited and applied through a picture's import of the
// library in both modes, every frame showing the new texts and the moved
// source area straight after the import, pixel for pixel as the import of
// a library edited by hand; the picture saved, reopened and showing the
// same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/text/search_op.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "engine/text/search_src_op.h"
#include "library_fixture.h"

namespace {

using S = SOURCE_INFO_LIST;

// What a frame shows: the texts of its text lenses and the source box of
// its lens-transform op.
struct FRAME_VIEW {
    std::vector<std::string> texts;
    std::vector<float> source_box;
    bool operator==(const FRAME_VIEW&) const = default;
};

FRAME_VIEW viewOf(PICTURE& picture) {
    FRAME_VIEW v;
    for (OP_LAYER* layer : picture.viewCurrentOpLayers())
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            if (lens->viewRegion()->isText()) {
                char* text = nullptr;
                lens->viewRegion()->viewText(&text);
                v.texts.emplace_back(text ? text : "");
            }
            for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList()))
                if (auto* t = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op)) {
                    GEOM_COMP* shape = nullptr;
                    t->viewSrcShape(&shape, TRUE);
                    FLOAT_BBOX b;
                    if (shape) shape->viewBBox(b);
                    v.source_box = {b.top, b.left, b.right, b.bottom};
                }
        }
    return v;
}

std::vector<std::string> frameNames(PICTURE& picture) {
    std::vector<std::string> names;
    PERS_OBJECT* list = nullptr;
    picture.viewSnapshotList(&list);
    for (SNAPSHOT* record : listEntries<SNAPSHOT>(dynamic_cast<PERS_LINKED_LIST*>(list)))
        names.emplace_back(record->viewName());
    if (!names.empty()) names.pop_back();
    return names;
}

// What a picture shows of a version: the pixels of the store the view reads
// (at an older version the snapshot store its shift rendered, at the newest
// the work store).
std::vector<std::uint8_t> shownPixels(PICTURE& picture) {
    PIX_STORE* store = nullptr;
    picture.viewWorkPixStore(&store);
    EXPECT_NE(store, nullptr);
    return store ? pixelsOf(store, RGBA8, BBOX(0, 0, 69, 49)) : std::vector<std::uint8_t>{};
}

// The view of every frame, then of the working version, and into *images
// the pixels each shows.
std::vector<FRAME_VIEW> framesOf(PICTURE& picture, std::vector<std::vector<std::uint8_t>>* images = nullptr) {
    std::vector<FRAME_VIEW> out;
    for (const std::string& name : frameNames(picture)) {
        picture.shiftToSnapshot(name.c_str(), FALSE);
        EXPECT_FALSE(statusFailed()) << name << " " << statusMessage();
        out.push_back(viewOf(picture));
        if (images) images->push_back(shownPixels(picture));
    }
    picture.shiftToSnapshot(SM_OPEN_VERSION, FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    out.push_back(viewOf(picture));
    if (images) images->push_back(shownPixels(picture));
    return out;
}

// The frames of the picture file at path, opened afresh.
std::vector<FRAME_VIEW> reopenedFrames(const std::string& path, std::vector<std::vector<std::uint8_t>>* images) {
    VL_PATH p(path.c_str());
    PICTURE again(&p, 0.0);
    again.open(FALSE, FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    std::vector<FRAME_VIEW> frames = framesOf(again, images);
    again.close(FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    return frames;
}

class LibraryRoadTest : public LibraryFixture {
public:
    void TearDown() override {
        // The slot lets its picture go before the store it shows.
        SRC_PICTURE::clearAllSlots();
        source_store_.reset();
        LibraryFixture::TearDown();
    }
    // Source slot 1 shows a picture of other random pixels, so that where
    // the source area lies shows in the lens.
    void putSourcePicture() {
        source_store_ = storeOf(W, H, RGBA8, opaquePixels(std::size_t{W} * H, 11));
        auto* source = new PICTURE(W, H);
        source->setDisplayStore(source_store_.get());
        source->open(FALSE, FALSE);
        SRC_PICTURE::setSlot(0, "source.vtl", 0.0, 0.0, 0, 0, 1.0);
        SRC_PICTURE::setSlotPicture(1, source);
        ASSERT_NO_FAILURE();
    }
    // Two sets of pictures equal pixel for pixel (the differences of each
    // pair written under name).
    static void expectSamePictures(const std::vector<std::vector<std::uint8_t>>& got,
                                   const std::vector<std::vector<std::uint8_t>>& expected, const std::string& name) {
        ASSERT_EQ(got.size(), expected.size()) << name;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_TRUE(same(got[k], expected[k], name + "_" + std::to_string(k))) << name << " " << k;
    }
    // A text lens that inverts what its text covers (so that its text shows
    // in the pixels).
    void addInvertingText(const char* text, std::int32_t x, std::int32_t y) {
        LENS* lens = addText(text, x, y);
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, TRUE);
        NEGATIVE_OP negative;
        bred_->perform(&negative);
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(listEntries<BRED_OP>(lens->viewOpList()).size(), 1u) << text;
    }
    // The library of the road, closed: frame A a text lens; B adds a
    // second; C adds a lens over source 1 with its source area moved by
    // (dx, dy), in an op layer of its own above the texts when asked.
    void threeFrames(const char* first, const char* second, float dx, float dy, bool layer_above = false) {
        addInvertingText(first, 4, 14);
        snapshot("A");
        addInvertingText(second, 4, 30);
        snapshot("B");
        if (layer_above) {
            OP_LAYER* above = nullptr;
            BBOX whole_box(0, 0, W - 1, H - 1);
            picture_->addOpLayer(&above, RGBA8, nullptr, &whole_box);
            ASSERT_NE(above, nullptr);
            picture_->setCurrentOpLayer(above, FALSE);
            ASSERT_NO_FAILURE();
        }
        LENS* lens = addTransformLens(BBOX(10, 40, 60, 30), 1);
        ASSERT_NE(lens, nullptr);
        if (dx != 0.0f || dy != 0.0f) {
            auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens));
            ASSERT_NE(op, nullptr);
            GEOM_COMP* shape = nullptr;
            op->viewSrcShape(&shape, FALSE);
            ASSERT_NE(shape, nullptr);
            shape->resetTransformMatrix();
            shape->moveBy(FLOAT_POINT(dx, dy));
            op->sourceTransform(shape->viewTransformMatrix());
            lens->invalidateBoxes();
            picture_->softCommit();
            ASSERT_NO_FAILURE();
        }
        snapshot("C");
        closePicture();
    }
    // The edit of the road: every text record replaced ("Hello" by
    // "Bonjour", "World" by "Monde"), laid out at its size, not fitted.
    static void editTexts(const REPLACE_INFO& info, TEXT_RECORD_LIST* edits) {
        for (std::int32_t i = 0; i < info.texts->viewCount(); ++i) {
            TEXT_RECORD record = TEXT_RECORD::read(info.texts->viewRecordAt(i));
            record.text = record.text == "Hello" ? "Bonjour" : "Monde";
            record.replace = 1;
            record.fit = 0;
            edits->addAtEnd(record);
        }
    }
    StorePtr source_store_;
};

// The whole road. Both modes of the import are taken: per frame (the
// records applied as each frame is copied; the updates stay suspended
// until the caller resumes them) and deferred (applied in a pass over the
// new snapshots). Straight after the import every frame, and the working
// version, shows exactly what the same import of a library edited by hand
// shows; saved and reopened, both show it again.
TEST_F(LibraryRoadTest, CollectEditAndApplyThroughTheImport) {
    putSourcePicture();
    threeFrames("Hello", "World", 0.0f, 0.0f);
    const std::string library = path_;
    const std::string before = readFileBytes(library);

    // 1. Collected: texts frame by frame, one source record, a grouped lens
    // info of frame 3; the file only read.
    REPLACE_INFO info;
    info.flags = REPLACE_INFO::TEXTS | REPLACE_INFO::SOURCES | REPLACE_INFO::LENS_INFOS;
    VL_PATH path(library.c_str());
    SEARCH_OP search;
    search.getInfoFromAnimationFile(&path, nullptr, nullptr, &info, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(library), before);
    ASSERT_NE(info.texts, nullptr);
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < info.texts->viewCount(); ++i)
        texts.push_back(TEXT_RECORD::read(info.texts->viewRecordAt(i)).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Hello", "Hello", "World", "Hello", "World"}));
    ASSERT_NE(info.sources, nullptr);
    ASSERT_EQ(info.sources->viewCount(), 1u);
    float old_box[4];
    S::viewBox(info.sources->viewAt(0), S::FOUND_BOX_OFFSET, old_box);
    EXPECT_EQ(std::vector<float>(old_box, old_box + 4), (std::vector<float>{10, 40, 60, 30}));
    EXPECT_EQ(S::viewInt32(info.sources->viewAt(0), S::FIRST_FRAME_OFFSET), 2);
    ASSERT_NE(info.lens_infos, nullptr);
    ASSERT_EQ(info.lens_infos->viewCount(), 1);
    EXPECT_EQ(info.lens_infos->viewAt(0).frame, 3);
    EXPECT_EQ(info.lens_infos->viewAt(0).group, 1);

    // 2. Edited: every text record replaced (laid out at its size, not
    // fitted), the source area moved by (+5, +3).
    TEXT_RECORD_LIST edits;
    editTexts(info, &edits);
    const float moved[4] = {old_box[0] + 3, old_box[1] + 5, old_box[2] + 5, old_box[3] + 3};
    S::setBox(info.sources->viewAt(0), S::WANTED_BOX_OFFSET, moved);

    // 3. The same edits made by hand: a twin library built with the new
    // texts and the moved source area, imported without records; what it
    // shows straight after the import and once reopened.
    openPicture("twin_library.vtl");
    threeFrames("Bonjour", "Monde", 5.0f, 3.0f);
    VL_PATH twin_path(path_.c_str());
    openPicture("twin.vtl");
    OP_LIST_PLACEMENT plain;
    picture_->importAnimationFile(&twin_path, &plain, nullptr, nullptr, nullptr, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    std::vector<std::vector<std::uint8_t>> by_hand;
    const std::vector<FRAME_VIEW> frames = framesOf(*picture_, &by_hand);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3], frames[2]) << "the working version is the last frame";
    const std::vector<float> want_box(moved, moved + 4);
    EXPECT_EQ(frames[0].texts, (std::vector<std::string>{"Bonjour"}));
    EXPECT_EQ(frames[1].texts, (std::vector<std::string>{"Bonjour", "Monde"}));
    EXPECT_EQ(frames[2].texts, (std::vector<std::string>{"Bonjour", "Monde"}));
    ASSERT_EQ(frames[2].source_box.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(frames[2].source_box[k], want_box[k], 0.01f) << k;
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    closePicture();
    std::vector<std::vector<std::uint8_t>> by_hand_reopened;
    EXPECT_EQ(reopenedFrames(path_, &by_hand_reopened), frames);
    expectSamePictures(by_hand_reopened, by_hand, "twin_reopened");

    // The frames differ from one another, and the edits show in pixels:
    // the original library imported as it is shows other pixels.
    ASSERT_EQ(by_hand.size(), 4u);
    EXPECT_FALSE(by_hand[0] == by_hand[1]);
    EXPECT_FALSE(by_hand[1] == by_hand[2]);
    openPicture("unedited.vtl");
    picture_->importAnimationFile(&path, &plain, nullptr, nullptr, nullptr, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    std::vector<std::vector<std::uint8_t>> unedited;
    framesOf(*picture_, &unedited);
    ASSERT_EQ(unedited.size(), 4u);
    for (std::size_t k = 0; k < unedited.size(); ++k) EXPECT_FALSE(unedited[k] == by_hand[k]) << k;
    // Within the lens, clear of the texts, only the source area differs.
    const auto lensPart = [](const std::vector<std::uint8_t>& image) {
        std::vector<std::uint8_t> part;
        for (int y = 17; y <= 28; ++y)
            part.insert(part.end(), image.begin() + (y * W + 48) * 4, image.begin() + (y * W + 60) * 4);
        return part;
    };
    EXPECT_FALSE(lensPart(unedited[2]) == lensPart(by_hand[2]));
    EXPECT_FALSE(lensPart(unedited[2]) == lensPart(unedited[1])) << "the lens shows its source";
    closePicture();

    // 4. Applied through a picture's import of the library, in both modes.
    for (const Boolean deferred : {FALSE, TRUE}) {
        const std::string mode = deferred ? "deferred" : "per_frame";
        SCOPED_TRACE(mode);
        openPicture(("road_" + mode + ".vtl").c_str());
        OP_LIST_PLACEMENT placement;
        picture_->importAnimationFile(&path, &placement, nullptr, nullptr, &edits, info.sources, deferred);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(library), before) << "the import only reads the library";
        // Per frame, the updates stay suspended for the caller, who resumes
        // them (a suspended picture draws no lens-transform op).
        EXPECT_EQ(picture_->isUpdatesSuspended(), !deferred);
        if (!deferred) {
            picture_->resumeUpdate(FALSE);
            ASSERT_NO_FAILURE();
        }
        std::vector<std::vector<std::uint8_t>> straight;
        EXPECT_EQ(framesOf(*picture_, &straight), frames);
        expectSamePictures(straight, by_hand, "road_" + mode);

        // Saved, reopened: every frame the same.
        picture_->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        closePicture();
        std::vector<std::vector<std::uint8_t>> reopened;
        EXPECT_EQ(reopenedFrames(path_, &reopened), frames);
        expectSamePictures(reopened, by_hand, "road_reopened_" + mode);
    }
    info.deleteLists();
}

// The deferred import of a library whose lens-transform lens lies in an op
// layer above its text lenses: straight after the import every frame and
// the working version show the texts replaced below and the source area
// moved above, as the library edited by hand shows them.
TEST_F(LibraryRoadTest, TwoOpLayersShowTheirReplacementsStraightAfterTheImport) {
    putSourcePicture();
    threeFrames("Hello", "World", 0.0f, 0.0f, true);
    VL_PATH path(path_.c_str());
    REPLACE_INFO info;
    info.flags = REPLACE_INFO::TEXTS | REPLACE_INFO::SOURCES;
    SEARCH_OP search;
    search.getInfoFromAnimationFile(&path, nullptr, nullptr, &info, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(info.texts, nullptr);
    ASSERT_NE(info.sources, nullptr);
    ASSERT_EQ(info.sources->viewCount(), 1u);
    TEXT_RECORD_LIST edits;
    editTexts(info, &edits);
    float box[4];
    S::viewBox(info.sources->viewAt(0), S::FOUND_BOX_OFFSET, box);
    const float moved[4] = {box[0] + 3, box[1] + 5, box[2] + 5, box[3] + 3};
    S::setBox(info.sources->viewAt(0), S::WANTED_BOX_OFFSET, moved);

    openPicture("twin_library.vtl");
    threeFrames("Bonjour", "Monde", 5.0f, 3.0f, true);
    VL_PATH twin_path(path_.c_str());
    openPicture("twin.vtl");
    OP_LIST_PLACEMENT plain;
    picture_->importAnimationFile(&twin_path, &plain, nullptr, nullptr, nullptr, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayers().size(), 2u);
    std::vector<std::vector<std::uint8_t>> by_hand;
    const std::vector<FRAME_VIEW> frames = framesOf(*picture_, &by_hand);
    closePicture();

    openPicture("road.vtl");
    OP_LIST_PLACEMENT placement;
    picture_->importAnimationFile(&path, &placement, nullptr, nullptr, &edits, info.sources, TRUE);
    ASSERT_NO_FAILURE();
    std::vector<std::vector<std::uint8_t>> straight;
    EXPECT_EQ(framesOf(*picture_, &straight), frames);
    expectSamePictures(straight, by_hand, "two_layers");
    info.deleteLists();
}

// The stored bytes of every lens of the picture: its region, the region's
// shape, every op and a lens-transform op's source shape.
std::vector<std::vector<std::uint8_t>> storedLenses(PICTURE& picture) {
    std::vector<std::vector<std::uint8_t>> out;
    for (OP_LAYER* layer : picture.viewCurrentOpLayers())
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            out.push_back(storedBody(lens->viewRegion()));
            if (GEOM_COMP* shape = lens->viewRegion()->viewShape()) out.push_back(storedBody(shape));
            for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                std::vector<std::uint8_t> body = storedBody(op);
                if (auto* t = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op)) {
                    // The read margin and the last box are what the latest
                    // render of the op kept (an undo re-renders): not compared.
                    const std::size_t from = LENS_TRANSFORM_EFFECT_OP::MARGIN_OFFSET - 4;  // stored: body - 4
                    const std::size_t to = LENS_TRANSFORM_EFFECT_OP::SLOT_OFFSET - 4;
                    if (body.size() >= to) std::fill(body.begin() + static_cast<std::ptrdiff_t>(from),
                                                     body.begin() + static_cast<std::ptrdiff_t>(to), 0);
                    out.push_back(body);
                    if (GEOM_COMP* source = t->viewSourceShapeLink()) out.push_back(storedBody(source));
                } else {
                    out.push_back(body);
                }
            }
        }
    return out;
}

// Edited records applied to the current picture (texts, then sources) are
// one step: undo gives back every stored byte of its lenses.
TEST_F(LibraryRoadTest, AppliedRecordsUndoByteForByte) {
    addText("Hello", 4, 14);
    addText("World", 4, 30);
    addTransformLens(BBOX(10, 40, 60, 30), 1);
    picture_->softCommit();
    ASSERT_NO_FAILURE();
    const std::vector<std::vector<std::uint8_t>> before = storedLenses(*picture_);

    TEXTINFO_LIST texts;
    texts.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 1, 0, 0, 1, "Bonjour");
    texts.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 1, 0, 0, 1, "Monde");
    std::int32_t index = 0;
    SEARCH_TEXT_OP::instance()->applyTextInfos(0, nullptr, nullptr, &index, &texts, FALSE, nullptr);
    SOURCE_INFO_LIST* sources = nullptr;
    SEARCH_SRC_OP search;
    search.getSrcInfoFromPicture(picture_.get(), nullptr, &sources);
    ASSERT_NO_FAILURE();
    ASSERT_NE(sources, nullptr);
    const float moved[4] = {13.0f, 45.0f, 65.0f, 33.0f};
    S::setBox(sources->viewAt(0), S::WANTED_BOX_OFFSET, moved);
    search.applySrcInfo(picture_.get(), sources);
    delete sources;
    ASSERT_NO_FAILURE();
    const FRAME_VIEW edited = viewOf(*picture_);
    EXPECT_EQ(edited.texts, (std::vector<std::string>{"Bonjour", "Monde"}));
    ASSERT_EQ(edited.source_box.size(), 4u);
    EXPECT_NEAR(edited.source_box[0], 13.0f, 0.01f);
    EXPECT_NEAR(edited.source_box[1], 45.0f, 0.01f);
    EXPECT_NE(storedLenses(*picture_), before);

    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    const std::vector<std::vector<std::uint8_t>> after = storedLenses(*picture_);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i].size(), before[i].size()) << "object " << i;
        for (std::size_t b = 0; b < after[i].size(); ++b)
            if (after[i][b] != before[i][b]) {
                ADD_FAILURE() << "object " << i << " differs first at byte " << b;
                break;
            }
    }
    EXPECT_EQ(viewOf(*picture_).texts, (std::vector<std::string>{"Hello", "World"}));
}

}  // namespace
