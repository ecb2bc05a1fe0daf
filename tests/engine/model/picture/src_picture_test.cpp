// The source-picture slots: the default picture in the slot colours, a
// slot's life (names, times, reopening), movie time and step while an
// animation renders, the files a slot opens (picture files through the
// cache, images through the program's opener, missing files), the profile
// values, and the merge of source-shape records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/source_shape_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/fake_foreign_file.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/profile_fake.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The program's opener as the tests see it: a file named "*.png" becomes an
// in-memory picture of the image's pixels, any other name an in-memory
// picture of the size and movie timing set here. Each picture is opened
// once; every call is recorded.
class FakeOpener : public PictureFileOpener {
public:
    std::int32_t width = 16, height = 8;
    double duration = 0.0, frame_rate = 0.0;
    struct CALL {
        std::string name;
        double time;
        std::int32_t value_1, value_2;
    };
    std::vector<CALL> calls;
    std::vector<StorePtr> stores;

    PICTURE* openPictureFile(const char* name, double time, std::int32_t value_1, std::int32_t value_2) override {
        calls.push_back({name, time, value_1, value_2});
        const std::string text = name;
        PICTURE* picture = nullptr;
        if (text.size() > 4 && text.substr(text.size() - 4) == ".png") {
            std::int32_t w = 0, h = 0;
            const Bytes argb = golden::readPng(text, PNG_FORMAT_ARGB, &w, &h);
            stores.push_back(storeOf(w, h, RGBA8, argb));
            picture = new PICTURE(w, h);
            picture->setDisplayStore(stores.back().get());
        } else {
            picture = new PICTURE(width, height);
        }
        picture->setMovieTiming(duration, frame_rate);
        picture->open(FALSE, FALSE);
        return picture;
    }
};

class SrcPictureTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // Every file a slot names exists unless a test says otherwise.
        movie_ = file("movie.avi");
    }
    void TearDown() override {
        SRC_PICTURE::clearAllSlots();
        opener_.stores.clear();
        SessionScratchTest::TearDown();
    }
    std::string file(const std::string& name) {
        const std::string path = folder_ / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) std::fclose(f);
        return path;
    }
    SRC_PICTURE* slot(std::int16_t index) { return session_->viewSrcSlot(index); }
    void useOpener() { session_->setPictureFileOpener(&opener_); }

    // The default picture's pixels (A, R, G, B).
    Bytes defaultPixels(std::int16_t number) {
        PICTURE* picture = SRC_PICTURE::getDefaultPicture(number);
        EXPECT_NE(picture, nullptr) << pending();
        if (!picture) return {};
        PIX_STORE* store = picture->viewFullStore();
        EXPECT_NE(store, nullptr);
        return store ? pixelsOf(store, RGBA8, BBOX(0, 0, 7, 7)) : Bytes{};
    }

    TempFolder folder_;
    FakeOpener opener_;
    std::vector<std::string> messages_;
    std::string movie_;
};

// The expected default picture: opaque white, the top-left and bottom-right
// 4 x 4 blocks in the three colour bytes.
Bytes checker(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bytes pixels(8 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if ((y < 4) != (x < 4)) continue;
            std::uint8_t* p = &pixels[(y * 8 + x) * 4];
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
    }
    return pixels;
}

}  // namespace

// Slot 3's default picture is red in its top-left and bottom-right 4 x 4
// blocks and white elsewhere, read back from the new picture file; every
// slot number has its colour, other numbers black; the current picture is
// left as it was.
TEST_F(SrcPictureTest, TheDefaultPictureIsACheckerInTheSlotColour) {
    PICTURE current(4, 4);
    session_->setCurrentPicture(&current);
    const Bytes three = defaultPixels(3);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(three.data(), 8, 8, 4, 0, true),
                            GOLDEN_VIEW::of(checker(0xFF, 0, 0).data(), 8, 8, 4, 0, true), 0, "slot3"));
    PICTURE* now = nullptr;
    session_->viewCurrentPicture(&now);
    EXPECT_EQ(now, &current);

    struct CASE {
        std::int16_t slot;
        std::uint8_t r, g, b;
    };
    const CASE cases[] = {{1, 0x80, 0, 0},       {2, 0x80, 0x80, 0},    {4, 0xFF, 0xFF, 0},    {5, 0, 0xFF, 0},
                          {6, 0, 0xFF, 0xFF},    {7, 0, 0, 0xFF},       {8, 0xFF, 0, 0xFF},    {9, 0x80, 0x80, 0xFF},
                          {10, 0xFF, 0x80, 0x40}, {0, 0, 0, 0},         {11, 0, 0, 0}};
    for (const CASE& c : cases) {
        EXPECT_EQ(SRC_PICTURE::viewSlotColor(c.slot), c.r | c.g << 8 | c.b << 16) << c.slot;
        EXPECT_EQ(defaultPixels(c.slot), checker(c.r, c.g, c.b)) << c.slot;
    }
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

