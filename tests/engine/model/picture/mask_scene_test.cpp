// The mask scene: a lens's mask drawn as a picture and written back. The
// scene's pixels are read from its file's store, and what the update wrote
// is read as the lens region's coverage over the edited picture (the
// region's alphas, lens mask included), compared with the lens's coverage
// alone times the scene's grey values.
#include "engine/model/picture/mask_scene.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/color_fill.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/lens_editor_services.h"
#include "engine/pixels/color/color.h"
#include "picture_on_file_test.h"

namespace {

class EditorFake : public LensEditorService {
public:
    void removeObject(BRED_OP*) override {}
    PICTURE* viewEditedPicture() override { return picture; }
    BRED* viewEditorBred() override { return bred; }
    PICTURE* picture = nullptr;
    BRED* bred = nullptr;
};

// The lens of the edited picture: its region's box is (8, 10, 41, 33).
const LONG_POINT MASK_LENS_A(10, 8), MASK_LENS_B(41, 33);

class MaskSceneTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        newSession("5");
    }

    // The edited picture on a file of the test folder, with one lens.
    void makeEdited(PICTURE& picture) {
        createFromRandom(picture, TRUE, 7);
        picture.addLens(REGION::create(RECTANGLE::create(MASK_LENS_A, MASK_LENS_B), "test"), &lens_);
        editor_.picture = &picture;
    }

    MASK_SCENE* makeScene() {
        MASK_SCENE* scene = nullptr;
        session_->createMaskScene(&editor_, lens_, &scene);
        return scene;
    }
    // The scene taken back from the session and deleted (before the edited
    // picture it shows goes).
    void dropScene(MASK_SCENE* scene) {
        ASSERT_TRUE(session_->disownPicture(scene));
        delete scene;
    }

    // One lens over the rectangle painted by a copy of the session's paint
    // op in the grey level at the opacity, as the user paints in a scene.
    static void paint(MASK_SCENE* scene, LONG_POINT a, LONG_POINT b, float grey, float opacity) {
        LENS* lens = nullptr;
        scene->addLens(REGION::create(RECTANGLE::create(a, b), "test"), &lens);
        ASSERT_NE(lens, nullptr);
        auto* cached = dynamic_cast<GRAPHIST_GI_OP*>(viewCachedObject("PaintOp"));
        ASSERT_NE(cached, nullptr);
        OP_RASTER_MGR* mgr = nullptr;
        scene->viewOpRasterMgr(&mgr);
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        cached->duplicate(mgr, &copy, &is_new);
        std::unique_ptr<BRED_OP> owner(copy);
        auto* op = dynamic_cast<GRAPHIST_GI_OP*>(copy);
        auto* fill = dynamic_cast<COLOR_FILL*>(copy);
        ASSERT_TRUE(op && fill);
        RGB_COLOR colour;
        colour.setRGB(grey, grey, grey);
        fill->setFillSource(&colour);
        op->setOpacity(opacity);
        op->setShapeAndBrush(lens->viewRegion()->viewShape(), GRAPHIST_GI_OP::viewDefaultFillInterp());
        lens->addOp(op, mgr, nullptr, scene);
        BBOX box, changed, replay;
        lens->viewRegionBBox(&box);
        scene->noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), box, &changed, &replay, 1);
        scene->updateArea(&changed, &replay);
        ASSERT_NO_FAILURE();
    }

    // The scene's pixels (its work store's, rows from the top) and their
    // grey values.
    static std::vector<std::uint8_t> scenePixels(MASK_SCENE* scene, int* w, int* h) {
        PIX_STORE* work = nullptr;
        scene->viewWorkPixStore(&work);
        return pixelsOf(work, GRAYA8, w, h);
    }
    static std::vector<std::uint8_t> sceneGreys(MASK_SCENE* scene, int* w, int* h) {
        std::vector<std::uint8_t> pairs = scenePixels(scene, w, h);
        std::vector<std::uint8_t> greys(pairs.size() / 2);
        for (std::size_t i = 0; i < greys.size(); ++i) greys[i] = pairs[2 * i + 1];
        return greys;
    }

    // The region's coverage over the whole edited picture, lens mask
    // included.
    static std::vector<std::uint8_t> coverage(REGION* region) {
        StorePtr store = storeOf(W, H, GRAY8, std::vector<std::uint8_t>(std::size_t{W} * H, 0));
        std::vector<char> buffer(1 << 20);
        region->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), whole(), FALSE,
                            nullptr);
        return pixelsOf(store.get(), GRAY8, whole());
    }

    // before times the scene's greys placed at the mask box's top-left.
    static std::vector<std::uint8_t> expectedCoverage(const std::vector<std::uint8_t>& before,
                                                      const std::vector<std::uint8_t>& greys, int gw, int gh,
                                                      const BBOX& box) {
        std::vector<std::uint8_t> out = before;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                const int px = box.left + x, py = box.top + y;
                if (px < 0 || py < 0 || px >= W || py >= H) continue;
                std::uint8_t& c = out[static_cast<std::size_t>(py) * W + px];
                c = static_cast<std::uint8_t>((c * greys[static_cast<std::size_t>(y) * gw + x] + 127) / 255);
            }
        return out;
    }

    static bool sameGrey(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                         const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), W, H, 1, 0, false),
                           GOLDEN_VIEW::of(want.data(), W, H, 1, 0, false), 1, name);
    }

    EditorFake editor_;
    LENS* lens_ = nullptr;
};

