// The pixel-store preview static and the palette preview over memory stores:
// fitted and stretched destinations, the image reused for a store of the
// same size, grey pixels, the cleared background, the shared GIF table used
// as it is and the entry count of the indices met.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/palette_preview.h"
#include "app/controls/pix_store_static.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

using namespace app::controls;

namespace {

// Drives two preview controls against a label inside a shown host widget, feeding them pixels from
// memory stores and checking the image they build, where they place it and what they paint. Each
// test fills a byte buffer, turns it into a store through the fixture, attaches a preview to the
// label by control id, then compares image pixels with the source bytes. The fixture keeps the
// stores alive until teardown, so the previews, which are locals of the test bodies, are gone
// before them. The GIF colour table is static state shared between tests and is reset after each
// one.
class PreviewsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(300, 200);
        label_ = new QLabel(host_.get());
        label_->setGeometry(10, 10, 100, 100);
        // Attach is given the host and this number rather than the label pointer, so the id must
        // match the one the tests pass.
        platform::ui::setControlId(label_, 1701);
        host_->show();
    }
    void TearDown() override {
        // The shared table and the fixed palette flag are static and would otherwise leak into the
        // next test, where a table is expected to be built from scratch.
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
        GIF_RASTER_FILE::setFixedPalette(FALSE);
        // Deleting the host also deletes its child label, so label_ must not be used after this.
        host_.reset();
        stores_.clear();
        SessionScratchTest::TearDown();
    }
    // The buffer must hold w x h pixels without row padding: four bytes each for RGBA8, with alpha
    // first, or one for GRAY8. Taking it by value gives a writable copy and leaves the caller's
    // bytes intact for later comparison.
    PIX_STORE* previewStore(int w, int h, Otype type, std::vector<std::uint8_t> bytes) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(w, h, type, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        // The box bounds are inclusive, so a 200 x 100 store is filled over 0..199 and 0..99.
        store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        // The fixture owns the store. The pointer stays valid when the vector grows, because only
        // the unique_ptr moves.
        return stores_.back().get();
    }
    std::unique_ptr<QWidget> host_;
    QLabel* label_ = nullptr;
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores_;
};

TEST_F(PreviewsTest, PixStoreStaticFitsStretchesAndReusesItsImage) {
    std::vector<std::uint8_t> argb = smoothPicture(200, 100, RGBA8, 5);
    // Byte 0 of each pixel is alpha; it is made opaque so that only the colour bytes vary.
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    PIX_STORE* store = previewStore(200, 100, RGBA8, argb);
    struct Case {
        bool stretch;
        QRect destination;
    };
    // Fitting 200 x 100 into the 100 x 100 label halves both sides to 100 x 50, leaving 50 rows to
    // split, hence top 25. Stretching fills the label.
    for (const Case& c : {Case{false, QRect(0, 25, 100, 50)}, Case{true, QRect(0, 0, 100, 100)}}) {
        SCOPED_TRACE(c.stretch);
        CPixStoreStatic preview;
        ASSERT_TRUE(preview.Attach(host_.get(), 1701, store, false, c.stretch));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(preview.destination(), c.destination);
        // The image keeps the store's full size; scaling happens only when painting.
        ASSERT_EQ(preview.image().size(), QSize(200, 100));
        for (int y = 0; y < 100; y += 7) {
            for (int x = 0; x < 200; x += 7) {
                const std::uint8_t* p = &argb[(static_cast<std::size_t>(y) * 200 + x) * 4];
                // The mask drops alpha, so only red, green and blue are compared.
                ASSERT_EQ(preview.image().pixel(x, y) & 0xFFFFFFu, qRgb(p[1], p[2], p[3]) & 0xFFFFFFu) << x << "," << y;
            }
        }
        // The painted control: the image scaled into the destination.
        const QImage painted = preview.paint();
        EXPECT_EQ(painted.pixel(c.destination.left() + 10, c.destination.top() + 10) & 0xFFFFFFu,
                  preview.image().pixel(20, 20) & 0xFFFFFFu);
        // Only the fitted picture leaves bands, rows 0..24 and 75..99. Row 5 lies in the upper one
        // and must show the button colour.
        if (!c.stretch) {
            EXPECT_EQ(painted.pixel(50, 5), label_->palette().color(QPalette::Button).rgb());
        }

        // A second store of the same size: same image memory, same destination
        // (the new area is not looked at).
        PIX_STORE* second = previewStore(200, 100, RGBA8, std::vector<std::uint8_t>(200 * 100 * 4, 0xFF));
        // constBits does not detach a shared QImage, whereas bits could copy the pixels and spoil
        // the address comparison.
        const uchar* bits = preview.image().constBits();
        const QRect other(0, 0, 40, 90);
        // The stretch flag is flipped as well as the area, yet neither may change the destination
        // while the size stays the same.
        preview.SetPixStore(second, false, !c.stretch, &other);
        EXPECT_EQ(preview.image().constBits(), bits);
        EXPECT_EQ(preview.destination(), c.destination);
        // White proves that the reused memory was refilled from the second store.
        EXPECT_EQ(preview.image().pixel(3, 3), qRgb(255, 255, 255));
    }
}