// A new slot and the clearing of a slot: what stays and what goes.
TEST_F(SrcPictureTest, SettingAndClearingASlot) {
    SRC_PICTURE* s = slot(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->viewTag(), -1);
    EXPECT_EQ(s->viewName(), nullptr);
    EXPECT_EQ(s->viewEndTime(), 4294967280.0);
    EXPECT_EQ(s->viewStep(), 1.0);
    EXPECT_EQ(session_->viewSrcSlot(10), nullptr);
    EXPECT_EQ(session_->viewSrcSlot(-1), nullptr);

    SRC_PICTURE::setSlot(2, movie_.c_str(), 1.0, 9.0, 5, 6, 0.5);
    SRC_PICTURE::setSlotTag(2, 1);
    EXPECT_STREQ(s->viewName(), movie_.c_str());
    EXPECT_EQ(SRC_PICTURE::viewSlotTag(2), 1);
    EXPECT_FALSE(SRC_PICTURE::slotHasNoFileName(3));
    EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(4));
    EXPECT_FALSE(SRC_PICTURE::slotHasNoFileName(0));
    EXPECT_FALSE(SRC_PICTURE::slotHasNoFileNameByInfo(3));
    EXPECT_TRUE(SRC_PICTURE::slotHasNoFileNameByInfo(4));

    // An empty name clears the slot: tag -1, times of an empty slot; the
    // open values and the step stay.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        SRC_PICTURE::setSlot(2, movie_.c_str(), 1.0, 9.0, 5, 6, 0.5);
        s->setCurrentTime(3.0);
        SRC_PICTURE::setSlotTag(2, 0);
        s->setSrcPicture(empty, 2.0, 3.0, 7, 8, 2.0);
        EXPECT_EQ(s->viewName(), nullptr);
        EXPECT_EQ(s->viewTag(), -1);
        EXPECT_EQ(s->viewStartTime(), 0.0);
        EXPECT_EQ(s->viewEndTime(), 4294967280.0);
        EXPECT_EQ(s->viewCurrentTime(), 0.0);
        EXPECT_EQ(s->viewOpenValue1(), 5);
        EXPECT_EQ(s->viewStep(), 0.5);
    }
    // Times are handed out truncated; the end of an empty slot, beyond the
    // integers, as the largest.
    char* name = nullptr;
    std::int32_t current = -5, start = -5, end = -5;
    s->viewInfo(&name, &current, &start, &end);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(end, INT32_MAX);
    EXPECT_NO_FAILURE();
}

