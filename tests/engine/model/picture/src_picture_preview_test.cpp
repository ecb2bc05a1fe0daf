// The preview a source slot keeps of its picture: made once from the
// picture (opened from the slot's file when needed), at most 128 pixels a
// side, the picture kept in the slot or let go as asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SrcPicturePreviewTest : public SessionScratchTest {
protected:
    void TearDown() override {
        SRC_PICTURE::clearAllSlots();
        SessionScratchTest::TearDown();
    }

    // A picture file of w x h random opaque pixels.
    std::string pictureFile(const std::string& name, std::int32_t w, std::int32_t h) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        PICTURE made(&path, 0.0);
        StorePtr store = storeOf(w, h, RGBA8, opaquePixels(std::size_t(w) * std::size_t(h), 3));
        made._create(0, 0, RGBA8, 72.0f, nullptr, store.get(), nullptr);
        EXPECT_NO_FAILURE();
        made.close(FALSE);
        return text;
    }

    // The preview the picture of the file makes itself, its size and pixels.
    static Bytes previewOf(const std::string& file, std::uint32_t* w, std::uint32_t* h) {
        VL_PATH path(file.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        PIX_STORE* preview = nullptr;
        picture.genPreviewPixStore(&preview, SRC_PICTURE::PREVIEW_SIDE, SRC_PICTURE::PREVIEW_SIDE, 1.0f, nullptr,
                                   nullptr, FALSE);
        EXPECT_NO_FAILURE();
        if (!preview) return {};
        preview->viewSize(w, h);
        Bytes out = pixelsOf(preview, RGBA8, BBOX(0, 0, std::int32_t(*w) - 1, std::int32_t(*h) - 1));
        picture.releasePreviewPixStore(preview);
        picture.close(FALSE);
        return out;
    }

    static Bytes pixelsOfStore(PIX_STORE* store) {
        std::uint32_t w = 0, h = 0;
        store->viewSize(&w, &h);
        return pixelsOf(store, RGBA8, BBOX(0, 0, std::int32_t(w) - 1, std::int32_t(h) - 1));
    }

    TempFolder folder_;
};

// keep FALSE lets the picture go again, keep TRUE keeps it in the slot;
// either way the preview is the picture's own, the slot learns the sizes,
// and asking again hands out the same preview.
TEST_F(SrcPicturePreviewTest, ASlotMakesItsPreviewOnceFromItsPicture) {
    const std::string file = pictureFile("source.vtl", 300, 200);
    std::uint32_t w = 0, h = 0;
    const Bytes expected = previewOf(file, &w, &h);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(w, 128u);
    EXPECT_LE(h, 128u);
    for (const Boolean keep : {FALSE, TRUE}) {
        SCOPED_TRACE(keep ? "kept" : "let go");
        const std::int16_t index = keep ? 4 : 3;
        SRC_PICTURE::setSlot(index, file.c_str(), 0.0, 0.0, 0, 0, 1.0);
        char* name = nullptr;
        PIX_STORE* preview = nullptr;
        SRC_PICTURE::viewSlotPreview(index, &name, &preview, keep);
        ASSERT_NO_FAILURE();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), file);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(pixelsOfStore(preview), expected);
        EXPECT_EQ(session_->viewSrcSlot(index)->viewOwnPicture() != nullptr, keep != FALSE);
        std::int32_t sw = 0, sh = 0;
        SRC_PICTURE::viewSlotSize(static_cast<std::int16_t>(index + 1), &sw, &sh);
        EXPECT_EQ(sw, 300);
        EXPECT_EQ(sh, 200);
        PIX_STORE* again = nullptr;
        SRC_PICTURE::viewSlotPreview(index, nullptr, &again, keep);
        EXPECT_EQ(again, preview);
    }
}

// No preview for an empty slot, a slot whose file is missing or an index
// out of range; the name alone is handed out when no preview is asked for.
TEST_F(SrcPicturePreviewTest, NoPreviewWithoutAPicture) {
    const std::string missing = folder_ / "gone.vtl";
    struct CASE {
        const char* what;
        std::int16_t index;
        const char* file;
    };
    for (const CASE& c : {CASE{"empty", 0, nullptr}, CASE{"missing file", 1, missing.c_str()}, CASE{"index 10", 10, nullptr},
                          CASE{"index -1", -1, nullptr}}) {
        SCOPED_TRACE(c.what);
        if (c.file) SRC_PICTURE::setSlot(c.index, c.file, 0.0, 0.0, 0, 0, 1.0);
        char* name = reinterpret_cast<char*>(1);
        PIX_STORE* preview = reinterpret_cast<PIX_STORE*>(1);
        SRC_PICTURE::viewSlotPreview(c.index, &name, &preview, TRUE);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(preview, nullptr);
        EXPECT_EQ(name == nullptr, c.file == nullptr);
        clearError();
    }
    SRC_PICTURE::setSlot(2, missing.c_str(), 0.0, 0.0, 0, 0, 1.0);
    char* name = nullptr;
    SRC_PICTURE::viewSlotPreview(2, &name, nullptr, FALSE);
    EXPECT_NO_FAILURE();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), missing);
}

}  // namespace