// A lens without mask: the scene is white, one pixel wider and taller than
// the lens's box, in the scratch folder, and shows the edited picture at
// minus the box's top-left.
TEST_F(MaskSceneTest, ALensWithoutMaskGivesAWhiteSceneOnePixelLargerThanItsBox) {
    VL_PATH path((folder_ / "edited.vtl").c_str());
    PICTURE edited(&path, 0.0);
    makeEdited(edited);
    ASSERT_NO_FAILURE();
    BBOX box;
    lens_->viewRegionBBox(&box);
    MASK_SCENE* scene = makeScene();
    ASSERT_NO_FAILURE();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->isMaskScene());
    EXPECT_FALSE(edited.isMaskScene());
    EXPECT_EQ(scene->viewMaskBox(), BBOX(box.top, box.left, box.right + 1, box.bottom + 1));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pairs = scenePixels(scene, &w, &h);
    EXPECT_EQ(w, box.viewWidth() + 1);
    EXPECT_EQ(h, box.viewHeight() + 1);
    EXPECT_EQ(pairs, std::vector<std::uint8_t>(pairs.size(), 255));
    EXPECT_EQ(scene->viewSourcePicture(), &edited);
    EXPECT_EQ(scene->viewLensPreviewLayer()->viewOffset().x, -box.left);
    EXPECT_EQ(scene->viewLensPreviewLayer()->viewOffset().y, -box.top);
    EXPECT_TRUE(scene->isProgramFile()) << "the scene's file lies in the scratch folder";
    EXPECT_FALSE(scene->isMaskApplied());
    dropScene(scene);
    edited.close(FALSE);
}

