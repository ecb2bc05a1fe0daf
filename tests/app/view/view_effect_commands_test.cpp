// The picture view's effect, fill and lens commands over a picture on file
// with three lenses, shown in a real view: the effect table walked id by id
// to its operation's class, dialog, template and caption; every dialog of
// the table over a lens's recorded operation ended without a change leaving
// the step before it to Undo; the generic
// Negative dialog applying on OK untouched, its opacity carried from one
// view to another, its range message and its Cancel; Wave's selection flag; Fetch Image while a source image is
// edited; the plug-in steps; the arrange, group and lens commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/controls/controls_fixture.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dialog_table.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/lenses/lens_editor.h"
#include "app/library_dialogs/image_clip_dlgs.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/model/session/session_parts.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/cached_objects.h"
#include "engine/paint/color_spread_op.h"
#include "engine/model/session/selection.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"

using namespace app::view;
using app::document::CVitrelDoc;
using app::effect_dialogs::CEffectDlg;
using app::effect_dialogs::EffectDialogRow;
using app::effect_dialogs::effectDialogOfClass;
using app::effect_dialogs::effectDialogOfKind;
using app::effect_dialogs::effectDialogRows;
using app::effect_dialogs::CEffectRecordDlg;
using app::effect_dialogs::CWaveDlg;
using app::library_dialogs::CImageClipDlg;

namespace {

// What a modal run of an effect or fill dialog showed.
struct EfxShown {
    std::string dialog;
    int template_id = 0;
    std::string caption;
    BRED_OP* op = nullptr;
    int opacity = 0;
    int lens_selected = -1;  // Wave only
};

// The host of the commands: menu texts, re-enabled items and a plug-in run
// that records its steps.
class EfxHost : public EffectCommandHost {
public:
    class Run : public PlugInEffectRun {
    public:
        explicit Run(EfxHost* host) : host_(host) {}
        void setName(const char* name) override { host_->steps.push_back(std::string("name ") + name); }
        void beginPlugIn() override {
            host_->steps.push_back("begin");
            if (host_->fail_begin) reportError(-1, "no filter", "test");
        }
        void acquireParams(bool* cancelled) override {
            host_->steps.push_back("acquire");
            *cancelled = host_->cancel_params;
            if (host_->fail_acquire) reportError(-48203, "The plug-in was built for another host", "test");
        }
        BRED_OP* viewOp() override {
            host_->steps.push_back("perform");
            return &negative_;
        }
        void endPlugIn() override { host_->steps.push_back("end"); }

    private:
        EfxHost* host_;
        NEGATIVE_OP negative_;
    };
    std::string MenuString(int id) override { return id == 56003 ? menu_text : std::string(); }
    void EnableMenuItem(int id) override { enabled.push_back(id); }
    void UpdateOpListTree() override { ++tree_updates; }
    bool CompleteLensInProgress(bool ask) override {
        asked_complete += ask ? 1 : 0;
        return complete_answer;
    }
    void WakeIdle() override {}
    std::unique_ptr<PlugInEffectRun> MakePlugInRun() override { return std::make_unique<Run>(this); }