// The edge cases of reopening: a slot whose start and end are both 0 takes
// the movie's duration as its end; a current time outside the range goes
// back to the start; the open values and the time reach the opener.
TEST_F(SrcPictureTest, ReopeningASlot) {
    useOpener();
    opener_.duration = 12.5;
    struct CASE {
        const char* what;
        double start, end, current;
        double want_end, want_current;
    };
    const CASE cases[] = {
        {"start and end 0", 0.0, 0.0, 0.0, 12.5, 0.0},
        {"inside the range", 2.0, 8.0, 5.0, 8.0, 5.0},
        {"after the end", 2.0, 8.0, 9.0, 8.0, 2.0},
        {"before the start", 2.0, 8.0, 1.0, 8.0, 2.0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        opener_.calls.clear();
        SRC_PICTURE* s = slot(0);
        s->setSrcPicture(movie_.c_str(), c.start, c.end, 3, 4, 1.0);
        s->setCurrentTime(c.current);
        char* name = nullptr;
        std::int32_t current = 0, start = 0, end = 0;
        s->viewInfo(&name, &current, &start, &end);
        ASSERT_NO_FAILURE();
        EXPECT_STREQ(name, movie_.c_str());
        ASSERT_EQ(opener_.calls.size(), 1u);
        EXPECT_EQ(opener_.calls[0].time, c.want_current);
        EXPECT_EQ(opener_.calls[0].value_1, 3);
        EXPECT_EQ(opener_.calls[0].value_2, 4);
        EXPECT_EQ(s->viewEndTime(), c.want_end);
        EXPECT_EQ(s->viewCurrentTime(), c.want_current);
        EXPECT_EQ(end, static_cast<std::int32_t>(c.want_end));
        EXPECT_TRUE(s->hasOpenPicture());
        std::int32_t w = 0, h = 0;
        SRC_PICTURE::viewSlotSize(1, &w, &h);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        // An open picture is not opened again.
        s->viewInfo(&name, &current, &start, &end);
        EXPECT_EQ(opener_.calls.size(), 1u);
    }
}

// Movie time while an animation renders: a zero step becomes one over the
// frame rate, advancing stops at the duration, another picture cannot move
// a driven slot, stepping and rewinding all slots.
TEST_F(SrcPictureTest, MovieTimeAndStep) {
    useOpener();
    opener_.duration = 1.0;
    opener_.frame_rate = 4.0;
    PICTURE driver(2, 2), other(2, 2);
    SRC_PICTURE* s = slot(0);
    s->setSrcPicture(movie_.c_str(), 0.0, 1.0, 0, 0, 0.0);
    EXPECT_FALSE(s->advance(nullptr));  // neither a picture nor a driver
    EXPECT_EQ(s->viewCurrentTime(), 0.0);

    EXPECT_TRUE(SRC_PICTURE::advanceSlot(0, &driver));
    EXPECT_EQ(s->viewStep(), 0.25);
    EXPECT_EQ(s->viewCurrentTime(), 0.25);
    EXPECT_EQ(s->viewDriver(), &driver);
    EXPECT_EQ(s->viewDuration(), 1.0);
    // Another picture: TRUE, nothing changes.
    EXPECT_TRUE(s->advance(&other));
    EXPECT_EQ(s->viewCurrentTime(), 0.25);
    EXPECT_EQ(s->viewDriver(), &driver);
    // Past the duration: the duration.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(s->advance(&driver));
    EXPECT_EQ(s->viewCurrentTime(), 0.75);
    EXPECT_TRUE(s->advance(&driver));
    EXPECT_EQ(s->viewCurrentTime(), 1.0);
    EXPECT_FALSE(s->advance(&driver));
    EXPECT_EQ(s->viewCurrentTime(), 1.0);

    // A second slot with a fixed step, away from its start: stepAllSlots
    // moves both slots that have moved, and drops their drivers.
    SRC_PICTURE* t = slot(1);
    t->setSrcPicture(movie_.c_str(), 0.0, 1.0, 0, 0, 0.5);
    EXPECT_TRUE(SRC_PICTURE::advanceSlot(1, &driver));
    EXPECT_EQ(t->viewCurrentTime(), 0.5);
    SRC_PICTURE::stepAllSlots();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(t->viewCurrentTime(), 1.0);
    EXPECT_EQ(t->viewDriver(), nullptr);
    EXPECT_EQ(s->viewDriver(), nullptr);

    // Rewinding: pictures released, times at the start, no drivers.
    SRC_PICTURE::rewindAllSlots();
    for (SRC_PICTURE* r : {s, t}) {
        EXPECT_EQ(r->viewOwnPicture(), nullptr);
        EXPECT_EQ(r->viewCurrentTime(), 0.0);
        EXPECT_EQ(r->viewDriver(), nullptr);
    }
    // A still picture (no duration) never moves.
    opener_.duration = 0.0;
    SRC_PICTURE* still = slot(2);
    still->setSrcPicture(movie_.c_str(), 0.0, 5.0, 0, 0, 1.0);
    EXPECT_FALSE(still->advance(&driver));
    EXPECT_EQ(still->viewCurrentTime(), 0.0);
    EXPECT_NO_FAILURE();
}

// Slot 0 is the current picture; a slot showing the current picture never
// closes or deletes it.
TEST_F(SrcPictureTest, TheCurrentPictureIsNeverReleased) {
    PICTURE current(6, 3);
    current.open(FALSE, FALSE);
    session_->setCurrentPicture(&current);
    EXPECT_EQ(SRC_PICTURE::openSlotPicture(0, TRUE), &current);
    EXPECT_EQ(SRC_PICTURE::viewSlotPicture(0), &current);
    std::int32_t w = 0, h = 0;
    SRC_PICTURE::viewSlotSize(0, &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 3);

    SRC_PICTURE* s = slot(4);
    s->setSrcPicture(movie_.c_str(), 0.0, 1.0, 0, 0, 1.0);
    SRC_PICTURE::setSlotPicture(5, &current);
    s->releasePicture();
    EXPECT_EQ(s->viewOwnPicture(), &current);
    SRC_PICTURE::rewindAllSlots();
    s->clear();
    EXPECT_EQ(s->viewOwnPicture(), nullptr);
    EXPECT_TRUE(current.isOpen());
    session_->setCurrentPicture(nullptr);
    current.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Opening a slot: a picture file through the cache, a PNG image through the
// program's opener, and a missing file, which gives the default picture,
// clears the slot and warns only when asked.
TEST_F(SrcPictureTest, OpeningTheFileOfASlot) {
    // A picture file of 20 x 12 pixels.
    const std::string vtl = folder_ / "source.vtl";
    const Bytes pixels = opaquePixels(20 * 12, 4);
    {
        VL_PATH path(vtl.c_str());
        PICTURE made(&path, 0.0);
        StorePtr store = storeOf(20, 12, RGBA8, pixels);
        made._create(0, 0, RGBA8, 72.0f, nullptr, store.get(), nullptr);
        ASSERT_NO_FAILURE();
        made.close(FALSE);
    }
    SRC_PICTURE::setSlot(0, vtl.c_str(), 0.0, 0.0, 0, 0, 1.0);
    PICTURE* picture = SRC_PICTURE::openSlotPicture(1, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isOpen());
    EXPECT_EQ(pixelsOf(picture->viewFullStore(), RGBA8, BBOX(0, 0, 19, 11)), pixels);
    std::int32_t w = 0, h = 0, tw = 0, th = 0;
    SRC_PICTURE::viewSlotSize(1, &w, &h, &tw, &th);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 12);
    EXPECT_GT(tw, 0);
    EXPECT_GT(th, 0);
    EXPECT_TRUE(SRC_PICTURE::slotHasOpenPicture(0));

    // A PNG image through the opener.
    useOpener();
    const std::string png = folder_ / "image.png";
    Bytes rgb(10 * 6 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(golden::writePng(png, rgb, 10, 6, 3));
    SRC_PICTURE::setSlot(1, png.c_str(), 0.0, 0.0, 0, 0, 1.0);
    PICTURE* image = SRC_PICTURE::openSlotPicture(2, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(image, nullptr);
    const Bytes shown = pixelsOf(image->viewDisplayStore(), RGBA8, BBOX(0, 0, 9, 5));
    ASSERT_EQ(shown.size(), 10u * 6 * 4);
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(shown[i * 4], 255);
        EXPECT_EQ(shown[i * 4 + 1], rgb[i * 3]);
        EXPECT_EQ(shown[i * 4 + 3], rgb[i * 3 + 2]);
    }
    SRC_PICTURE::viewSlotSize(2, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 6);

    // A missing file: the default picture, the slot cleared, message 4062
    // only with warn.
    for (const Boolean warn : {FALSE, TRUE}) {
        messages_.clear();
        const std::size_t calls = opener_.calls.size();
        SRC_PICTURE::setSlot(2, (folder_ / "gone.avi").c_str(), 0.0, 0.0, 0, 0, 1.0);
        SRC_PICTURE::setSlotTag(2, 1);
        PICTURE* fallback = SRC_PICTURE::openSlotPicture(3, warn);
        ASSERT_NO_FAILURE();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(pixelsOf(fallback->viewFullStore(), RGBA8, BBOX(0, 0, 7, 7)), checker(0xFF, 0, 0));
        EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(3));
        EXPECT_EQ(SRC_PICTURE::viewSlotTag(2), -1);
        EXPECT_EQ(opener_.calls.size(), calls);  // a missing file is not handed on
        if (warn) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_[0].find("The source image file specified hasn't existed. A default source image "
                                        "will be used."),
                      std::string::npos);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
    }
}

