// The names the lens editor gives: objects by kind (text lenses, lenses by
// their first operation, layers by place and overlay), operation kinds
// against the string table, names cut to the room of a tree level, and
// renaming.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_resources.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/picture/picture_root.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/resources.h"
#include "support/replay_ops.h"
#include "support/text_stand_in.h"

using app::lenses::CLensEditor;
using app::lenses::OperationKindName;

namespace {

// An operation of any kind code, with a plug-in name and a carried effect.
class NamesKindOp : public ReplayTestOp {
public:
    explicit NamesKindOp(std::int16_t k = 0) : kind(k) {}
    std::int16_t viewKind() const override { return kind; }
    std::string viewPlugInName() const override { return plug_in; }
    BRED_OP* viewEffectOp() override { return carried; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();
        *border = 0;
        *margin = 0;
    }
    void replayOn(PICTURE*) override {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<NamesKindOp>(mgr, out, is_new);
        if (auto* copy = dynamic_cast<NamesKindOp*>(*out)) copy->kind = kind;
    }
    std::int16_t kind;
    std::string plug_in;
    BRED_OP* carried = nullptr;
};

// A painting operation of kind 6, 7 or 39 with or without the fill
// interpreter.
class NamesPaintOp : public PAINT_OP {
public:
    NamesPaintOp(std::int16_t k, bool fill) : kind(k) {
        if (fill) setBrushLink(GRAPHIST_GI_OP::viewDefaultFillInterp());
    }
    ~NamesPaintOp() override { setBrushLink(nullptr); }
    std::int16_t viewKind() const override { return kind; }
    std::int16_t kind;
};

// The names of the kind codes, typed again from the table of names.
const char* const NAMES_EXPECTED[110] = {
    "", "Erase", "Blur", "Sharpen", "Clone Image Clip", "Rasterize Image Clip", "Dodge", "Burn",
    "Ras. Image Clip", "Posterize", "Magnify", "Reduce", "Threshold", "Color Spread", "Motion Blur", "Mosaic",
    "Add Noise", "Color Correct", "Maximum", "Minimum", "Median", "Average", "Negative", "Contrast",
    "Despeckle", "Emboss", "Gaussian Blur", "Find Edges", "Polygon Warp", "Histogram", "Equalize", "Smudge",
    "Gray Convert", "Cylinder", "Sphere", "Ripple", "Enhance Edges", "Trace Contours", "Pattern Fill", "Paint",
    "Airbrush", "Shadow", "Twirl", "Revolve Curve", "Photo Grain", "Diffuse", "Crystallize", "Pointillize",
    "", "Rotate Picture", "De-interlace", "Video Color", "Water", "Color Change", "Neon Brush", "Bucket Fill",
    "", "Area", "Define Clone", "Define Reveal", "Define Text", "Flip", "Free Str", "Grow",
    "Knot", "Move", "Opacity Spread", "Pick Color", "Poly Curve", "Polygon", "Polystr", "Rotate",
    "Scale", "Select", "Shear", "Soft Edge", "Zoom in", "Zoom out", "Perspective", "Scale",
    "Ras. Image Clip", "Grab hand", "Highli. Texture", "Selective Color Change", "Histogram", "End Points",
    "Tone Cast", "Unsharp Mask", "Line", "Border Fill", "Mask Move", "Scale", "Shear Effect", "Shift Effect",
    "Rotate Effect", "Scale Effect", "Flip Effect", "Perspective Effect", "Bezier curve", "Fetch Image",
    "Modfing text shape....", "Layout", "Color Fill", "Dodge", "Burn", "Fill Alternative Source", "Wave",
    "CWave", "3D Bevel...", "3D Column...",
};

class LensNamesTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        app::lenses::registerOpListResources();
        const std::string name = folder_ / "names.vtl";
        VL_PATH path(name.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 7);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    LENS* addLens(REGION* region) {
        LENS* lens = nullptr;
        picture_->addLens(region, &lens);
        EXPECT_FALSE(statusFailed());
        return lens;
    }
    LENS* boxLens() { return addLens(REGION::create(RECTANGLE::create(LONG_POINT(2, 2), LONG_POINT(20, 20)), "t")); }
    LENS* textLens(const char* text) {
        POLY_GC* composite = POLY_GC::create("test");
        GEOM_COMP* glyph = RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 40));
        composite->addShape(&glyph);
        OUTLINE_TEXT* outline = new STAND_IN_TEXT(text);
        composite->setText(&outline);
        return addLens(REGION::create(composite, "test"));
    }
    std::string nameOf(INT_OBJECT* object) {
        char buffer[app::lenses::OBJECT_NAME_SIZE];
        CLensEditor::instance().GetObjectName(object, buffer);
        return buffer;
    }
    std::unique_ptr<PICTURE> picture_;
};

}  // namespace