    std::string menu_text;
    std::vector<int> enabled;
    int tree_updates = 0;
    std::vector<std::string> steps;
    bool fail_begin = false;
    bool fail_acquire = false;
    bool cancel_params = false;
    bool complete_answer = true;
    int asked_complete = 0;
};

// A source image edited in its own window (or none).
class EfxSurroundings : public ViewSurroundings {
public:
    LENS_TRANSFORM_EFFECT_OP* SourceEditOp() override { return source_edit; }
    LENS_TRANSFORM_EFFECT_OP* source_edit = nullptr;
};

// The routing target of a view.
class EfxTarget : public platform::ui::CommandTarget {};

// One picture window: a document over the picture and its view.
struct EfxWindow {
    std::unique_ptr<CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    CVitrelView* view = nullptr;
    EfxTarget target;
};

class EffectCommandsTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        app::lenses::CLensEditor::instance().reset();
        SetEffectCommandHost(&host_);
        CVitrelView::SetSurroundings(&around_);
        CEffectRecordDlg::SetModalUser([this](CEffectRecordDlg& dialog) {
            EfxShown seen{dialog.GetClassName(), dialog.GetTemplateId(), dialog.GetCaption(), dialog.GetOp(),
                          dialog.GetOpacity()};
            shown_.push_back(seen);
            if (user_) user_(dialog);
        });
        CImageClipDlg::SetModalUser([this](CImageClipDlg& dialog) {
            clips_.push_back(std::string(dialog.GetClassName()) + " " + std::to_string(dialog.GetMode()) + " " +
                             dialog.GetCaption() + (dialog.GetParent() ? " parent" : ""));
            return CImageClipDlg::IDCANCEL;
        });
        const std::string name = folder_ / "effects.vtl";
        VL_PATH path(name.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 7);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
        for (int i = 0; i < 3; ++i) {
            REGION* region = REGION::create(
                RECTANGLE::create(LONG_POINT(4 + 10 * i, 3 + 5 * i), LONG_POINT(30 + 10 * i, 25 + 5 * i)), "test");
            LENS* lens = nullptr;
            picture_->addLens(region, &lens);
            ASSERT_NO_FAILURE();
            lenses_.push_back(lens);
        }
        open(first_);
    }
    void TearDown() override {
        for (EfxWindow* window : {&first_, &second_}) {
            if (window->view) window->view->OnDestroy();
            window->host.reset();
            window->view = nullptr;
            window->document.reset();
        }
        CEffectRecordDlg::SetModalUser(nullptr);
        CImageClipDlg::SetModalUser(nullptr);
        CVitrelView::SetSurroundings(nullptr);
        SetEffectCommandHost(nullptr);
        app::lenses::CLensEditor::instance().reset();
        for (const auto& [getter, maker] : saved_makers_) registerCachedObject(getter.c_str(), maker);
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    void open(EfxWindow& window) {
        window.document = std::make_unique<CVitrelDoc>();
        window.document->m_pPicture = picture_.get();
        window.host = std::make_unique<QWidget>();
        window.host->resize(120, 90);
        window.view = new CVitrelView(window.document.get(), window.host.get());
        window.view->setGeometry(0, 0, 120, 90);
        window.host->show();
        QApplication::processEvents();
        ASSERT_TRUE(window.view->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        AddEffectCommands(*window.view, window.target);
        session_->setCurrentBred(window.view->GetBred());
    }
    // Runs a command as the router does (the user exception absorbed).
    // An effect dialog proper it opens is seen as the recorded ones are and
    // answered by effect_user_ (cancelled without one; cancelled too when
    // the user left it open).
    void run(EfxWindow& window, int id) {
        ASSERT_TRUE(window.target.hasCommand(id)) << id;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            shown_.push_back(EfxShown{dialog->GetClassName(), dialog->templateId(),
                                      dialog->windowTitle().toStdString(), dialog->operation(),
                                      dialog->opacityPercent()});
            // The Wave dialog's Seamless Edges: on when a lens is selected.
            if (auto* wave = dynamic_cast<CWaveDlg*>(dialog)) shown_.back().lens_selected = wave->seamless() ? 1 : 0;
            if (effect_user_) effect_user_(*dialog);
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        watch.start();
        platform::ui::runAbsorbingUserException([&] { window.target.runCommand(id); });
    }
    // The getter hands out negatives from now on (when it hands out nothing).
    void lendNegative(const char* getter) {
        if (viewCachedObject(getter)) return;
        CachedObjectMaker before = nullptr;
        for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable())
            if (entry.name == getter) before = entry.make;
        saved_makers_.emplace_back(getter, before);
        registerCachedObject(getter, makeCachedObject<NEGATIVE_OP>);
    }
    SELECTION* selection() { return picture_->viewSelection(); }
    void selectLenses(std::initializer_list<int> which) {
        selection()->clear(FALSE);
        for (int i : which) selection()->addLens(lenses_[i], FALSE);
        ASSERT_NO_FAILURE();
    }
    std::vector<GRAPHIC*> stackingOrder() {
        std::vector<GRAPHIC*> out;
        GRAPHIC* g = nullptr;
        Boolean found = FALSE;
        GRAPHIC_LIST* list = picture_->_viewGraphicList();
        for (list->viewFirst(&g, &found); found; list->viewNext(&g, &found)) out.push_back(g);
        return out;
    }

    EfxHost host_;
    EfxSurroundings around_;
    std::unique_ptr<PICTURE> picture_;
    std::vector<LENS*> lenses_;
    EfxWindow first_, second_;
    std::vector<EfxShown> shown_;
    std::vector<std::string> clips_;
    std::vector<std::string> messages_;
    std::function<void(CEffectRecordDlg&)> user_;
    std::function<void(CEffectDlg&)> effect_user_;
    std::vector<std::pair<std::string, CachedObjectMaker>> saved_makers_;
};