// A picture file the cache already holds open for a document is shared by
// the slot: letting the slot go closes the slot's open only, and the
// document's picture stays alive and open.
TEST_F(SrcPictureTest, APictureSharedWithADocumentOutlivesTheSlot) {
    const std::string vtl = folder_ / "shared.vtl";
    {
        VL_PATH path(vtl.c_str());
        PICTURE made(&path, 0.0);
        StorePtr store = storeOf(8, 8, RGBA8, opaquePixels(64, 2));
        made._create(0, 0, RGBA8, 72.0f, nullptr, store.get(), nullptr);
        ASSERT_NO_FAILURE();
        made.close(FALSE);
    }
    PICTURE_CACHE* cache = nullptr;
    session_->viewPictureCache(&cache);
    ASSERT_NE(cache, nullptr);
    PICTURE* document = nullptr;
    Boolean created = FALSE;
    cache->getByPath(vtl.c_str(), &document, &created);
    ASSERT_NE(document, nullptr);
    document->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();

    SRC_PICTURE::setSlot(5, vtl.c_str(), 0.0, 0.0, 0, 0, 1.0);
    EXPECT_EQ(SRC_PICTURE::viewSlotPicture(6), document);
    EXPECT_EQ(document->viewOpenCount(), 2);
    slot(5)->clear();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(document->viewOpenCount(), 1);
    PICTURE* found = nullptr;
    cache->find(vtl.c_str(), &found, &created);
    EXPECT_EQ(found, document);
    document->close(FALSE);
    EXPECT_NO_FAILURE();
}

