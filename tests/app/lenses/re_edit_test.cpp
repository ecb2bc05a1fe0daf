// Re-editing recorded operations: which editor each kind code opens and what
// it is built with (every kind from 1 to 109, over an area, painted with a
// brush and carried by a stroke), lenses and other graphics double-clicked,
// the brush options' soft commit and rebuild, and the re-application and
// removal of an operation in its lens.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/library_dialogs/image_clip_dlgs.h"
#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/stroke_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/message_map.h"
#include "support/bred_drive.h"

using app::lenses::CLensEditor;
using app::dialogs::toolpanes::CToolOptionsDlg;

namespace {

// An operation of any kind code, carrying another when told.
class EditKindOp : public TestOp {
public:
    explicit EditKindOp(std::int16_t kind, BRED_OP* carries = nullptr)
        : TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PROBE_OP_CLASS_ID)), carried(carries) {
        settings.kind = kind;
    }
    BRED_OP* viewEffectOp() override { return carried; }
    BRED_OP* carried;
};

// A painting operation of any kind code over an area (the fill
// interpreter).
class EditAreaOp : public PAINT_OP {
public:
    explicit EditAreaOp(std::int16_t k) : kind(k) { setBrushLink(GRAPHIST_GI_OP::viewDefaultFillInterp()); }
    ~EditAreaOp() override { setBrushLink(nullptr); }
    std::int16_t viewKind() const override { return kind; }
    std::int16_t kind;
};

// A recorded operation adding its value over its box when replayed.
class RecordedAddOp : public TestOp {
public:
    using TestOp::TestOp;
    Boolean isRecordable() override { return TRUE; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        Boolean made = FALSE;
        *out = _duplicateWith<RecordedAddOp>(mgr, &made, "RecordedAddOp::duplicate",
                                             [this] { return new (std::nothrow) RecordedAddOp(settings); });
        if (*out && made) INT_OBJECT::_copyTo(*out);
        if (is_new) *is_new = made;
    }
};