// The menu's effect commands: id, getter's class, dialog, template, caption
// string (generic dialog) and caption.
struct EfxRow {
    int id;
    std::int32_t class_id;
    const char* dialog;
    int template_id;
    int caption_id;
    const char* caption;
};
const EfxRow EFX_ROWS[] = {
    {32952, 99, "CAddNoiseDlg", 257, 0, "Add Noise"},
    {32953, 107, "CAverageDlg", 256, 0, "Average"},
    {32954, 177, "CCrystallizeDlg", 258, 0, "Crystallize"},
    {32955, 114, "CEmbossDlg", 20495, 0, "Emboss"},
    {32956, 168, "CPhotoGrainDlg", 259, 0, "Photo Grain"},
    {32957, 178, "CPointillizeDlg", 20497, 0, "Pointillize"},
    {32958, 6, "CMagnifyDlg", 20492, 0, "Magnify"},
    {32959, 103, "CMaximumDlg", 20489, 0, "Maximum"},
    {32960, 108, "CMedianDlg", 20491, 0, "Median"},
    {32961, 104, "CMinimumDlg", 20490, 0, "Minimum"},
    {32962, 98, "CMosaicDlg", 20494, 0, "Mosaic"},
    {32963, 96, "CMotionBlurDlg", 20496, 0, "Motion Blur"},
    {32964, 88, "CReduceDlg", 20493, 0, "Reduce"},
    {32966, 84, "CBrightenDlg", 6217, 0, "Brighten"},
    {32967, 85, "CDarkenDlg", 20500, 0, "Darken"},
    {32968, 119, "CContrastDlg", 6218, 0, "Contrast"},
    {32969, 213, "CColorChangeDlg", 30724, 0, "Color Change"},
    {32970, 126, "CEffectDlg", 6361, 5429, "Equalize"},
    {32971, 83, "CPosterizeDlg", 20503, 0, "Posterize"},
    {32972, 110, "CEffectDlg", 6361, 5421, "Negative"},
    {32973, 245, "CEndPointsDlg", 6252, 0, "End Points"},
    {32974, 124, "CHistogramDlg", 6261, 0, "Histogram"},
    {32975, 243, "CSelectiveColorDlg", 6262, 0, "Selective Color Correction"},
    {32976, 246, "CToneCastDlg", 6266, 0, "Tone Cast"},
    {32977, 81, "CBlurDlg", 260, 0, "Blur"},
    {32978, 112, "CDespeckleDlg", 6219, 0, "Despeckle"},
    {32979, 174, "CDiffuseDlg", 20498, 0, "Diffuse"},
    {32980, 116, "CGaussianBlurDlg", 20499, 0, "Gaussian Blur"},
    {32981, 82, "CSharpenDlg", 261, 0, "Sharpen"},
    {32982, 120, "CEffectDlg", 6361, 5426, "Find Edges"},
    {32983, 141, "CEffectDlg", 6361, 5435, "Enhance Edges"},
    {32984, 144, "CTraceContoursDlg", 20501, 0, "Trace Contours"},
    {32985, 247, "CUnsharpMaskDlg", 6278, 0, "Unsharp Mask"},
    {32986, 138, "CRippleDlg", 12000, 0, "Ripple"},
    {32987, 134, "CEffectDlg", 6361, 5432, "Cylinder"},
    {32988, 136, "CEffectDlg", 6361, 5433, "Sphere"},
    {32989, 161, "CTwirlDlg", 6201, 0, "Twirl"},
    {32990, 259, "CShiftDlg", 6181, 0, "Shift"},
    {32991, 257, "CShearDlg", 6191, 0, "Shear"},
    {32992, 263, "CRotateDlg", 6192, 0, "Rotate"},
    {32993, 261, "CScaleDlg", 6193, 0, "Scale"},
    {32994, 267, "CPerspectiveDlg", 6194, 0, "Perspective"},
    {32995, 265, "CFlipDlg", 6195, 0, "Flip"},
    {32996, 0, "CFetchImageDlg", 6468, 0, "Fetch Image"},
    {33846, 323, "CWaveDlg", 6478, 0, "Wave"},
    {33847, 325, "CCWaveDlg", 6487, 0, "CWave"},
    {32997, 140, "CEffectDlg", 6361, 5258, "Grayscale"},
    {32998, 86, "CThresholdDlg", 6322, 0, "Threshold"},
    {32999, 207, "CDeinterlaceDlg", 6352, 0, "De-interlace"},
    {33000, 209, "CEffectDlg", 6361, 5449, "Video Color"},
};