// The slot names and tags go to the profile and come back in a new session.
TEST_F(SrcPictureTest, SlotNamesAndTagsRoundTripThroughTheProfile) {
    FakeProfile profile;
    session_->setProfile(&profile);
    SRC_PICTURE::setSlot(0, "/pictures/one.vtl", 1.0, 2.0, 3, 4, 5.0);
    SRC_PICTURE::setSlotTag(0, 1);
    SRC_PICTURE::setSlot(7, "/movies/eight.avi", 0.0, 0.0, 0, 0, 1.0);
    SRC_PICTURE::setSlotTag(7, 0);
    SRC_PICTURE::saveSlotsToProfile();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(profile.readString("General", "SourceImage0", "?"), "/pictures/one.vtl");
    EXPECT_EQ(profile.readString("General", "SourceImage1", "?"), "");
    EXPECT_EQ(profile.readInt("General", "SrcUpdateMethod0", 9), 1);
    EXPECT_EQ(profile.readInt("General", "SrcUpdateMethod1", 9), -1);
    EXPECT_EQ(profile.readInt("General", "SrcUpdateMethod7", 9), 0);

    delete session_;
    session_ = new SESSION;
    session_->setProfile(&profile);
    SRC_PICTURE::loadSlotsFromProfile();
    ASSERT_NO_FAILURE();
    for (std::int16_t i = 0; i < SRC_PICTURE::SLOT_COUNT; ++i) {
        SRC_PICTURE* s = slot(i);
        const char* want = i == 0 ? "/pictures/one.vtl" : i == 7 ? "/movies/eight.avi" : nullptr;
        if (want) {
            EXPECT_STREQ(s->viewName(), want) << i;
        } else {
            EXPECT_EQ(s->viewName(), nullptr) << i;
        }
        EXPECT_EQ(s->viewTag(), i == 0 ? 1 : i == 7 ? 0 : -1) << i;
        // All numbers 0.
        EXPECT_EQ(s->viewStartTime(), 0.0);
        EXPECT_EQ(s->viewOpenValue1(), 0);
        if (want) {
            EXPECT_EQ(s->viewEndTime(), 0.0);
            EXPECT_EQ(s->viewStep(), 0.0);
        }
    }
    // A second session start is tolerated with no profile.
    session_->setProfile(nullptr);
    SRC_PICTURE::loadSlotsFromProfile();
    EXPECT_NO_FAILURE();
}

namespace {

// The lenses of a picture's current op layer.
std::vector<LENS*> lensesOf(PICTURE* picture) {
    std::vector<LENS*> out;
    LENS_LIST* list = nullptr;
    picture->viewLensList(&list);
    LENS* lens = nullptr;
    Boolean found = FALSE;
    if (list) {
        for (list->viewFirst(&lens, &found); found; list->viewNext(&lens, &found)) out.push_back(lens);
    }
    return out;
}

FLOAT_BBOX boxOf(LENS* lens) {
    FLOAT_BBOX box;
    lens->viewRegion()->viewShape()->viewBBox(box);
    return box;
}

}  // namespace