// The effect dialogs by kind, typed again from the dispatch table: the class,
// its template and its arguments, S standing for the stroke argument.
const std::map<int, std::string>& effectDialogs() {
    static const std::map<int, std::string> rows = {
        {1, "CEraseDlg 6222 (op main 1)"},
        {2, "CBlurDlg 260 (op main 1 S)"},
        {3, "CSharpenDlg 261 (op main 1 S)"},
        {5, "CRasterizeClipDlg 6185 (op 0 1 main)"},
        {6, "CBrightenDlg 6217 (op main 1 S)"},
        {7, "CDarkenDlg 20500 (op main 1 S)"},
        {9, "CPosterizeDlg 20503 (op main 1 S)"},
        {10, "CMagnifyDlg 20492 (op main 1 S)"},
        {11, "CReduceDlg 20493 (op main 1 S)"},
        {12, "CThresholdDlg 6322 (op main 1 S)"},
        {13, "CColorSpreadDlg 6227 (op main 1)"},
        {14, "CMotionBlurDlg 20496 (op main 1 S)"},
        {15, "CMosaicDlg 20494 (op main 1 S)"},
        {16, "CAddNoiseDlg 257 (op main 1 S)"},
        {18, "CMaximumDlg 20489 (op main 1 S)"},
        {19, "CMinimumDlg 20490 (op main 1 S)"},
        {20, "CMedianDlg 20491 (op main 1 S)"},
        {21, "CAverageDlg 256 (op main 1 S)"},
        {22, "CEffectDlg 6361 (op 6361 main 0 0 1 S Negative)"},
        {23, "CContrastDlg 6218 (op main 1 S)"},
        {24, "CDespeckleDlg 6219 (op main 1 S)"},
        {25, "CEmbossDlg 20495 (op main 1 S)"},
        {26, "CGaussianBlurDlg 20499 (op main 1 S)"},
        {27, "CEffectDlg 6361 (op 6361 main 0 0 1 S Find Edges)"},
        {29, "CHistogramDlg 6261 (op main 1 S)"},
        {30, "CEffectDlg 6361 (op 6361 main 0 0 1 S Equalize)"},
        {32, "CEffectDlg 6361 (op 6361 main 0 0 1 S Grayscale)"},
        {33, "CEffectDlg 6361 (op 6361 main 0 0 1 S Cylinder)"},
        {34, "CEffectDlg 6361 (op 6361 main 0 0 1 S Sphere)"},
        {35, "CRippleDlg 12000 (op main 1 S)"},
        {36, "CEffectDlg 6361 (op 6361 main 0 0 1 S Enhance Edges)"},
        {37, "CTraceContoursDlg 20501 (op main 1 S)"},
        {38, "CPatternFillDlg 6232 (op main 1 1)"},
        {39, "CColorFillDlg 6213 (op main 1 6213 0)"},
        {42, "CTwirlDlg 6201 (op main 1 S)"},
        {44, "CPhotoGrainDlg 259 (op main 1 S)"},
        {45, "CDiffuseDlg 20498 (op main 1 S)"},
        {46, "CCrystallizeDlg 258 (op main 1 S)"},
        {47, "CPointillizeDlg 20497 (op main 1 S)"},
        {50, "CDeinterlaceDlg 6352 (op main 1 S)"},
        {51, "CEffectDlg 6361 (op 6361 main 0 0 1 S Video Color)"},
        {53, "CColorChangeDlg 30724 (op main 1 S)"},
        {80, "CRasterizeClipDlg 6185 (op 1 1 main)"},
        {82, "CHighlightedTextureDlg 6231 (op main 1)"},
        {83, "CSelectiveColorDlg 6262 (op main 1 S)"},
        {84, "CHistogramDlg 6261 (op main 1 S)"},
        {85, "CEndPointsDlg 6252 (op main 1 S)"},
        {86, "CToneCastDlg 6266 (op main 1 S)"},
        {87, "CUnsharpMaskDlg 6278 (op main 1 S)"},
        {89, "CBorderFillDlg 6220 (op main 1 6220 0)"},
        {92, "CShearDlg 6191 (op main 1 S)"},
        {93, "CShiftDlg 6181 (op main 1 S)"},
        {94, "CRotateDlg 6192 (op main 1 S)"},
        {95, "CScaleDlg 6193 (op main 1 S)"},
        {96, "CFlipDlg 6195 (op main 1 S)"},
        {97, "CPerspectiveDlg 6194 (op main 1 S)"},
        {99, "CFetchImageDlg 6468 (op 1 main)"},
        {105, "CEffectDlg 6361 (op 6361 main 0 0 1 S Fill Background)"},
        {106, "CWaveDlg 6478 (op main 1 S 2)"},
        {107, "CCWaveDlg 6487 (op main 1 S)"},
        {108, "C3DBevelDlg 6488 (op main 1 6488 0)"},
        {109, "C3DColumnDlg 6514 (op main 1 6514 0)"},
    };
    return rows;
}

// The options dialogs by kind (built with 1 and null), typed again.
const std::map<int, std::string>& optionDialogs() {
    static const std::map<int, std::string> rows = {
        {1, "CEraseBrushOptionsDlg 175"},        {2, "CSharpenBlurOptionsDlg 177"},
        {3, "CSharpenBlurOptionsDlg 177"},       {4, "CCloneBrushOptionsDlg 205"},
        {6, "CDodgeBurnOptionsDlg 189"},         {7, "CDodgeBurnOptionsDlg 189"},
        {8, "CRevealBrushOptionsDlg 209"},       {9, "CPosterizeBrushOptionsDlg 185"},
        {12, "CThresholdBrushOptionsDlg 20488"}, {31, "CSmudgeOptionsDlg 174"},
        {39, "CPaintBrushOptionsDlg 167"},       {52, "CWaterBrushOptionsDlg 176"},
        {53, "CColorChangeBrushOptionsDlg 186"}, {54, "CNeonBrushOptionsDlg 6305"},
        {55, "CBucketFillOptionsDlg 211"},       {88, "CLineToolOptionsDlg 178"},
    };
    return rows;
}

// The kinds whose dialog depends on how they were applied, and those always
// edited by their options.
bool effectOrBrush(int kind) {
    for (int k : {1, 2, 3, 6, 7, 9, 10, 12, 39, 53})
        if (k == kind) return true;
    return false;
}
bool brushOnly(int kind) {
    for (int k : {4, 8, 31, 52, 54, 55, 88})
        if (k == kind) return true;
    return false;
}
bool opensNothing(int kind) {
    for (int k : {28, 40, 41, 43, 48, 49, 81, 90, 91, 98})
        if (k == kind) return true;
    return (kind >= 57 && kind <= 79) || (kind >= 100 && kind <= 104);
}