// One shape painted in the scene, then "Update": black at full opacity is
// a paste mask; 99 % opacity or dark grey is a grey mask. Either way the
// lens's coverage over the edited picture is its own times the scene's
// greys. A second update restores the lens first and writes the same.
TEST_F(MaskSceneTest, UpdateWritesAPasteMaskOnlyForOneBlackShapeAtFullOpacity) {
    const struct {
        const char* name;
        float grey;
        float opacity;
        bool paste;
    } cases[] = {
        {"black at 1.0", 0.0f, 1.0f, true},
        {"black at 0.99", 0.0f, 0.99f, false},
        {"dark grey at 1.0", 0.25f, 1.0f, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VL_PATH path((folder_ / ("edited" + std::to_string(n++) + ".vtl")).c_str());
        PICTURE edited(&path, 0.0);
        makeEdited(edited);
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> before = coverage(lens_->viewRegion());
        MASK_SCENE* scene = makeScene();
        ASSERT_NO_FAILURE();
        ASSERT_NE(scene, nullptr);
        paint(scene, LONG_POINT(6, 4), LONG_POINT(20, 15), c.grey, c.opacity);
        EXPECT_EQ(scene->isPlainShapeMask() == TRUE, c.paste);
        int gw = 0, gh = 0;
        const std::vector<std::uint8_t> greys = sceneGreys(scene, &gw, &gh);
        EXPECT_NE(greys, std::vector<std::uint8_t>(greys.size(), 255)) << "the shape is painted";
        const std::vector<std::uint8_t> want = expectedCoverage(before, greys, gw, gh, scene->viewMaskBox());
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            scene->updateMask();
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(scene->isMaskApplied());
            REGION* region = scene->viewLens()->viewRegion();
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->hasPasteMask() == TRUE, c.paste);
            EXPECT_EQ(region->hasGrayMask() == TRUE, !c.paste);
            EXPECT_TRUE(sameGrey(coverage(region), want, std::string("mask_scene_") + c.name));
        }
        dropScene(scene);
        edited.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// A lens whose mask holds pixels: the scene opens with those pixels over
// the mask's box, and "Update" writes a grey mask of the scene's pixels.
TEST_F(MaskSceneTest, ALensWithAPixelMaskOpensWithItsPixelsAndWritesAGreyMask) {
    VL_PATH path((folder_ / "edited.vtl").c_str());
    PICTURE edited(&path, 0.0);
    makeEdited(edited);
    ASSERT_NO_FAILURE();
    constexpr int MW = 20, MH = 14;
    std::vector<std::uint8_t> mask(std::size_t{MW} * MH);
    for (int y = 0; y < MH; ++y)
        for (int x = 0; x < MW; ++x) mask[static_cast<std::size_t>(y) * MW + x] = static_cast<std::uint8_t>(x * 12 + y * 3);
    StorePtr store = storeOf(MW, MH, GRAY8, mask);
    OP_RASTER_MGR* mgr = nullptr;
    edited.viewOpRasterMgr(&mgr);
    const FLOAT_POINT at(14.0f, 12.0f);
    lens_->viewRegion()->addGrayMask(store.get(), mgr, &at);
    ASSERT_NO_FAILURE();
    MASK_SCENE* scene = makeScene();
    ASSERT_NO_FAILURE();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->viewMaskBox().left, 14);
    EXPECT_EQ(scene->viewMaskBox().top, 12);
    int gw = 0, gh = 0;
    const std::vector<std::uint8_t> greys = sceneGreys(scene, &gw, &gh);
    ASSERT_EQ(gw, MW);
    ASSERT_EQ(gh, MH);
    EXPECT_EQ(greys, mask);
    EXPECT_FALSE(scene->isPlainShapeMask());

    // Without the mask the lens covers `before`; the update writes the
    // scene's pixels (the same values) as a new grey mask.
    REGION* region = lens_->viewRegion();
    std::unique_ptr<REGION> bare(REGION::create(region->viewShape(), "test"));
    const std::vector<std::uint8_t> before = coverage(bare.get());
    scene->updateMask();
    ASSERT_NO_FAILURE();
    region = scene->viewLens()->viewRegion();
    EXPECT_TRUE(region->hasGrayMask());
    EXPECT_FALSE(region->hasPasteMask());
    EXPECT_TRUE(sameGrey(coverage(region), expectedCoverage(before, greys, gw, gh, scene->viewMaskBox()),
                         "mask_scene_pixel_mask"));
    dropScene(scene);
    edited.close(FALSE);
}

// "Re&gister Stencil" when the edited picture has no registered stencil:
// the scene keeps its lenses and pixels.
TEST_F(MaskSceneTest, RegisterStencilWithoutAStencilChangesNothing) {
    VL_PATH path((folder_ / "edited.vtl").c_str());
    PICTURE edited(&path, 0.0);
    makeEdited(edited);
    MASK_SCENE* scene = makeScene();
    ASSERT_NO_FAILURE();
    ASSERT_NE(scene, nullptr);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pixels = scenePixels(scene, &w, &h);
    scene->takeSelection();
    ASSERT_NO_FAILURE();
    LENS_LIST* lenses = nullptr;
    scene->viewLensList(&lenses);
    EXPECT_EQ(lenses ? lenses->viewCount() : -1, 0);
    EXPECT_EQ(scenePixels(scene, &w, &h), pixels);
    dropScene(scene);
    edited.close(FALSE);
}