// Marker lenses outline in a source picture the area an op takes: the op's
// source box, or the current selection scaled into the source and centred;
// detaching removes the markers alone, the picture's own lenses stay, and
// the current picture is the same afterwards.
TEST_F(SrcPictureTest, MarkerLenses) {
    useOpener();
    opener_.width = 64;
    opener_.height = 32;
    SRC_PICTURE::setSlot(1, movie_.c_str(), 0.0, 0.0, 0, 0, 1.0);
    PICTURE* source = SRC_PICTURE::viewSlotPicture(2);
    ASSERT_NE(source, nullptr);
    ASSERT_NO_FAILURE();
    LENS* own = nullptr;
    source->addLens(new REGION(RECTANGLE::create(LONG_POINT(1, 1), LONG_POINT(5, 5))), &own);
    ASSERT_NO_FAILURE();

    PICTURE current(128, 128);
    current.open(FALSE, FALSE);
    session_->setCurrentPicture(&current);
    LENS_TRANSFORM_EFFECT_OP op;
    op.setLinksOwned(TRUE);
    op.setSrcPicture(2);
    op.setLinkAt(LENS_TRANSFORM_EFFECT_OP::SOURCE_SHAPE_LINK, RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(40, 30)));

    SRC_PICTURE::attachARectLens(2, &op, FALSE);
    ASSERT_NO_FAILURE();
    std::vector<LENS*> lenses = lensesOf(source);
    ASSERT_EQ(lenses.size(), 2u);
    LENS* marker = lenses[0] == own ? lenses[1] : lenses[0];
    FLOAT_BBOX want;
    op.viewSourceShapeLink()->viewBBox(want);
    const FLOAT_BBOX got = boxOf(marker);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
    EXPECT_TRUE(marker->viewRegion()->viewShape()->source_marker);
    EXPECT_EQ(source->viewSelection()->viewLenses(), std::vector<LENS*>{marker});
    PICTURE* now = nullptr;
    session_->viewCurrentPicture(&now);
    EXPECT_EQ(now, &current);

    // Attaching again replaces the marker; the op's own shape is copied.
    PICTURE* shown = nullptr;
    SRC_PICTURE::attachLenses(2, &op, &shown);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shown, source);
    lenses = lensesOf(source);
    ASSERT_EQ(lenses.size(), 2u);
    marker = lenses[0] == own ? lenses[1] : lenses[0];
    EXPECT_NE(marker->viewRegion()->viewShape(), op.viewSourceShapeLink());
    EXPECT_EQ(boxOf(marker).right, want.right);

    // Fit: the selection of the 128 x 128 current picture scaled by
    // min(64 / 128, 32 / 128) and centred in the 64 x 32 source.
    LENS* chosen = nullptr;
    current.addLens(new REGION(RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(74, 84))), &chosen);
    ASSERT_NO_FAILURE();
    current.viewSelection()->addLens(chosen, FALSE);
    FLOAT_BBOX selected;
    current.viewSelection()->viewFloatBBox(&selected);
    SRC_PICTURE::attachARectLens(2, &op, TRUE);
    ASSERT_NO_FAILURE();
    lenses = lensesOf(source);
    ASSERT_EQ(lenses.size(), 2u);
    marker = lenses[0] == own ? lenses[1] : lenses[0];
    const float side = (selected.right - selected.left) / 4.0f;
    const FLOAT_BBOX fitted = boxOf(marker);
    EXPECT_FLOAT_EQ(fitted.left, (64.0f - side) / 2.0f);
    EXPECT_FLOAT_EQ(fitted.right, (64.0f + side) / 2.0f);
    EXPECT_FLOAT_EQ(fitted.top, (32.0f - side) / 2.0f);
    EXPECT_FLOAT_EQ(fitted.bottom, (32.0f + side) / 2.0f);

    SRC_PICTURE::detachAllLenses();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lensesOf(source), std::vector<LENS*>{own});
    session_->viewCurrentPicture(&now);
    EXPECT_EQ(now, &current);
    session_->setCurrentPicture(nullptr);
    current.close(FALSE);
    EXPECT_NO_FAILURE();
}

// A source shape fitted to the current selection: scaled uniformly so that
// the selection box fits the source picture; a transformed shape is kept
// when asked.
TEST_F(SrcPictureTest, FittingASourceShapeToTheSelection) {
    useOpener();
    opener_.width = 64;
    opener_.height = 32;
    SRC_PICTURE::setSlot(0, movie_.c_str(), 0.0, 0.0, 0, 0, 1.0);
    PICTURE current(128, 128);
    current.open(FALSE, FALSE);
    session_->setCurrentPicture(&current);
    LENS* chosen = nullptr;
    current.addLens(new REGION(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(64, 64))), &chosen);
    ASSERT_NO_FAILURE();
    current.viewSelection()->addLens(chosen, FALSE);
    FLOAT_BBOX selected;
    current.viewSelection()->viewFloatBBox(&selected);
    const float k = std::min(64.0f / (selected.right - selected.left), 32.0f / (selected.bottom - selected.top));

    LENS_TRANSFORM_EFFECT_OP op;
    op.setLinksOwned(TRUE);
    op.setSrcPicture(1);
    GEOM_COMP* shape = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(64, 64));
    op.setLinkAt(LENS_TRANSFORM_EFFECT_OP::SOURCE_SHAPE_LINK, shape);
    SRC_PICTURE::fitSourceToSelection(0, &op, shape, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FLOAT_EQ(shape->viewTransformMatrix()[0][0], k);
    EXPECT_FLOAT_EQ(shape->viewTransformMatrix()[1][1], k);
    std::int32_t w = 0, h = 0;
    SRC_PICTURE::viewSlotSize(1, &w, &h);
    EXPECT_EQ(w, 64);  // the slot was opened for its size
    // Kept: a transformed shape is left alone.
    SRC_PICTURE::fitSourceToSelection(0, &op, shape, TRUE);
    EXPECT_FLOAT_EQ(shape->viewTransformMatrix()[0][0], k);
    SRC_PICTURE::placeSource(0, &op, shape);
    EXPECT_NO_FAILURE();
    session_->setCurrentPicture(nullptr);
    current.close(FALSE);
}