std::string withStroke(std::string line, bool stroke) {
    const std::size_t at = line.find(" S");
    if (at != std::string::npos) line.replace(at, 2, stroke ? " stroke" : " none");
    return line;
}

class ReEditTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        display_ = giveDisplay(*picture_);
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        editor().reset();
    }
    void TearDown() override {
        editor().build_dialogs = true;
        editor().reset();
        editor().pane_runner = nullptr;
        BredTest::TearDown();
    }
    static CLensEditor& editor() { return CLensEditor::instance(); }

    // The dialogs the editing of op built, each with the objects it got.
    std::vector<std::string> builds() const {
        std::vector<std::string> out;
        for (const std::string& call : editor().calls())
            if (call.rfind("build ", 0) == 0) out.push_back(call.substr(6));
        return out;
    }
    std::vector<std::string> edit(BRED_OP* op, GRAPHIC* graphic = nullptr) {
        editor().reset();
        editor().build_dialogs = false;
        editor().EditOperation(op, graphic);
        EXPECT_FALSE(statusFailed());
        return builds();
    }
    LENS* addLens(BBOX box) {
        LENS* lens = nullptr;
        picture_->addLens(ownRegion(box.top, box.left, box.right, box.bottom), &lens);
        EXPECT_NE(lens, nullptr);
        return lens;
    }
    // A painting probe recorded in the lens (adding add over its box).
    BRED_OP* record(LENS* lens, std::uint8_t add, std::int16_t kind = 2) {
        performOnLens(lens, add, kind);
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        return ops.empty() ? nullptr : ops.back();
    }

    MEMORY_PIX_STORE* display_ = nullptr;
    std::vector<std::string> shown_;
};

}  // namespace

// Every kind from 1 to 109, painted with a brush, applied over an area and
// carried by a stroke: the dialog built (or none) and its arguments.
TEST_F(ReEditTest, EachKindOpensItsEditorWithItsArguments) {
    for (int kind = 1; kind <= 109; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const auto effect = effectDialogs().find(kind);
        const auto options = optionDialogs().find(kind);
        const std::string options_line = options == optionDialogs().end() ? "" : options->second + " (1 none) op none";
        std::vector<std::string> brushed, area, stroked;
        if (opensNothing(kind)) {
        } else if (brushOnly(kind)) {
            if (!options_line.empty()) brushed = area = stroked = {options_line};
        } else if (effectOrBrush(kind)) {
            if (!options_line.empty()) brushed = {options_line};
            if (effect != effectDialogs().end()) area = {withStroke(effect->second, false)};
        } else if (effect != effectDialogs().end()) {
            brushed = area = {withStroke(effect->second, false)};
        }
        // Carried by a stroke: the effect's dialog with the stroke (39 by
        // its interpreter, Smudge and Water by the stroke's options).
        if (kind == 31 || kind == 52 || kind == 39) stroked = {options_line};
        else if (!opensNothing(kind) && !brushOnly(kind) && effect != effectDialogs().end())
            stroked = {withStroke(effect->second, true)};
        if (kind == 56) brushed = area = stroked = {};

        EditKindOp brushed_op(static_cast<std::int16_t>(kind));
        EXPECT_EQ(edit(&brushed_op), brushed) << "painted with a brush";
        EditAreaOp area_op(static_cast<std::int16_t>(kind));
        EXPECT_EQ(edit(&area_op), area) << "over an area";
        EditKindOp carried(static_cast<std::int16_t>(kind));
        EditKindOp stroke(56, &carried);
        EXPECT_EQ(edit(&stroke), stroked) << "carried by a stroke";
        if (!stroked.empty()) {
            // The effect dialog gets the carried effect and the stroke; the
            // Smudge and Water options the stroke itself.
            const std::vector<INT_OBJECT*>& objects = editor().callObjects().back();
            ASSERT_EQ(objects.size(), 2u);
            if (kind == 31 || kind == 52) EXPECT_EQ(objects[0], &stroke);
            else if (kind == 39 || brushOnly(kind)) EXPECT_EQ(objects[0], &carried);
            else EXPECT_EQ(objects, (std::vector<INT_OBJECT*>{&carried, &stroke}));
        }
    }
    // Codes outside the table open nothing.
    for (std::int16_t kind : {0, 110, -3}) {
        EditKindOp op(kind);
        EXPECT_TRUE(edit(&op).empty()) << kind;
    }
}