TEST_F(EffectCommandsTest, EveryEffectIdOpensItsDialogOnItsGettersOperation) {
    const std::vector<EffectCommandRow>& rows = effectCommandRows();
    ASSERT_EQ(rows.size(), std::size(EFX_ROWS));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EfxRow& want = EFX_ROWS[i];
        const EffectCommandRow& row = rows[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(row.class_id, want.class_id);
        EXPECT_STREQ(row.dialog, want.dialog);
        EXPECT_EQ(row.template_id, want.template_id);
        EXPECT_EQ(row.caption_id, want.caption_id);
        EXPECT_STREQ(row.caption, want.caption);
        if (!row.getter) continue;
        // A getter whose class is built hands out an object of the row's
        // class; a dialog of the effect dialog table is the row of its kind.
        if (PERS_OBJECT* made = viewCachedObject(row.getter)) {
            EXPECT_EQ(made->viewClassId(), want.class_id);
            if (const EffectDialogRow* dialog = effectDialogOfClass(want.class_id)) {
                auto* op = dynamic_cast<BRED_OP*>(made);
                ASSERT_NE(op, nullptr);
                EXPECT_EQ(effectDialogOfKind(op->viewKind()), dialog);
            }
        }
    }
    // Each command sent by id (the three without a menu entry among them)
    // opens its dialog on the getter's operation; Cancel applies nothing.
    for (const EffectCommandRow& row : rows) {
        SCOPED_TRACE(row.id);
        shown_.clear();
        clips_.clear();
        if (row.getter) lendNegative(row.getter);
        run(first_, row.id);
        if (!row.getter) {
            EXPECT_EQ(clips_, (std::vector<std::string>{"CFetchImageDlg 0 Fetch Image"}));
            continue;
        }
        // Threshold prepares its histogram first: without a current brush
        // (the brush palette makes none yet) it counts it alone and opens
        // its dialog like the others.
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].dialog, row.dialog);
        EXPECT_EQ(shown_[0].template_id, row.template_id);
        EXPECT_EQ(shown_[0].caption, row.caption);
        EXPECT_EQ(shown_[0].op, viewCachedObject(row.getter));
    }
    for (const std::string& message : messages_) ADD_FAILURE() << message;
    EXPECT_NO_FAILURE();
}

// The effect dialog table: every row is a command's, and its maker builds
// the dialog with the arguments the lens editor gives (the main window as
// parent, Apply not allowed here, a stroke operation or none).
TEST_F(EffectCommandsTest, TheEffectDialogTableMakesEachDialogWithTheArgumentsGiven) {
    QMainWindow main_window;
    STROKE_EFFECT_OP stroke;
    const std::vector<EffectDialogRow>& table = effectDialogRows();
    int made = 0;
    EXPECT_EQ(table.size(), 8u + 13u + 2u + 4u + 5u + 2u + 10u + 4u + 1u)
        << "the generic effects, the simple dialogs, Unsharp Mask, Threshold, the four transform dialogs, Shift, "
           "Perspective, Twirl, Reduce, Ripple, Wave and CWave, the ten numeric dialogs, End Points, Histogram, "
           "Selective Color and Tone Cast, Color Change";
    for (const EffectDialogRow& dialog_row : table) {
        SCOPED_TRACE(dialog_row.caption);
        const EffectCommandRow* command = nullptr;
        for (const EffectCommandRow& row : effectCommandRows())
            if (row.class_id == dialog_row.class_id) command = &row;
        ASSERT_NE(command, nullptr) << "every dialog of the table has its command";
        EXPECT_STREQ(command->dialog, dialog_row.dialog);
        // Cylinder and Sphere have their effects but no operations yet.
        auto* op = dynamic_cast<BRED_OP*>(viewCachedObject(command->getter));
        if (!op) continue;
        ++made;
        EXPECT_EQ(op->viewKind(), dialog_row.kind);
        for (BRED_OP* stroke_op : {static_cast<BRED_OP*>(nullptr), static_cast<BRED_OP*>(&stroke)}) {
            std::unique_ptr<CEffectDlg> dialog = dialog_row.make(op, &main_window, false, stroke_op);
            ASSERT_NE(dialog, nullptr);
            EXPECT_STREQ(dialog->GetClassName(), dialog_row.dialog);
            EXPECT_EQ(dialog->templateId(), dialog_row.template_id);
            EXPECT_FALSE(dialog->isApplyAllowed());
            EXPECT_FALSE(dialog->isChanged()) << "the main window as parent: OK applies only after a change";
            EXPECT_EQ(dialog->operation(), stroke_op ? stroke_op : op);
            EXPECT_EQ(dialog->secondOperation(), stroke_op ? op : nullptr);
        }
    }
    EXPECT_GE(made, 21);
    EXPECT_EQ(effectDialogOfKind(105), nullptr) << "no Fill Background operation yet";
    EXPECT_NO_FAILURE();
}