TEST_F(PreviewsTest, PixStoreStaticGreyCentreAndClear) {
    std::vector<std::uint8_t> grey = smoothPicture(40, 30, GRAY8, 2);
    PIX_STORE* store = previewStore(40, 30, GRAY8, grey);
    CPixStoreStatic preview;
    ASSERT_TRUE(preview.Attach(host_.get(), 1701, store, false, false));
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int g = grey[static_cast<std::size_t>(y) * 40 + x];
            ASSERT_EQ(preview.image().pixel(x, y), qRgb(g, g, g)) << x << "," << y;
        }
    }
    preview.CenterImage();
    // The 40 x 30 picture is not enlarged: (100 - 40) / 2 = 30 and (100 - 30) / 2 = 35.
    EXPECT_EQ(preview.destination(), QRect(30, 35, 40, 30));
    preview.FitWindow();
    // The label shrinks onto the picture: its old origin 10,10 plus the offset 30,35 gives 40,45,
    // and the destination then starts at 0,0.
    EXPECT_EQ(label_->geometry(), QRect(40, 45, 40, 30));
    EXPECT_EQ(preview.destination(), QRect(0, 0, 40, 30));

    // Passing -1 selects the button face instead of a colour, and clearing also lets go of the
    // store.
    preview.Clear(-1);
    EXPECT_EQ(preview.store(), nullptr);
    const QImage face = preview.paint();
    EXPECT_EQ(face.pixel(5, 5), label_->palette().color(QPalette::Button).rgb());
    preview.Clear(0x0000FF);  // red as 0x00BBGGRR
    EXPECT_EQ(preview.paint().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(PreviewsTest, PalettePreviewUsesTheSharedTableAndCountsIndices) {
    // A shared table: the fixed cube. The picture uses entries 0..9 only.
    auto* shared = new INDEX_COLOR_TABLE(FALSE);
    shared->setColorCube();
    ASSERT_NO_FAILURE();
    GIF_RASTER_FILE::adoptSharedColorTable(shared);
    std::vector<std::uint8_t> argb;
    for (int i = 0; i < 64 * 32; ++i) {
        // Runs of seven pixels cycle through ten entries, so 2048 pixels meet all of them. Bytes 1
        // to 3 of an entry are red, green and blue.
        const std::uint8_t* e = shared->entries[(i / 7) % 10];
        argb.insert(argb.end(), {255, e[1], e[2], e[3]});
    }
    PIX_STORE* store = previewStore(64, 32, RGBA8, argb);
    CPalettePreview preview;
    ASSERT_TRUE(preview.Attach(host_.get(), 1701, 64, 32));
    EXPECT_EQ(preview.displayRect(), QRect(0, 25, 100, 50));
    EXPECT_EQ(preview.Quantize(argb.data(), store, 256, false), 10);
    EXPECT_EQ(preview.GetTable(), shared);
    EXPECT_FALSE(preview.ownsTable());
    // The count is also found in the shared table itself, so anyone else reading that table sees
    // 10.
    EXPECT_EQ(shared->colorCount, 10);
    for (int i = 0; i < 64 * 32; i += 13) {
        const std::uint8_t* p = &argb[static_cast<std::size_t>(i) * 4];
        // For i = 130 the pixel is at 2,2 and came from entry (130 / 7) % 10 = 8.
        ASSERT_EQ(preview.image().pixel(i % 64, i / 64), qRgb(p[1], p[2], p[3])) << i;
    }
    std::uint8_t r = 0, g = 0, b = 0;
    preview.GetEntry(3, &r, &g, &b);
    EXPECT_EQ(qRgb(r, g, b), qRgb(shared->entries[3][1], shared->entries[3][2], shared->entries[3][3]));
    // The nearest entry of a colour; the colour's value takes its bytes.
    RGB_COLOR colour;
    // setRGB takes fractions of one, so the entry's bytes are divided by 255.
    colour.setRGB(shared->entries[7][1] / 255.0f, shared->entries[7][2] / 255.0f, shared->entries[7][3] / 255.0f);
    std::uint8_t index = 0;
    ASSERT_TRUE(preview.IndexOf(&colour, &index));
    EXPECT_EQ(index, 7);
    std::uint8_t* value = nullptr;
    colour.viewValue(RGBA8, &value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], 255);
    EXPECT_EQ(value[1], shared->entries[7][1]);
    EXPECT_EQ(value[3], shared->entries[7][3]);
}

