// The texture's main road, headless, over a served session: in the
// session's data folder (a temporary one) the Texture Library folder gets a
// library "Papers", a texture is added to it from a picture's pixels, and
// the library is committed and closed; the Color Fill carrying that texture
// (GRAPHIST_GI_OP::setTexture) is performed on a selected lens through the
// session. The pixels are the fill colour painted through the coverage the
// texture leaves, 255 - t from the lens's corner on, by the picture's own
// painting rule; undo gives the image back and redo the painted pixels byte
// for byte; the picture saved and read by a new session holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/canvas_fakes.h"
#include "support/golden_image.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int32_t PW = 160, PH = 120, TW = 40, TH = 30;
constexpr std::int32_t LEFT = 13, TOP = 9, RIGHT = 141, BOTTOM = 103;  // the lens rectangle

BBOX whole() { return BBOX(0, 0, PW - 1, PH - 1); }

bool same(const Bytes& got, const Bytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4, 0, true), GOLDEN_VIEW::of(expected.data(), PW, PH, 4, 0, true),
                       0, name);
}

class TextureRoadTest : public ServedSessionTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        ServedSessionTest::SetUp();
        session_->data_dir = folder_ / "data/";
        std::filesystem::create_directories(session_->data_dir);
    }
    void TearDown() override {
        session_->setCurrentTexture(nullptr);
        ServedSessionTest::TearDown();
    }
    void newSession() override {
        ServedSessionTest::newSession();
        session_->data_dir = folder_ / "data/";
    }
    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
};

TEST_F(TextureRoadTest, AFillThroughALibraryTextureEqualsTheReferenceUndoesAndSaves) {
    Bytes image = smoothPicture(PW, PH, RGBA8, 5);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;

    // The library, made in its folder, and a texture taken from a picture.
    TEXTURE_LIB_DIRECTORY* folder = session_->viewCurrentTextureLibDir();
    ASSERT_NE(folder, nullptr);
    TEXTURE_LIBRARY* library = nullptr;
    folder->createTextureLib("Papers", &library);
    ASSERT_NO_FAILURE();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "data/Texture Library/Papers"));
    {
        StorePtr source = storeOf(PW, PH, RGBA8, smoothPicture(PW, PH, RGBA8, 61));
        source->commit();
        library->open(FALSE);
        library->addTexture(source.get(), BBOX(20, 30, 30 + TW - 1, 20 + TH - 1), "Weave");
        library->commit();
        library->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    library->open(TRUE);
    TEXTURE* texture = nullptr;
    library->findTexture("Weave", &texture);
    ASSERT_NE(texture, nullptr);
    const Bytes texels = pixelsOf(texture->viewPixStore(), GRAY8, BBOX(0, 0, TW - 1, TH - 1));

    // The picture in its window, a lens selected, the fill through the texture.
    StorePtr source(FAST_RASTER::make("road"));
    source->createBlank(PW, PH, RGBA8, 64, 64, 0);
    source->putPixelBuffer(RGBA8, whole(), reinterpret_cast<char*>(image.data()), FALSE);
    PICTURE_DIRECTORY* pictures = nullptr;
    session_->viewCurrentPicDir(&pictures);
    ASSERT_NE(pictures, nullptr);
    PICTURE* picture = nullptr;
    pictures->createPicture("road.vtl", source.get(), &picture, nullptr, 0, nullptr, 0, 0);
    ASSERT_NO_FAILURE();
    source.reset();
    pane_ = std::make_unique<RecordingPane>(PW, PH);
    document_ = std::make_unique<FakeCanvasDoc>(picture);
    RecordingPane* pane = pane_.get();
    FakeCanvasDoc* document = document_.get();
    session_->openBredByDocument(pane, document, FALSE);
    ASSERT_NO_FAILURE();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(LEFT, TOP), LONG_POINT(RIGHT, BOTTOM)), "road"), &lens);
    ASSERT_NO_FAILURE();
    picture->viewSelection()->addLens(lens, TRUE);
    picture->showSelectionOutline(FALSE);
    RGB_COLOR colour;
    colour.setRGB(0.1f, 0.3f, 0.9f);
    auto* fill = viewCachedObjectAs<PAINT_OP>("PaintOp");
    ASSERT_NE(fill, nullptr);
    fill->setSource(&colour);
    fill->setOpacity(1.0f);
    // The Texture page's choice: the session's current texture, which the
    // op carries while it paints.
    session_->setCurrentTexture(texture);
    fill->setTexture(texture);
    ASSERT_NO_FAILURE();
    session_->performOnCurrentBred(fill);
    fill->setSource(nullptr);
    fill->setTexture(nullptr);
    fill->setTextureFlag(FALSE);
    session_->setCurrentTexture(nullptr);
    ASSERT_NO_FAILURE();
    library->close(TRUE);

    // The reference: the coverage 255 - t inside the lens, the texture
    // repeated from the lens's corner, painted by the picture's rule.
    Bytes coverage(static_cast<std::size_t>(PW) * PH, 0);
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x)
            coverage[static_cast<std::size_t>(y * PW + x)] =
                static_cast<std::uint8_t>(255 - texels[static_cast<std::size_t>(((y - TOP) % TH) * TW + (x - LEFT) % TW)]);
    const Bytes expected = paintedWithColour(image, PW, PH, coverage, 1.0f, &colour);
    const Bytes performed = pixelsOf(picture->viewCurrentStore(), RGBA8, whole());
    ASSERT_TRUE(same(performed, expected, "texture_fill"));
    ASSERT_NE(performed, image);

    UNDO_OP undo;
    session_->performOnCurrentBred(&undo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixelsOf(picture->viewCurrentStore(), RGBA8, whole()), image, "texture_fill_undone"));
    REDO_OP redo;
    session_->performOnCurrentBred(&redo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixelsOf(picture->viewCurrentStore(), RGBA8, whole()), performed, "texture_fill_redone"));

    const std::string saved = folder_ / "road saved.vtl";
    PICTURE* again = nullptr;
    saveAndReadBack(picture, pane->bred, saved, &again);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(same(pixelsOf(again->viewCurrentStore(), RGBA8, whole()), performed, "texture_fill_read"));
    letGoOfReadBack(again, saved);
}

}  // namespace