// A stroke carrying a stroke: its innermost Smudge or Water opens the
// options on the carried stroke; anything else nothing.
TEST_F(ReEditTest, AStrokeCarryingAStrokeEditsItsInnermostSmudgeOrWater) {
    EditKindOp smudge(31), blur(2);
    EditKindOp inner_smudge(56, &smudge), inner_blur(56, &blur);
    EditKindOp outer_smudge(56, &inner_smudge), outer_blur(56, &inner_blur);
    EXPECT_EQ(edit(&outer_smudge), std::vector<std::string>{"CSmudgeOptionsDlg 174 (1 none) op none"});
    EXPECT_EQ(editor().callObjects().back().front(), &inner_smudge);
    EXPECT_TRUE(edit(&outer_blur).empty());
}

// A lens opens its properties; an operation its kind's dialog; another
// graphic the dialog of its first operation, with itself as the graphic;
// the graphic of an operation is the current layer's lens that holds it.
TEST_F(ReEditTest, ObjectsOpenTheEditorOfWhatTheyAre) {
    LENS* lens = addLens(BBOX(10, 10, 40, 40));
    BRED_OP* blur = record(lens, 5, 2);
    ASSERT_NE(blur, nullptr);
    ASSERT_NO_FAILURE();

    editor().build_dialogs = false;
    editor().EditObject(lens);
    EXPECT_EQ(builds(), std::vector<std::string>{"CLensPropsDlg (graphic main)"});

    editor().reset();
    editor().EditObject(blur);
    EXPECT_EQ(builds(), std::vector<std::string>{"CSharpenBlurOptionsDlg 177 (1 none) op graphic"});
    EXPECT_EQ(editor().callObjects().back(), (std::vector<INT_OBJECT*>{blur, lens}));

    // An RTOP: the dialog of its first operation.
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    ASSERT_NO_FAILURE();
    ASSERT_NE(rtop, nullptr);
    EditKindOp negative(22);
    rtop->addOp(&negative, nullptr, nullptr, picture_.get());
    ASSERT_NO_FAILURE();
    editor().reset();
    editor().EditObject(rtop);
    EXPECT_EQ(builds(), std::vector<std::string>{"CEffectDlg 6361 (op 6361 main 0 0 1 none Negative)"});
    ASSERT_NO_FAILURE();
}

// The options dialogs: the picture soft-committed first, the dialog handed
// the operation and its graphic; a user exception leaving it rebuilds the
// picture from its op layers and goes on to the caller.
TEST_F(ReEditTest, BrushOptionsCommitFirstAndRebuildAfterAUserException) {
    LENS* lens = addLens(BBOX(10, 10, 40, 40));
    BRED_OP* blur = record(lens, 5, 2);
    ASSERT_NE(blur, nullptr);
    std::vector<std::string> seen;
    std::int32_t commits_seen = -1;
    bool raise = false;
    editor().pane_runner = [&](CToolOptionsDlg& dialog) {
        const bool sharpen_blur = dynamic_cast<app::dialogs::toolpanes::CSharpenBlurOptionsDlg*>(&dialog) != nullptr;
        seen.push_back(std::string(sharpen_blur ? "CSharpenBlurOptionsDlg" : "another") + " " +
                       std::to_string(dialog.GetEditFlag()));
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        EXPECT_EQ(dialog.GetEditedOp(), blur);
        EXPECT_EQ(dialog.GetEditedGraphic(), lens);
        commits_seen = picture_->soft_commits;
        if (raise) throw platform::ui::UserException{};
        return platform::ui::ID_CANCEL;
    };
    const std::int32_t commits = picture_->soft_commits;
    const std::int32_t rebuilds = picture_->rebuilds;
    editor().EditObject(blur);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(seen, std::vector<std::string>{"CSharpenBlurOptionsDlg 1"});
    EXPECT_EQ(commits_seen, commits + 1);
    EXPECT_EQ(picture_->rebuilds, rebuilds);

    raise = true;
    EXPECT_THROW(editor().EditObject(blur), platform::ui::UserException);
    EXPECT_EQ(picture_->rebuilds, rebuilds + 1);
    EXPECT_EQ(opsOf(lens->viewOpList()), std::vector<BRED_OP*>{blur});
}