// "Re&gister Stencil" with a stencil: a copy of it, placed in the scene's
// coordinates, becomes a new lens of the scene, selected in the scene's
// window.
TEST_F(MaskSceneTest, RegisterStencilAddsTheStencilAsASelectedLens) {
    VL_PATH path((folder_ / "edited.vtl").c_str());
    PICTURE edited(&path, 0.0);
    makeEdited(edited);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(15, 12), LONG_POINT(30, 25)));
    std::unique_ptr<REGION> registered(REGION::create(shape.get(), "test"));
    edited.setStencil(registered.get());  // the picture keeps a copy
    ASSERT_NO_FAILURE();
    REGION* stencil = nullptr;
    edited.viewStencil(&stencil);
    ASSERT_NE(stencil, nullptr);
    BBOX stencil_box;
    stencil->viewShape()->viewBBox(stencil_box);
    MASK_SCENE* scene = makeScene();
    ASSERT_NO_FAILURE();
    ASSERT_NE(scene, nullptr);
    BRED bred(scene);
    session_->setCurrentBred(&bred);
    scene->takeSelection();
    ASSERT_NO_FAILURE();
    LENS_LIST* lenses = nullptr;
    scene->viewLensList(&lenses);
    ASSERT_EQ(lenses ? lenses->viewCount() : -1, 1);
    PERS_OBJECT* member = nullptr;
    lenses->viewAt(0, &member);
    auto* lens = dynamic_cast<LENS*>(member);
    ASSERT_NE(lens, nullptr);
    BBOX box;
    lens->viewRegion()->viewShape()->viewBBox(box);
    const BBOX& origin = scene->viewMaskBox();
    EXPECT_EQ(box, BBOX(stencil_box.top - origin.top, stencil_box.left - origin.left, stencil_box.right - origin.left,
                        stencil_box.bottom - origin.top));
    EXPECT_TRUE(scene->viewSelection()->isLensSelected(lens));
    session_->setCurrentBred(nullptr);
    dropScene(scene);
    edited.close(FALSE);
}

// Closing a scene's last window deletes the scene and, once nobody has it
// open, the edited picture; the edited picture's file is removed only when
// the program made it (a new picture never saved), never the user's file.
TEST_F(MaskSceneTest, ClosingTheSceneRemovesOnlyFilesTheProgramMade) {
    for (const bool users_file : {true, false}) {
        SCOPED_TRACE(users_file ? "the user's file" : "a new picture");
        const std::string text = folder_ / (users_file ? "users.vtl" : "new.vtl");
        VL_PATH path(text.c_str());
        if (users_file) {
            PICTURE made(&path, 0.0);
            createFromRandom(made, TRUE, 9);
            made.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        auto* edited = new PICTURE(&path, 0.0);
        session_->adoptPicture(edited);
        if (users_file) edited->open(FALSE, FALSE);
        else createFromRandom(*edited, TRUE, 9);
        edited->addLens(REGION::create(RECTANGLE::create(MASK_LENS_A, MASK_LENS_B), "test"), &lens_);
        editor_.picture = edited;
        ASSERT_NO_FAILURE();
        EXPECT_EQ(edited->isProgramFile() == TRUE, !users_file);
        MASK_SCENE* scene = makeScene();
        ASSERT_NO_FAILURE();
        ASSERT_NE(scene, nullptr);
        edited->close(FALSE);  // the edited picture's own window has gone
        BRED_LIST list;
        auto* bred = new BRED(scene);
        scene->open(FALSE, FALSE);
        list.addAtEnd(bred);
        list.closeBred(bred);
        ASSERT_NO_FAILURE();
        const auto& adopted = session_->viewAdoptedPictures();
        EXPECT_EQ(std::find(adopted.begin(), adopted.end(), scene), adopted.end());
        EXPECT_EQ(std::find(adopted.begin(), adopted.end(), edited), adopted.end());
        EXPECT_EQ(std::filesystem::exists(text), users_file);
    }
}

}  // namespace
