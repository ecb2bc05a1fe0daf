// The display side of a picture on its own file: the display colour array
// cached from the root's table and handed to the canvases only when it
// changed, and the reduced copy of the work store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/picture_pixels.h"
#include "picture_on_file_test.h"

// Drives one PICTURE through fill, view, update and close, and checks what viewDisplayColorArray,
// the canvas and the reduced copy give back. The colour tests hang a hand-made table on the
// picture's root, view the array once so that it is cached, and then alter or remove the table
// before asking again. The fixture keeps ownership of that table, so it has to come off the root
// while the picture is still open. The reduced-copy test needs no table and compares stores by
// address and by pixels.
class PictureDisplayTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        path_ = std::make_unique<VL_PATH>((folder_ / "display.vtl").c_str());
        picture_ = std::make_unique<PICTURE>(path_.get(), 0.0);
    }
    // The canvas was built on a raw picture pointer, so it goes first. The table comes off next
    // because dropTable goes through the picture root, and the close is skipped when a test has
    // already closed the picture.
    void TearDown() override {
        canvas_.reset();
        if (picture_ && table_) dropTable();
        if (picture_ && picture_->viewOpenCount() > 0) picture_->close(FALSE);
        clearError();
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    // A picture whose root holds a colour table of 256 entries (a ramp).
    void createWithTable() {
        createFromRandom(*picture_, TRUE, 4);
        ASSERT_NO_FAILURE();
        table_ = new PERS_OBJECT(ImplConstr::detached(1, 4 + 1024, 4));
        // The first four body bytes are left out of the ramp. Entry i / 4 gets its own index in
        // all four bytes, so entry 5 fills ramp bytes 20 to 23 with the value 5.
        for (int i = 0; i < 1024; ++i) table_->viewBody()[4 + i] = static_cast<std::uint8_t>(i / 4);
        picture_->viewPictureRoot()->setLinkAt(PICTURE_ROOT::COLOR_ARRAY_LINK, table_);
    }
    // The table taken off the root again (it is not a class the file
    // stores).
    void dropTable() {
        if (!table_) return;
        // The link is cleared before the delete, so the root does not keep a pointer to freed
        // memory.
        picture_->viewPictureRoot()->setLinkAt(PICTURE_ROOT::COLOR_ARRAY_LINK, nullptr);
        delete table_;
        table_ = nullptr;
    }
    std::uint8_t* rootTable() { return table_->viewBody() + 4; }

    PERS_OBJECT* table_ = nullptr;

    std::unique_ptr<VL_PATH> path_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<CANVAS_LAYER> canvas_;
};

TEST_F(PictureDisplayTest, TheColourArrayIsTheRootsTableWhileThePictureIsOpen) {
    createWithTable();
    char* colors = nullptr;
    picture_->viewDisplayColorArray(&colors);
    ASSERT_NO_FAILURE();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(std::memcmp(colors, rootTable(), 1024), 0);
    dropTable();
    picture_->close(FALSE);
    ASSERT_NO_FAILURE();
    // The variable still holds the earlier array, so a null here shows that the call wrote its
    // result.
    picture_->viewDisplayColorArray(&colors);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(colors, nullptr) << "a closed picture has no colour array, cached or not";
}

TEST_F(PictureDisplayTest, OnlyAChangedTableReachesTheCanvases) {
    createWithTable();
    char* colors = nullptr;
    // This first view fills the cache; the update below then has an equal table to compare with.
    picture_->viewDisplayColorArray(&colors);
    ASSERT_NE(colors, nullptr);
    canvas_ = std::make_unique<CANVAS_LAYER>(nullptr, picture_.get());
    // The canvas keeps the address it is given, so comparing pointers tells whether an update
    // replaced it.
    char sentinel[1024] = {};
    canvas_->setDisplayColorArray(sentinel);
    ASSERT_EQ(canvas_->viewColorArray(), sentinel);

    picture_->_updateDisplayColorArray();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(canvas_->viewColorArray(), sentinel) << "an unchanged table notifies nothing";

    // Byte 5 is the second byte of entry 1 and goes from 1 to 0xFE; one differing byte is enough
    // to count as a change.
    rootTable()[5] ^= 0xFF;
    picture_->_updateDisplayColorArray();
    ASSERT_NO_FAILURE();
    char* updated = nullptr;
    picture_->viewDisplayColorArray(&updated);
    EXPECT_EQ(canvas_->viewColorArray(), updated);
    EXPECT_EQ(std::memcmp(updated, rootTable(), 1024), 0);

    dropTable();
    picture_->_updateDisplayColorArray();
    ASSERT_NO_FAILURE();
    picture_->viewDisplayColorArray(&updated);
    EXPECT_EQ(updated, nullptr) << "no table: the cached array goes";
}

TEST_F(PictureDisplayTest, TheReducedCopyIsKeptForItsFactorAndReplacedForAnother) {
    // Nothing to reduce yet: reported, no copy kept.
    PIX_STORE* none = nullptr;
    picture_->makeReducedCopy(2, &none);
    EXPECT_EQ(takeCode(), PICTURE_NO_REPLAY_STORE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(picture_->viewReducedCopyFactor(), 0);

    createFromRandom(*picture_, TRUE, 7);
    ASSERT_NO_FAILURE();
    PIX_STORE* before = nullptr;
    picture_->viewReducedCopy(&before);
    EXPECT_EQ(before, picture_->viewCurrentStore()) << "no copy yet: the current store";

    const std::vector<std::uint8_t> full = pixels(*picture_);
    for (const std::int32_t factor : {2, 3}) {
        SCOPED_TRACE(factor);
        PIX_STORE* first = nullptr;
        PIX_STORE* again = nullptr;
        picture_->makeReducedCopy(factor, &first);
        ASSERT_NO_FAILURE();
        ASSERT_NE(first, nullptr);
        picture_->makeReducedCopy(factor, &again);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(again, first) << "the same factor reuses the store";
        EXPECT_EQ(picture_->viewReducedCopyFactor(), factor);
        PIX_STORE* viewed = nullptr;
        picture_->viewReducedCopy(&viewed);
        EXPECT_EQ(viewed, first);
        // The division drops any remainder: a side of 301 at factor 2 gives 150 pixels, 0 to 149
        // in the inclusive box.
        const std::int32_t w = W / factor, h = H / factor;
        BBOX box;
        first->viewBBox(&box);
        ASSERT_EQ(box, BBOX(0, 0, w - 1, h - 1));
        const std::vector<std::uint8_t> got = pixelsOf(first, RGBA8, box);
        std::vector<std::uint8_t> expected;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                for (int b = 0; b < 4; ++b)
                    expected.push_back(full[(static_cast<std::size_t>(y * factor) * W + x * factor) * 4 + b]);
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(picture_->viewReducedCopyFactor(), 3);
}