// ReapplyObject: an operation re-rendered in its lens (the lens's
// operations replayed over its area), a lens or nothing left alone;
// RemoveObject takes one operation out of its lens and repaints.
TEST_F(ReEditTest, ReapplyAndRemoveWorkOnTheOperationInItsLens) {
    LENS* lens = addLens(BBOX(10, 10, 40, 40));
    BRED_OP* first = nullptr;
    BRED_OP* second = nullptr;
    TestOpSettings s;
    s.box = lens->viewRegionBox();
    s.cacheable = FALSE;
    s.kind = 2;
    RecordedAddOp five(s, "five");
    lens->addOp(&five, nullptr, &first, picture_.get());
    RecordedAddOp seven(s, "seven");
    lens->addOp(&seven, nullptr, &second, picture_.get());
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    const std::int32_t updates = picture_->area_updates;
    editor().ReapplyObject(lens);
    editor().ReapplyObject(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->area_updates, updates) << "a lens re-applies nothing";
    // The operation changed in place, then re-applied over the box it
    // affects in its lens.
    static_cast<TestOp*>(first)->settings.box = BBOX(15, 15, 30, 30);
    editor().ReapplyObject(first);
    ASSERT_FALSE(statusFailed()) << statusLocation() << ": " << statusMessage();
    ASSERT_EQ(picture_->area_updates, updates + 1);
    BBOX now;
    lens->viewOpBox(picture_.get(), first, &now);
    EXPECT_FALSE(now.isEmpty());
    EXPECT_EQ(picture_->noted_areas.back(), now);

    editor().RemoveObject(lens);
    EXPECT_EQ(opsOf(lens->viewOpList()).size(), 2u) << "only an operation is removed";
    editor().RemoveObject(first);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(opsOf(lens->viewOpList()), std::vector<BRED_OP*>{second});
    EXPECT_EQ(picture_->area_updates, updates + 2) << "the removal repaints";
    EXPECT_EQ(editor().count("RemoveObject"), 2);
}

// The image-clip dialogs built and run: Rasterize in mode 0 for kind 5 and
// 1 for kind 80 (value 1, the main window; an operation that is no raster
// op opens nothing); Fetch Image new with (op, 1),
// put aside when it asks to stay alive and resumed, with the way its clip
// window closed, by the next Fetch Image edit.
TEST_F(ReEditTest, ImageClipDialogsAreBuiltAndAFetchImagePutAsideResumes) {
    using app::library_dialogs::CImageClipDlg;
    using app::library_dialogs::CFetchImageDlg;
    std::vector<std::string> runs;
    CImageClipDlg* first_fetch = nullptr;
    CImageClipDlg::SetModalUser([&](CImageClipDlg& dialog) {
        std::string line = std::string(dialog.GetClassName()) + " " + std::to_string(dialog.GetMode());
        if (auto* fetch = dynamic_cast<CFetchImageDlg*>(&dialog)) {
            line += " resumed " + std::to_string(fetch->ResumedWith());
            // The first run asks to stay alive (its clip edited apart).
            if (!first_fetch) {
                first_fetch = fetch;
                fetch->SetStaysAlive(true);
            }
        }
        runs.push_back(line);
        return CImageClipDlg::IDCANCEL;
    });
    EditKindOp rasterize(5), reveal(80), fetch(99);
    editor().EditOperation(&rasterize, nullptr);
    editor().EditOperation(&reveal, nullptr);
    editor().EditOperation(&fetch, nullptr);
    app::library_dialogs::PutAsideFetchImage& aside = app::library_dialogs::putAsideFetchImage();
    EXPECT_EQ(aside.dialog, first_fetch);
    EXPECT_EQ(aside.operation, &fetch);
    aside.closed_with = CImageClipDlg::IDOK;  // the clip window closed with OK
    editor().EditOperation(&fetch, nullptr);
    EXPECT_EQ(aside.dialog, nullptr) << "taken back and deleted after its run";
    CImageClipDlg::SetModalUser(nullptr);
    EXPECT_EQ(runs, (std::vector<std::string>{"CFetchImageDlg 1 resumed 0", "CFetchImageDlg 1 resumed 1"}));
    const std::vector<std::string> built = builds();
    ASSERT_EQ(built.size(), 4u);
    EXPECT_EQ(built[3], "CFetchImageDlg 6468 (resumed 1)");
}