// Every dialog of the table over a lens's recorded operation, opened as the
// lens editor opens it (the main window as parent, Apply allowed): Cancel,
// or OK without a change, takes no undo checkpoint and leaves the picture,
// so that the next Undo takes the recorded operation back, pixel for pixel.
TEST_F(EffectCommandsTest, EveryReopenedDialogEndedWithoutAChangeLeavesTheStepBeforeItToUndo) {
    QMainWindow main_window;
    const std::vector<std::uint8_t> original = pixels(*picture_);
    int walked = 0;
    for (const EffectDialogRow& dialog_row : effectDialogRows()) {
        SCOPED_TRACE(dialog_row.caption);
        const EffectCommandRow* command = nullptr;
        for (const EffectCommandRow& row : effectCommandRows())
            if (row.class_id == dialog_row.class_id) command = &row;
        ASSERT_NE(command, nullptr);
        auto* cached = dynamic_cast<BRED_OP*>(viewCachedObject(command->getter));
        if (!cached) continue;  // Cylinder and Sphere have no operations yet
        for (const int answer : {platform::ui::ID_CANCEL, platform::ui::ID_OK}) {
            SCOPED_TRACE(answer);
            selectLenses({0});
            session_->performOnCurrentBred(cached);
            ASSERT_NO_FAILURE();
            PERS_OBJECT* last = nullptr;
            Boolean found = FALSE;
            lenses_[0]->viewOpList()->viewLast(&last, &found);
            auto* recorded = dynamic_cast<BRED_OP*>(last);
            ASSERT_NE(recorded, nullptr);
            ASSERT_TRUE(recorded->isAttached());
            const std::vector<std::uint8_t> with_it = pixels(*picture_);
            const std::int32_t commits = picture_->soft_commits;
            {
                std::unique_ptr<CEffectDlg> dialog = dialog_row.make(recorded, &main_window, true, nullptr);
                dialog->showModeless();
                dialog->command(answer);
                EXPECT_FALSE(dialog->isVisible());
                EXPECT_FALSE(dialog->isApplied());
            }
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture_->soft_commits, commits) << "no checkpoint without an application";
            EXPECT_EQ(pixels(*picture_), with_it);
            UNDO_OP undo;
            session_->performOnCurrentBred(&undo);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixels(*picture_), original) << "the recorded operation undone";
            lenses_.assign(lenses_.size(), nullptr);
            LENS* lens = nullptr;
            std::size_t i = 0;
            for (picture_->_viewLensList()->viewFirst(&lens, &found); found && i < lenses_.size();
                 picture_->_viewLensList()->viewNext(&lens, &found))
                lenses_[i++] = lens;
            ASSERT_NE(lenses_[0], nullptr);
            EXPECT_EQ(lenses_[0]->viewOpList() ? lenses_[0]->viewOpList()->viewCount() : 0, 0);
        }
        ++walked;
    }
    EXPECT_GE(walked, 40);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

TEST_F(EffectCommandsTest, ACommandWhoseGetterAnswersNothingDoesNothing) {
    // The Color Spread command's getter made to answer nothing, as when its
    // object cannot be made.
    ASSERT_EQ(viewMadeCachedObject("ColorSpreadOp"), nullptr);
    registerCachedObject("ColorSpreadOp", []() -> PERS_OBJECT* { return nullptr; });
    ASSERT_EQ(viewCachedObject("ColorSpreadOp"), nullptr);
    run(first_, 32949);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(messages_.empty());
    registerColorSpreadOpClass();
}

// The generic dialog of Negative from its command: template 6361 with the
// caption, no preview, the brush button hidden. OK untouched applies the
// negative at the opacity shown (recorded on the selected lens, the lens
// inverted); 150 typed is refused by OK with the range message and 100
// set, the dialog staying open; 40 then applies at 0.4. In another view the
// dialog opens at 40; 70 applied, then cancelled, puts 40 back and takes
// the application back.
TEST_F(EffectCommandsTest, TheGenericNegativeAppliesOnOkAndCarriesItsOpacityToAnotherView) {
    auto* negative = dynamic_cast<NEGATIVE_OP*>(viewCachedObject("NegativeOp"));
    ASSERT_NE(negative, nullptr);
    selectLenses({0});
    const std::vector<std::uint8_t> before = pixels(*picture_);
    const auto recorded = [this] { return lenses_[0]->viewOpList() ? lenses_[0]->viewOpList()->viewCount() : 0; };
    const std::int32_t ops_before = recorded();
    const auto typeOpacity = [](CEffectDlg& dialog, const char* text) {
        auto* edit = dialog.controlAs<QLineEdit>(CEffectDlg::ID_OPACITY_EDIT);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };

    effect_user_ = [&](CEffectDlg& dialog) {
        EXPECT_EQ(dialog.controlAs<QLineEdit>(CEffectDlg::ID_OPACITY_EDIT)->text().toStdString(), "100");
        EXPECT_EQ(dialog.control(CEffectDlg::ID_BEFORE), nullptr) << "no preview";
        EXPECT_FALSE(dialog.control(CEffectDlg::ID_BRUSH)->isVisible());
        EXPECT_TRUE(dialog.control(CEffectDlg::ID_APPLY)->isEnabled());
        dialog.command(platform::ui::ID_OK);
    };
    run(first_, 32972);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].dialog, "CEffectDlg");
    EXPECT_EQ(shown_[0].template_id, 6361);
    EXPECT_EQ(shown_[0].caption, "Negative");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(recorded(), ops_before + 1) << "OK untouched applies on the selected lens";
    EXPECT_NE(pixels(*picture_), before);

    effect_user_ = [&](CEffectDlg& dialog) {
        typeOpacity(dialog, "150");
        controlstest::BoxRecorder boxes(&dialog);
        dialog.command(platform::ui::ID_OK);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
        EXPECT_TRUE(dialog.isVisible()) << "out of range: the dialog stays";
        EXPECT_EQ(dialog.controlAs<QLineEdit>(CEffectDlg::ID_OPACITY_EDIT)->text().toStdString(), "100");
        typeOpacity(dialog, "40");
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.isVisible());
    };
    run(first_, 32972);
    ASSERT_NO_FAILURE();
    float opacity = 0.0f;
    negative->viewOpacity(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.4f);
    EXPECT_EQ(recorded(), ops_before + 2);

    // Another view: the dialog opens at 40; 70 applied shows a negative at
    // 0.7; Cancel puts 40 back and takes the application back.
    open(second_);
    const std::vector<std::uint8_t> at_40 = pixels(*picture_);
    std::vector<std::uint8_t> applied;
    effect_user_ = [&](CEffectDlg& dialog) {
        typeOpacity(dialog, "70");
        dialog.command(CEffectDlg::ID_APPLY);
        EXPECT_TRUE(dialog.isApplied());
        negative->viewOpacity(&opacity);
        EXPECT_FLOAT_EQ(opacity, 0.7f);
        applied = pixels(*picture_);
        dialog.command(platform::ui::ID_CANCEL);
    };
    run(second_, 32972);
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[2].opacity, 40);
    EXPECT_NE(applied, at_40);
    EXPECT_EQ(pixels(*picture_), at_40) << "Cancel took the application back";
    negative->viewOpacity(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.4f);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
    EXPECT_NO_FAILURE();
}