namespace {

// A movie file as an import file: its timing, and the position it is given.
class FakeMovie : public FAKE_FOREIGN_FILE {
public:
    FakeMovie() : FAKE_FOREIGN_FILE(8, 8, RGBA8, 0, Bytes(8 * 8 * 4, 255)) { keep_attached = true; }
    double duration = 2.0, rate = 2.0;
    void viewMovieTiming(double* d, double* r) override {
        *d = duration;
        *r = rate;
    }
};

// Opens every name as a picture file made from a FakeMovie at the time.
class MovieOpener : public PictureFileOpener {
public:
    explicit MovieOpener(std::string folder) : folder_(std::move(folder)) {}
    FakeMovie* movie = nullptr;
    PICTURE* openPictureFile(const char*, double time, std::int32_t, std::int32_t) override {
        const std::string text = folder_ + "/movie" + std::to_string(made_++) + ".vtl";
        VL_PATH path(text.c_str());
        auto* picture = new PICTURE(&path, time);
        movie = new FakeMovie;
        picture->create(movie, FALSE, nullptr);
        return picture;
    }

private:
    std::string folder_;
    int made_ = 0;
};

}  // namespace

// A movie picture that keeps its import file: the slot's duration and frame
// rate are read from the file, and every advance hands the file the new
// position.
TEST_F(SrcPictureTest, AdvancingAMovieMovesItsImportFile) {
    MovieOpener opener(folder_.path());
    session_->setPictureFileOpener(&opener);
    PICTURE driver(2, 2);
    SRC_PICTURE* s = slot(3);
    s->setSrcPicture(movie_.c_str(), 0.0, 0.0, 0, 0, 0.0);
    char* name = nullptr;
    std::int32_t current = 0, start = 0, end = 0;
    s->viewInfo(&name, &current, &start, &end);
    ASSERT_NO_FAILURE();
    ASSERT_NE(opener.movie, nullptr);
    EXPECT_EQ(s->viewOwnPicture()->viewImportFile(), opener.movie);
    EXPECT_EQ(s->viewEndTime(), 2.0);
    EXPECT_EQ(s->viewDuration(), 2.0);
    for (const double want : {0.5, 1.0, 1.5, 2.0}) {
        EXPECT_TRUE(s->advance(&driver));
        EXPECT_EQ(s->viewCurrentTime(), want);
        EXPECT_EQ(opener.movie->parameter, want);
    }
    // A longer movie read afresh: the duration follows the file.
    opener.movie->duration = 3.0;
    EXPECT_TRUE(s->advance(&driver));
    EXPECT_EQ(s->viewCurrentTime(), 2.5);
    EXPECT_EQ(opener.movie->parameter, 2.5);
    s->clear();
    EXPECT_NO_FAILURE();
}

class SourceShapeInfoListTest : public EngineTest {};