// Each kind of object gets its composed name.
TEST_F(LensNamesTest, ObjectNamesByKind) {
    LENS* five = textLens("Hello");
    LENS* fourteen = textLens("Fourteen chars");
    LENS* nine = textLens("Ninechars");
    LENS* blurred = boxLens();
    NamesKindOp blur(2), other(22);
    for (BRED_OP* op : std::vector<BRED_OP*>{&blur, &other, &other}) {
        blurred->addOp(op, nullptr, nullptr, picture_.get());
        ASSERT_NO_FAILURE();
    }
    LENS* bare = boxLens();
    OP_LAYER* background = picture_->viewCurrentOpLayer();
    OP_LAYER* second = nullptr;
    OP_LAYER* third = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    picture_->addOpLayer(&third, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    NamesKindOp plug_in(48);
    const struct {
        const char* what;
        INT_OBJECT* object;
        std::string name;
    } cases[] = {
        {"a text of five", five, "Hello"},
        {"a text of fourteen", fourteen, "Fourteen ..."},
        {"a text of nine", nine, "Ninechars..."},
        {"a lens of three beginning with a blur", blurred, "Blur 3"},
        {"a lens without operations", bare, "Lens"},
        {"the first layer", background, "Background"},
        {"the second layer", second, "Layer 1"},
        {"the third layer", third, "Layer 2"},
        {"a plug-in without a name", &plug_in, ""},
        {"nothing", nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nameOf(c.object), c.name) << c.what;

    // With an overlay every later layer is "Overlay"; the first stays.
    picture_->noteOverlayInRoot();
    ASSERT_TRUE(picture_->hasOverlay());
    EXPECT_EQ(nameOf(background), "Background");
    EXPECT_EQ(nameOf(second), "Overlay");
    EXPECT_EQ(nameOf(third), "Overlay");
    // The stored name wins in the display name.
    blurred->setName("Glass");
    EXPECT_EQ(CLensEditor::instance().DisplayName(blurred), "Glass");
    EXPECT_EQ(nameOf(blurred), "Blur 3");
}

// Every kind code reads its entry of the palette's table; 6, 7 and 39
// follow the fill interpreter; 56 names what it carries; 0 and above 109
// are empty. The program's string table keeps its own texts at those ids
// (the message boxes' "OK" at 5501).
TEST_F(LensNamesTest, OperationKindNamesFromTheStringTable) {
    for (std::int16_t kind = 0; kind <= 110; ++kind) {
        NamesKindOp op(kind);
        const std::string expected = kind < 110 ? NAMES_EXPECTED[kind] : "";
        EXPECT_EQ(OperationKindName(&op), expected) << kind;
        const int entry = app::lenses::opKindStringId(kind, false);
        if (!expected.empty()) {
            ASSERT_GE(entry, 5403) << kind;
            ASSERT_LE(entry, 5536) << kind;
            EXPECT_NE(entry, app::lenses::STR_LENS) << kind;
            EXPECT_EQ(app::lenses::opKindText(entry), expected) << kind;
        }
    }
    // The names never take the program's texts' places.
    EXPECT_NE(platform::ui::loadString(5501).toStdString(), "Perspective Effect");
    EXPECT_NE(platform::ui::loadString(5499).toStdString(), "Shift Effect");
    EXPECT_EQ(app::lenses::opKindStringId(72, false), 5520);
    EXPECT_EQ(app::lenses::opKindStringId(79, false), 5520);
    EXPECT_EQ(app::lenses::opKindStringId(91, false), 5520);

    const struct {
        std::int16_t kind;
        bool fill;
        const char* name;
    } painted[] = {{6, true, "Brighten"}, {6, false, "Dodge"},      {7, true, "Darken"},
                   {7, false, "Burn"},     {39, true, "Color Fill"}, {39, false, "Paint"}};
    for (const auto& p : painted) {
        NamesPaintOp op(p.kind, p.fill);
        EXPECT_EQ(OperationKindName(&op), p.name) << p.kind << " " << p.fill;
    }

    NamesKindOp stroke(56), blur(2), smudge(31), plug_in(48);
    stroke.carried = &blur;
    EXPECT_EQ(OperationKindName(&stroke), "Blur");
    stroke.carried = &smudge;
    EXPECT_EQ(OperationKindName(&stroke), "Smudge");
    stroke.carried = nullptr;
    EXPECT_EQ(OperationKindName(&stroke), "");
    plug_in.plug_in = "Invert Filter";
    EXPECT_EQ(OperationKindName(&plug_in), "Invert Filter");
    EXPECT_EQ(OperationKindName(nullptr), "");
}

// Names are cut to the room of their level; an empty source leaves the
// destination alone.
TEST_F(LensNamesTest, AbbreviatedToTheRoomOfTheLevel) {
    const struct {
        const char* source;
        int level;
        const char* cut;
    } cases[] = {
        {"Selective Color Change", 0, "Selective Co..."},
        {"Selective Color Change", 2, "Selectiv..."},
        {"Selective Color Change", 1, "Selective ..."},
        {"Thirteen char", 0, "Thirteen char"},
        {"Thirteen char", 1, "Thirteen c..."},
        {"Nine char", 2, "Nine char"},
    };
    for (const auto& c : cases) {
        char destination[16] = "untouched";
        CLensEditor::AbbreviateName(c.source, destination, c.level);
        EXPECT_STREQ(destination, c.cut) << c.source << " " << c.level;
    }
    char destination[16] = "untouched";
    CLensEditor::AbbreviateName("", destination, 0);
    EXPECT_STREQ(destination, "untouched");
}

// Renaming stores a new text (cut to 31 bytes, never inside a character)
// and leaves an object alone when the text is what it already shows.
TEST_F(LensNamesTest, RenameStoresOnlyANewName) {
    LENS* lens = boxLens();
    CLensEditor& editor = CLensEditor::instance();
    editor.RenameObject(lens, "Lens");
    EXPECT_STREQ(lens->viewName(), "");
    editor.RenameObject(lens, "Sky");
    EXPECT_STREQ(lens->viewName(), "Sky");
    const std::string longer(40, 'x');
    editor.RenameObject(lens, longer);
    EXPECT_EQ(std::string(lens->viewName()), std::string(31, 'x'));
    // 30 letters and a two-byte character: the character does not fit.
    editor.RenameObject(lens, std::string(30, 'y') + "\xC3\xA9");
    EXPECT_EQ(std::string(lens->viewName()), std::string(30, 'y'));
    editor.RenameObject(nullptr, "none");
    // The layer and parent of an object.
    EXPECT_EQ(editor.LayerOf(lens), picture_->viewCurrentOpLayer());
    EXPECT_EQ(editor.LayerOf(picture_->viewCurrentOpLayer()), picture_->viewCurrentOpLayer());
    EXPECT_EQ(editor.ParentOf(lens), picture_->viewCurrentOpLayer());
    EXPECT_EQ(editor.ParentOf(nullptr), nullptr);
    session_->setCurrentPicture(nullptr);
    EXPECT_EQ(editor.LayerOf(lens), nullptr);
    session_->setCurrentPicture(picture_.get());
}