TEST_F(EffectCommandsTest, WaveTellsWhetherALensIsSelected) {
    lendNegative("WaveOp");
    struct Case {
        const char* name;
        std::function<void()> select;
        int expected;
    };
    const Case cases[] = {
        {"one lens", [&] { selectLenses({1}); }, 1},
        {"two lenses", [&] { selectLenses({0, 2}); }, 1},
        {"a region",
         [&] {
             selection()->setRegion(lenses_[1]->viewRegion(), FALSE);
         },
         0},
        {"nothing", [&] { selection()->clear(FALSE); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        ASSERT_NO_FAILURE();
        shown_.clear();
        run(first_, 33846);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].dialog, "CWaveDlg");
        EXPECT_EQ(shown_[0].lens_selected, c.expected);
    }
}

TEST_F(EffectCommandsTest, FetchImageDoesNothingWhileASourceImageIsEdited) {
    around_.source_edit = viewCachedObjectAs<LENS_TRANSFORM_EFFECT_OP>("LensTransformEffectOp");
    ASSERT_NE(around_.source_edit, nullptr);
    run(first_, 32996);
    EXPECT_TRUE(clips_.empty());
    around_.source_edit = nullptr;
    run(first_, 32996);
    EXPECT_EQ(clips_, (std::vector<std::string>{"CFetchImageDlg 0 Fetch Image"})) << "mode 0, no parent";
}

TEST_F(EffectCommandsTest, PlugInCommandsRunTheFilterNamedByTheirMenuItem) {
    host_.menu_text = std::string(70, 'p') + "tail";
    host_.cancel_params = true;
    run(first_, 56003);
    // The name cut to 62 characters (63 bytes with its zero); cancelled:
    // nothing performed, the plug-in ended all the same.
    EXPECT_EQ(host_.steps, (std::vector<std::string>{"name " + std::string(62, 'p'), "begin", "acquire", "end"}));
    host_.steps.clear();
    host_.cancel_params = false;
    host_.menu_text = "Sepia";
    run(first_, 56003);
    EXPECT_EQ(host_.steps, (std::vector<std::string>{"name Sepia", "begin", "acquire", "perform", "end"}));
    EXPECT_NO_FAILURE();
    // A failure stops the steps; it does not stay pending.
    host_.steps.clear();
    host_.fail_begin = true;
    run(first_, 56003);
    EXPECT_EQ(host_.steps, (std::vector<std::string>{"name Sepia", "begin"}));
    EXPECT_NO_FAILURE();
    // A failure after the run began ends it all the same.
    host_.steps.clear();
    host_.fail_begin = false;
    host_.fail_acquire = true;
    run(first_, 56003);
    EXPECT_EQ(host_.steps, (std::vector<std::string>{"name Sepia", "begin", "acquire", "end"}));
    EXPECT_NO_FAILURE();
    // The whole range is taken.
    EXPECT_TRUE(first_.target.hasCommand(56000));
    EXPECT_TRUE(first_.target.hasCommand(57000));
    EXPECT_FALSE(first_.target.hasCommand(57001));
}