// Merging three slot-2 records and one slot-5 record leaves two: one
// rectangle for slot 2 around all three, and the slot-5 record unchanged.
TEST_F(SourceShapeInfoListTest, MergingDuplicatedSlotsLeavesOneRectanglePerSlot) {
    SOURCE_SHAPE_INFO_LIST list;
    const std::int16_t codes[] = {1, 2};
    const std::int32_t counts[] = {3};
    const float a[] = {1, 1, 4, 2, 3, 5};
    const float b[] = {-2, 3, 0, 0, 1, 1};
    const float c[] = {2, 9, 6, 4, 5, 5, 3, 3};
    const float d[] = {10, 10, 20, 10, 15, 30};
    int op_1 = 0, op_5 = 0;
    list.addAtEnd(2, 7, &op_1, 2, 1, 3, 3, codes, counts, a);
    list.addAtEnd(5, 8, &op_5, 2, 1, 3, 3, codes, counts, d);
    list.addAtEnd(2, 0, nullptr, 2, 1, 3, 3, codes, counts, b);
    list.addAtEnd(2, 0, nullptr, 2, 1, 4, 4, codes, counts, c);
    ASSERT_NO_FAILURE();
    list.deleteDuplications();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list.viewCount(), 2);
    SOURCE_SHAPE_INFO* record = nullptr;
    Boolean found = FALSE;
    list.viewFirst(&record, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(record->slot, 2);
    EXPECT_EQ(record->value, 7);
    EXPECT_EQ(record->op_identifier, nullptr);
    EXPECT_EQ(record->code_count, 1);
    EXPECT_EQ(record->codes[0], 900);
    EXPECT_EQ(record->count_length, 1);
    EXPECT_EQ(record->counts[0], 4);
    EXPECT_EQ(record->element_total, 4);
    ASSERT_EQ(record->point_count, 4);
    const float rect[] = {-2, 0, -2, 9, 6, 9, 6, 0};
    EXPECT_EQ(std::memcmp(record->points, rect, sizeof rect), 0);
    list.viewNext(&record, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(record->slot, 5);
    EXPECT_EQ(record->value, 8);
    EXPECT_EQ(record->op_identifier, &op_5);
    EXPECT_EQ(record->point_count, 3);
    EXPECT_EQ(std::memcmp(record->points, d, sizeof d), 0);
    // Nothing to merge: nothing changes.
    list.deleteDuplications();
    EXPECT_EQ(list.viewCount(), 2);
    EXPECT_NO_FAILURE();
}

// Arguments outside the valid ranges add a record with zero counts and no
// arrays, which merging leaves alone; the arrays of a record are copies.
TEST_F(SourceShapeInfoListTest, OutOfRangeRecordsKeepTheirPlaceWithoutArrays) {
    const std::int16_t codes[] = {1};
    const std::int32_t counts[] = {3};
    float points[] = {0, 0, 1, 0, 1, 1};
    struct CASE {
        std::int16_t slot;
        std::int32_t code_count, count_length, total, point_count;
        bool arrays;
        bool valid;
    };
    const CASE cases[] = {
        {1, 1, 1, 3, 3, true, true},   {10, 1, 1, 3, 3, true, true},  {0, 1, 1, 3, 3, true, false},
        {11, 1, 1, 3, 3, true, false}, {1, 0, 1, 3, 3, true, false},  {1, 1, 0, 3, 3, true, false},
        {1, 1, 1, 2, 3, true, false},  {1, 1, 1, 3, 2, true, false},  {1, 1, 1, 3, 3, false, false},
    };
    for (const CASE& c : cases) {
        SOURCE_SHAPE_INFO_LIST list;
        list.addAtEnd(c.slot, 0, nullptr, c.code_count, c.count_length, c.total, c.point_count,
                      c.arrays ? codes : nullptr, counts, points);
        EXPECT_NO_FAILURE() << c.slot << " " << c.code_count;
        ASSERT_EQ(list.viewCount(), 1);
        SOURCE_SHAPE_INFO* kept = nullptr;
        Boolean kept_found = FALSE;
        list.viewFirst(&kept, &kept_found);
        EXPECT_EQ(kept->slot, c.slot);
        EXPECT_EQ(kept->points != nullptr, c.valid);
        EXPECT_EQ(kept->code_count, c.valid ? c.code_count : 0);
        EXPECT_EQ(kept->point_count, c.valid ? c.point_count : 0);
        // A second record of the slot: merging takes only records with arrays.
        list.addAtEnd(c.slot, 0, nullptr, c.code_count, c.count_length, c.total, c.point_count,
                      c.arrays ? codes : nullptr, counts, points);
        list.deleteDuplications();
        EXPECT_NO_FAILURE();
        EXPECT_EQ(list.viewCount(), c.valid ? 1 : 2);
        if (c.valid) {
            points[0] = 42;
            SOURCE_SHAPE_INFO* record = nullptr;
            Boolean found = FALSE;
            list.viewFirst(&record, &found);
            EXPECT_EQ(record->points[0], 0.0f);
            points[0] = 0;
        }
    }
}

// Source records in their fixed bytes: the 60-byte and 76-byte forms.
TEST_F(SourceShapeInfoListTest, SourceRecordsKeepTheirFixedBytes) {
    SOURCE_INFO_LIST list;
    list.addAtEnd(1.5f, 2.5f, 30.0f, 40.0f, 3);
    list.addAtEnd(0.0f, 0.0f, 8.0f, 8.0f, 7, 2, 9);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list.viewCount(), 2u);

    const auto golden = [](float t, float l, float r, float b, std::int16_t slot, std::size_t size) {
        StoredBytes bytes(size);
        bytes.f32(0, 1.0f).f32(4, 1.0f).f32(8, 0.0f).f32(12, 0.0f);
        bytes.f32(16, t).f32(20, l).f32(24, r).f32(28, b).f32(32, t).f32(36, l).f32(40, r).f32(44, b);
        bytes.i16(48, slot).i16(50, slot).i16(52, -1).i16(54, 0).i32(56, -1);
        return bytes;
    };
    StoredBytes animation = golden(0.0f, 0.0f, 8.0f, 8.0f, 7, 76);
    animation.i32(60, 2).i32(64, 9).i32(68, 0).f32(72, -1.0f);
    const std::vector<std::vector<std::uint8_t>> want = {golden(1.5f, 2.5f, 30.0f, 40.0f, 3, 60).bytes(),
                                                         animation.bytes()};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::uint8_t* record = list.viewAt(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(record, record + want[i].size()), want[i]) << i;
    }
}