TEST_F(PreviewsTest, PalettePreviewBuildsAndOwnsATableWithoutASharedOne) {
    std::vector<std::uint8_t> argb = smoothPicture(48, 40, RGBA8, 9);
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    PIX_STORE* store = previewStore(48, 40, RGBA8, argb);
    CPalettePreview preview;
    // Attached smaller than the store: the preview image follows the store
    // instead of being overrun.
    ASSERT_TRUE(preview.Attach(host_.get(), 1701, 10, 10));
    const int used = preview.Quantize(argb.data(), store, 16, false);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(preview.image().size(), QSize(48, 40));
    // The scale is 100 / 48, so the height 83.3 becomes 83 and the top (100 - 83) / 2 is cut to 8.
    EXPECT_EQ(preview.displayRect(), QRect(0, 8, 100, 83));
    EXPECT_GT(used, 1);
    // The third argument of Quantize caps the table at 16 colours; fewer may be used.
    EXPECT_LE(used, 16);
    ASSERT_NE(preview.GetTable(), nullptr);
    EXPECT_TRUE(preview.ownsTable());
    INDEX_COLOR_TABLE* table = preview.GetTable();
    // Every preview pixel is an entry of the table below the count used.
    for (int y = 0; y < 40; y += 3) {
        for (int x = 0; x < 48; x += 3) {
            const QRgb shown = preview.image().pixel(x, y);
            bool found = false;
            for (int i = 0; i < used && !found; ++i) {
                found = qRgb(table->entries[i][1], table->entries[i][2], table->entries[i][3]) == shown;
            }
            ASSERT_TRUE(found) << x << "," << y;
        }
    }
    // A table handed over replaces the built one.
    auto* given = new INDEX_COLOR_TABLE(FALSE);
    given->setColorCube();
    // A second pointer is handed over because TakeTable nulls the one it receives; given remains
    // for the comparison, and the preview now owns the table.
    INDEX_COLOR_TABLE* handed = given;
    preview.TakeTable(&handed);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(preview.GetTable(), given);
    EXPECT_TRUE(preview.ownsTable());
}

}  // namespace