TEST_F(EffectCommandsTest, ThePlainHostRunsAPlugInOperationThroughTheSessionsHost) {
    SetEffectCommandHost(nullptr);
    // As the program registers it at start-up.
    registerPlugInEffectManagerPart();
    std::unique_ptr<PlugInEffectRun> plug_in_run = EffectCommands().MakePlugInRun();
    ASSERT_NE(plug_in_run, nullptr);
    EXPECT_EQ(plug_in_run->viewOp()->viewClassId(), 200);
    EXPECT_EQ(plug_in_run->viewOp()->viewKind(), 48);
    plug_in_run->setName("Sepia");
    plug_in_run->beginPlugIn();
    EXPECT_NO_FAILURE() << "the session's filter host opens the run";
    // A filter the plug-in folders do not hold answers as a cancel.
    bool cancelled = false;
    plug_in_run->acquireParams(&cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_NO_FAILURE();
    plug_in_run->endPlugIn();
    plug_in_run.reset();
    // A command whose menu item is gone runs nothing and leaves nothing
    // pending.
    run(first_, 56010);
    EXPECT_NO_FAILURE();
    SetEffectCommandHost(&host_);
    theSession->viewParts()->destroy(SessionPart::PLUG_IN_EFFECT_MANAGER);
    registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
}

TEST_F(EffectCommandsTest, FillCommandsOpenTheirDialogs) {
    run(first_, 32945);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].dialog, "CColorFillDlg");
    EXPECT_EQ(shown_[0].template_id, 6213);
    EXPECT_EQ(shown_[0].op, viewCachedObject("PaintOp"));
    // Reveal and Rasterize: the image-clip dialog of template 6185 in mode
    // 1 and 0, without a parent (the first lens selected for the clip).
    picture_->viewSelection()->addLens(lenses_[0], FALSE);
    picture_->viewSelection()->setMode(2);
    std::vector<std::string> clips;
    for (const int command : {32951, 33001}) {
        uitest::whenModal([&clips](QWidget* modal) {
            auto* dialog = dynamic_cast<app::dialogs::libraries::CRasterizeClipDlg*>(modal);
            clips.push_back(dialog ? std::to_string(dialog->templateId()) + " " + std::to_string(dialog->mode()) + " " +
                                         dialog->windowTitle().toStdString() + (dialog->parentWidget() ? " parent" : "")
                                   : std::string(modal->metaObject()->className()));
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        });
        run(first_, command);
    }
    EXPECT_EQ(clips, (std::vector<std::string>{"6185 1 Reveal Image Clip", "6185 0 Rasterize to Image Clip"}));
    picture_->viewSelection()->clear(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(EffectCommandsTest, SendBackwardAndJumpForwardStopAtTheEnds) {
    const std::vector<GRAPHIC*> order = stackingOrder();
    ASSERT_EQ(order.size(), 3u);
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    // The bottom lens cannot go further back, the top one further forward.
    selectLenses({0});
    ASSERT_EQ(order[0], static_cast<GRAPHIC*>(lenses_[0]));
    run(first_, CMD_SEND_BACKWARD);
    selectLenses({2});
    run(first_, CMD_JUMP_FORWARD);
    EXPECT_TRUE(editor.calls().empty());
    EXPECT_TRUE(host_.enabled.empty());
    // The middle one moves before its lower neighbour.
    selectLenses({1});
    run(first_, CMD_SEND_BACKWARD);
    ASSERT_EQ(editor.count("MoveObject"), 1);
    EXPECT_EQ(editor.calls().back().substr(editor.calls().back().size() - 4), " 1 0");
    EXPECT_EQ(host_.enabled, (std::vector<int>{33012, 33015, 33014, 33013}));
    EXPECT_EQ(host_.tree_updates, 1);
    // Nothing happens outside mode 2.
    selectLenses({0, 1});
    run(first_, CMD_JUMP_FORWARD);
    EXPECT_EQ(editor.count("MoveObject"), 1);
}

TEST_F(EffectCommandsTest, GroupNeedsSeveralObjectsAndUngroupTakesAGroupOrSeveral) {
    selectLenses({0});
    run(first_, CMD_GROUP);
    EXPECT_EQ(selection()->viewMode(), 2) << "one lens: nothing";
    selectLenses({0, 1});
    ASSERT_EQ(selection()->viewMode(), 4);
    run(first_, CMD_GROUP);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(selection()->viewMode(), 3) << "the new group selected";
    EXPECT_EQ(host_.enabled, (std::vector<int>{32891, 32890}));
    host_.enabled.clear();
    run(first_, CMD_UNGROUP);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(selection()->viewMode(), 4) << "its members selected";
    EXPECT_EQ(host_.enabled, (std::vector<int>{32890, 32891}));
    // Mode 4 ungroups too: the lenses outside groups stay selected.
    run(first_, CMD_UNGROUP);
    EXPECT_EQ(selection()->viewMode(), 4);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(EffectCommandsTest, BringToTopAndSendToBottomMoveTheSelectedLens) {
    selectLenses({0});
    run(first_, CMD_BRING_TO_TOP);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(stackingOrder().back(), static_cast<GRAPHIC*>(lenses_[0]));
    EXPECT_EQ(host_.enabled, (std::vector<int>{33012, 33015, 33014, 33013}));
    run(first_, CMD_SEND_TO_BOTTOM);
    EXPECT_EQ(stackingOrder().front(), static_cast<GRAPHIC*>(lenses_[0]));
    // Without a lens: the engine's message once, and nothing re-enabled.
    selection()->clear(FALSE);
    host_.enabled.clear();
    run(first_, CMD_BRING_TO_TOP);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Please select a lens first"), std::string::npos) << messages_[0];
    EXPECT_TRUE(host_.enabled.empty());
    EXPECT_NO_FAILURE();
}

TEST_F(EffectCommandsTest, RememberPositionKeepsTheCentreOfTheSelectedRegion) {
    REGION* region = lenses_[1]->viewRegion();
    selection()->setRegion(region, FALSE);
    ASSERT_EQ(selection()->viewMode(), 1);
    run(first_, CMD_REMEMBER_POSITION);
    FLOAT_POINT centre;
    region->viewRememberedPosition(centre);
    FLOAT_BBOX box;
    region->viewShape()->viewBBox(box);
    EXPECT_FLOAT_EQ(centre.x, (box.left + box.right) / 2);
    EXPECT_FLOAT_EQ(centre.y, (box.top + box.bottom) / 2);
    // Several lenses: nothing remembered.
    selectLenses({0, 1});
    FLOAT_POINT before;
    lenses_[0]->viewRegion()->viewRememberedPosition(before);
    run(first_, CMD_REMEMBER_POSITION);
    FLOAT_POINT after;
    lenses_[0]->viewRegion()->viewRememberedPosition(after);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_NO_FAILURE();
}

TEST_F(EffectCommandsTest, RegisterStencilTwiceReplacesTheFirst) {
    selectLenses({0});
    run(first_, CMD_REGISTER_STENCIL);
    ASSERT_NO_FAILURE();
    REGION* stencil = nullptr;
    picture_->viewStencil(&stencil);
    ASSERT_NE(stencil, nullptr);
    BBOX box;
    stencil->viewShape()->viewBBox(box);
    BBOX lens_box;
    lenses_[0]->viewRegionBBox(&lens_box);
    EXPECT_EQ(box, lens_box);
    selectLenses({2});
    run(first_, CMD_REGISTER_STENCIL);
    ASSERT_NO_FAILURE();
    picture_->viewStencil(&stencil);
    ASSERT_NE(stencil, nullptr);
    stencil->viewShape()->viewBBox(box);
    lenses_[2]->viewRegionBBox(&lens_box);
    EXPECT_EQ(box, lens_box) << "the second lens's region replaced the first";
}

TEST_F(EffectCommandsTest, ShowLensSelectionTwiceRestores) {
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    const Boolean at_first = layer->isHidden();
    run(first_, CMD_SHOW_LENS_SELECTION);
    EXPECT_NE(layer->isHidden(), at_first);
    run(first_, CMD_SHOW_LENS_SELECTION);
    EXPECT_EQ(layer->isHidden(), at_first);
}

}  // namespace

namespace {

TEST_F(EffectCommandsTest, DuplicateShapeAndInverseNeedOneLens) {
    const std::size_t before = stackingOrder().size();
    selectLenses({0, 1});
    run(first_, CMD_DUPLICATE_SHAPE);
    run(first_, CMD_INVERSE);
    EXPECT_EQ(stackingOrder().size(), before) << "several lenses: nothing";
    // Declining to complete a lens being drawn stops Inverse and Register
    // Stencil.
    selectLenses({1});
    host_.complete_answer = false;
    run(first_, CMD_INVERSE);
    run(first_, CMD_REGISTER_STENCIL);
    EXPECT_EQ(host_.asked_complete, 3) << "asked before the selection is looked at";
    REGION* stencil = nullptr;
    picture_->viewStencil(&stencil);
    EXPECT_EQ(stencil, nullptr);
    EXPECT_EQ(selection()->viewFirstLens(), lenses_[1]);
    // One lens: a new lens over a copy of its region, selected.
    host_.complete_answer = true;
    run(first_, CMD_DUPLICATE_SHAPE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(stackingOrder().size(), before + 1);
    LENS* copy = selection()->viewFirstLens();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, lenses_[1]);
    BBOX a, b;
    copy->viewRegionBBox(&a);
    lenses_[1]->viewRegionBBox(&b);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
