// Lens properties through the palette's "Setup" row, offscreen: OK without
// a change performs and suspends nothing; the edge softness alone sets the
// soft edge and re-renders; the spread turned on and off; a lens without a
// shadow opens at 135, 10 and 50 and gets a SHADOW_OP through ADD_OP_OP; a
// contour-fitted spread counts as changed with the edge; two lenses give
// 4038; a clip-region mask shown and removed; the suspension ended after a
// shown failure; and the main road (soft edge 8 and a 50 % shadow) equal to
// the same changes made directly, through undo and redo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/controls_fixture.h"
#include "app/controls/layer_tree.h"
#include "app/controls/numeric_edits.h"
#include "app/document/native_doc.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_editor_lists.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "app/controls/pix_store_static.h"
#include "app/lenses/op_mask_dlg.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/area/shadow_op.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/selection.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "support/picture_pixels.h"
#include "support/ui/ui_test.h"

using app::frame::CMainFrame;
using app::lenses::CLensEditor;
using app::lenses::CLensPropsDlg;
using app::lenses::COpListDlg;

namespace {

// A picture on its file with two lenses (a negative each) and a window.
struct LensPropsScene {
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    // Not deleted by the destructor: the view is made on host and goes with it.
    app::view::CVitrelView* view = nullptr;
    std::vector<LENS*> lenses;
    // The order matters: the view is told to shut down while its document and picture still exist,
    // then the widgets go, then the document, and the picture is closed last. The null checks let
    // makeScene drop a half-built scene after a failure.
    ~LensPropsScene() {
        if (view) view->OnDestroy();
        host.reset();
        document.reset();
        if (picture) picture->close(FALSE);
    }
    // The lenses of the current layer as the picture holds them now (a step
    // of undo loads them again).
    std::vector<LENS*> currentLenses() {
        LENS_LIST* list = nullptr;
        picture->viewLensList(&list);
        return app::lenses::membersOf<LENS>(list);
    }
};

// Fixture that opens the lens properties the way a user does: pick() selects a palette row,
// setup() presses the row's button and hands the modal dialog to the test's function. Results are
// then read from the lens's region, from the picture's update counters and from its pixels,
// compared with original_. Messages sent through the session are collected in messages_, and most
// tests report any that arrived as failures.
class LensPropsTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // The editor is a single instance shared by all tests, so what an earlier one left is
        // dropped here and again in TearDown.
        CLensEditor::instance().reset();
        scene_ = makeScene("props.vtl");
        ASSERT_TRUE(scene_);
        picture_ = scene_->picture.get();
        // These pointers hold until an undo, which loads the lenses again; after that a test must
        // ask currentLenses().
        lenses_ = scene_->lenses;
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        list_ = frame_->opListDlg();
        list_->Show();
        // The rows are added one by one instead of through the editor, so that items_[i] is the
        // row of lenses_[i]; pick() relies on this pairing.
        ASSERT_TRUE(list_->AddObject(picture_->viewCurrentOpLayer(), "Layer", nullptr, false));
        for (std::size_t i = 0; i < lenses_.size(); ++i) {
            ASSERT_TRUE(list_->AddObject(lenses_[i], "Lens " + std::to_string(i), picture_->viewCurrentOpLayer(), true));
            items_.push_back(list_->tree()->itemOf(lenses_[i]));
        }
        // Taken after makeScene has rendered both lenses, so it shows the negatives and not the
        // bare random picture.
        original_ = shown();
    }
    // The palette and the editor go before the lenses they point to, and the session forgets the
    // picture and the bred before the scenes that own them are destroyed.
    void TearDown() override {
        frame_.reset();
        CLensEditor::instance().reset();
        session_->setCurrentPicture(nullptr);
        session_->setCurrentBred(nullptr);
        twin_.reset();
        scene_.reset();
        PictureOnFileTest::TearDown();
    }
    // A scene made current (picture and window).
    std::unique_ptr<LensPropsScene> makeScene(const char* file) {
        // Builds the whole scene or returns null at the first failure, leaving the clean-up to the
        // scene's destructor. On success the session's current picture and bred are the new
        // scene's, so a second call takes the session away from the first scene until
        // makeCurrent() gives it back.
        auto scene = std::make_unique<LensPropsScene>();
        const std::string name = folder_ / file;
        VL_PATH path(name.c_str());
        scene->picture = std::make_unique<PICTURE>(&path, 0.0);
        // The fixed seed 17 gives every scene the same pixels, which the comparison with the twin
        // depends on.
        createFromRandom(*scene->picture, TRUE, 17);
        if (statusFailed()) return nullptr;
        session_->setCurrentPicture(scene->picture.get());
        scene->document = std::make_unique<app::document::CVitrelDoc>();
        scene->document->m_pPicture = scene->picture.get();
        scene->host = std::make_unique<QWidget>();
        scene->host->resize(120, 90);
        scene->view = new app::view::CVitrelView(scene->document.get(), scene->host.get());
        scene->view->setGeometry(0, 0, 120, 90);
        scene->host->show();
        QApplication::processEvents();
        if (!scene->view->OnInitialUpdate() || statusFailed()) return nullptr;
        // The bred belongs to the view and is asked for after OnInitialUpdate has succeeded; the
        // lenses below are added with it in place.
        session_->setCurrentBred(scene->view->GetBred());
        for (int i = 0; i < 2; ++i) {
            // Lens 0 covers (6,5)-(30,35) and lens 1 covers (30,11)-(54,41), so they meet at x =
            // 30.
            REGION* region = REGION::create(
                RECTANGLE::create(LONG_POINT(6 + 24 * i, 5 + 6 * i), LONG_POINT(30 + 24 * i, 35 + 6 * i)), "test");
            LENS* lens = nullptr;
            scene->picture->addLens(region, &lens);
            if (statusFailed()) return nullptr;
            NEGATIVE_OP negative;
            lens->addOp(&negative, nullptr, nullptr, scene->picture.get());
            if (statusFailed()) return nullptr;
            lens->setName(("Lens " + std::to_string(i)).c_str());
            scene->lenses.push_back(lens);
        }
        // Renders the whole picture once, so that the pixels a test starts from already include
        // both lenses.
        BBOX all = whole();
        scene->picture->updateArea(&all, &all);
        if (statusFailed()) return nullptr;
        return scene;
    }
    void makeCurrent(LensPropsScene& scene) {
        session_->setCurrentPicture(scene.picture.get());
        session_->setCurrentBred(scene.view->GetBred());
    }
    // Every lens of the picture replayed.
    static void replayAll(PICTURE* picture) {
        // Renders all lenses afresh from their operations, so that two pictures can be compared
        // byte for byte even if their pixels came about by different steps. For each lens the
        // operations are invalidated, the boxes brought up to date, the change noted, and the two
        // boxes that noteGraphicChange fills passed to updateArea. The suspension spans the whole
        // loop and must be paired with the resumeUpdate below.
        picture->suspendUpdate();
        LENS_LIST* list = nullptr;
        picture->viewLensList(&list);
        for (LENS* lens : app::lenses::membersOf<LENS>(list)) {
            lens->invalidateOps();
            lens->updateBoxes(picture);
            BBOX rendered, first, second;
            lens->viewRenderedBox(picture, &rendered);
            picture->noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), rendered, &first, &second, FALSE);
            picture->updateArea(&first, &second);
        }
        picture->resumeUpdate(TRUE);  // no undo level of its own
        EXPECT_NO_FAILURE();
    }
    void replayAll() { replayAll(picture_); }
    // The picture's pixels.
    std::vector<std::uint8_t> shown() const { return pixels(*picture_); }
    static std::vector<std::uint8_t> shownIn(LensPropsScene& scene) { return pixels(*scene.picture); }
    // The user clicks lens i in the palette.
    void pick(int i) {
        {
            // Cleared with signals blocked, so the palette does not react to an empty selection.
            // The clearing is needed when the same lens is picked twice, as in two setup(0) calls:
            // without it the selection would not change and Qt would report nothing.
            const QSignalBlocker quiet(list_->tree()->selectionModel());
            list_->tree()->selectionModel()->clear();
        }
        list_->tree()->selectionModel()->setCurrentIndex(items_[i]->index(), QItemSelectionModel::ClearAndSelect);
        QApplication::processEvents();
        // The rows follow the picture's selection, which the click made.
        list_->UpdateRows(lenses_[i]);
    }
    // The "Setup" row's button pressed with the dialog driven by act (which
    // ends it).
    void setup(int lens, std::function<void(CLensPropsDlg&)> act) {
        // The press on the button runs the dialog's modal loop and comes back when the dialog has
        // ended, so act works inside that loop, with the dialog alive, and the caller's checks
        // after setup() see the finished result.
        pick(lens);
        ASSERT_TRUE(list_->rowShown(0));
        bool shown = false;
        // Registered before the press, because nothing after the press runs while the dialog is
        // open.
        uitest::whenModal([&shown, act](QWidget* modal) {
            auto* props = dynamic_cast<CLensPropsDlg*>(modal);
            if (!props) {
                ADD_FAILURE() << "not the lens properties";
                return;
            }
            shown = true;
            act(*props);
            // Ends the dialog if act left it open, for instance when an ASSERT returned early from
            // the function; otherwise the modal loop would keep the test waiting.
            if (props->isVisible()) props->endDialog(2);
        });
        QTest::mouseClick(list_->button(1006), Qt::LeftButton);
        QApplication::processEvents();
        // Without this check a dialog that did not open would go unnoticed, since the expectations
        // inside act would simply not run.
        EXPECT_TRUE(shown);
    }
    // Sends real key events, so the field's own key handling runs, which setText would bypass.
    // Selecting all first makes the keys replace the old value instead of adding to it.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(CLensPropsDlg& dialog, int id) { dialog.controlAs<QAbstractButton>(id)->click(); }
    // Null both for a region without a shadow and for a shadow whose object is not a SHADOW_OP.
    static SHADOW_OP* shadowOf(LENS* lens) {
        REGION_SHADOW* held = lens->viewRegion()->viewShadowOp();
        return held ? dynamic_cast<SHADOW_OP*>(held->viewShadowObject()) : nullptr;
    }
    // Works on the session's current bred, hence on whichever scene is current. LENS pointers
    // taken before the call must not be used after it.
    void undo() {
        UNDO_OP op;
        session_->performOnCurrentBred(&op);
        EXPECT_NO_FAILURE();
    }
    void redo() {
        REDO_OP op;
        session_->performOnCurrentBred(&op);
        EXPECT_NO_FAILURE();
    }

    std::unique_ptr<LensPropsScene> scene_;
    // Made by the test that compares the dialog with direct changes; null in the others.
    std::unique_ptr<LensPropsScene> twin_;
    PICTURE* picture_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    COpListDlg* list_ = nullptr;
    std::vector<LENS*> lenses_;
    std::vector<QStandardItem*> items_;
    std::vector<std::uint8_t> original_;
    std::vector<std::string> messages_;
};

TEST_F(LensPropsTest, OkWithoutAChangePerformsNothing) {
    // Counters kept by the picture. Comparing them catches a needless render that happens to give
    // the same pixels, which the comparison with original_ alone would miss.
    const std::int32_t areas = picture_->area_updates, notes = picture_->graphic_notes;
    // Starts true, so the check after setup() fails if act did not get as far as OK.
    bool suspended = true;
    setup(0, [&](CLensPropsDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Lens Setup");
        EXPECT_EQ(dialog.lens(), lenses_[0]);
        // A lens without a shadow: 135 degrees, distance 10, opacity 50.
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_SHADOW_ANGLE)->text().toStdString(), "135");
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_DISTANCE)->text().toStdString(), "10");
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_OPACITY)->text().toStdString(), "50");
        EXPECT_EQ(dialog.controlAs<QGroupBox>(CLensPropsDlg::ID_MASK_GROUP)->title().toStdString(), "Lens Mask:");
        EXPECT_FALSE(dialog.control(CLensPropsDlg::ID_REMOVE_MASK)->isVisibleTo(&dialog));
        dialog.command(platform::ui::ID_OK);
        // Can still be read after OK, because the dialog object lives until the modal loop has
        // returned to the palette.
        suspended = dialog.suspendedPicture();
        EXPECT_FALSE(picture_->isUpdatesSuspended());
    });
    EXPECT_FALSE(suspended);
    EXPECT_EQ(picture_->area_updates, areas);
    EXPECT_EQ(picture_->graphic_notes, notes);
    EXPECT_EQ(shown(), original_);
    EXPECT_EQ(shadowOf(lenses_[0]), nullptr);
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

TEST_F(LensPropsTest, TheEdgeAloneSetsTheSoftEdgeAndRerenders) {
    const std::int32_t areas = picture_->area_updates;
    setup(0, [&](CLensPropsDlg& dialog) {
        typeInto(dialog.edit(CLensPropsDlg::ID_EDGE), "6");
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.suspendedPicture());
    });
    EXPECT_EQ(lenses_[0]->viewRegion()->viewSoftEdge(), 6);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread(), nullptr);
    EXPECT_EQ(shadowOf(lenses_[0]), nullptr);
    // The counter shows that an update ran, the pixels below that it made a visible difference.
    EXPECT_GT(picture_->area_updates, areas);
    EXPECT_NE(shown(), original_) << "the lens re-rendered with the soft edge";
    EXPECT_FALSE(picture_->isUpdatesSuspended());
}

TEST_F(LensPropsTest, TheSpreadOnGivesTheDialogsValuesAndOffRemovesIt) {
    setup(0, [&](CLensPropsDlg& dialog) {
        click(dialog, CLensPropsDlg::ID_SPREAD);
        // Entry 1 of the type list is the linear spread, as the kind word checked below confirms;
        // the contour-fitted test uses entry 6.
        dialog.controlAs<QComboBox>(CLensPropsDlg::ID_TYPE)->setCurrentIndex(1);
        typeInto(dialog.edit(CLensPropsDlg::ID_START), "80");
        typeInto(dialog.edit(CLensPropsDlg::ID_END), "20");
        typeInto(dialog.edit(CLensPropsDlg::ID_SPREAD_ANGLE), "-90");
        dialog.command(platform::ui::ID_OK);
    });
    OPACITY_SPREAD* spread = lenses_[0]->viewRegion()->viewOpacitySpread();
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->viewKindWord(), OPACITY_SPREAD_OP::LINEAR);
    EXPECT_EQ(spread->viewAngle(), -90);
    float start = 0.0f, end = 0.0f;
    spread->viewOpacities(&start, &end);
    // The dialog takes percentages and the spread holds fractions: 80 becomes 0.8 and 20 becomes
    // 0.2.
    EXPECT_FLOAT_EQ(start, 0.8f);
    EXPECT_FLOAT_EQ(end, 0.2f);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    // Opened again: the spread's values; turned off: REMOVE_SPREAD_OP.
    setup(0, [&](CLensPropsDlg& dialog) {
        EXPECT_TRUE(dialog.controlAs<QAbstractButton>(CLensPropsDlg::ID_SPREAD)->isChecked());
        EXPECT_EQ(dialog.controlAs<QComboBox>(CLensPropsDlg::ID_TYPE)->currentIndex(), 1);
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_START)->text().toStdString(), "80");
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_END)->text().toStdString(), "20");
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_SPREAD_ANGLE)->text().toStdString(), "-90");
        click(dialog, CLensPropsDlg::ID_SPREAD);
        dialog.command(platform::ui::ID_OK);
    });
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread(), nullptr);
    // Compared without replayAll(), so removing the spread must itself have rendered the lens
    // again.
    EXPECT_EQ(shown(), original_) << "the lens renders as before the spread";
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

TEST_F(LensPropsTest, AContourFittedSpreadChangesWithTheEdge) {
    setup(0, [&](CLensPropsDlg& dialog) {
        click(dialog, CLensPropsDlg::ID_SPREAD);
        dialog.controlAs<QComboBox>(CLensPropsDlg::ID_TYPE)->setCurrentIndex(6);
        typeInto(dialog.edit(CLensPropsDlg::ID_DEPTH), "4");
        dialog.command(platform::ui::ID_OK);
    });
    ASSERT_NE(lenses_[0]->viewRegion()->viewOpacitySpread(), nullptr);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread()->viewKindWord(), OPACITY_SPREAD_OP::CONTOUR_FITTED);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread()->viewDepth(), 4);
    bool suspended = false;
    setup(0, [&](CLensPropsDlg& dialog) {
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_DEPTH)->text().toStdString(), "4");
        // Only the edge is typed this time. The depth of 4 has to survive although the spread
        // counts as changed.
        typeInto(dialog.edit(CLensPropsDlg::ID_EDGE), "3");
        dialog.command(platform::ui::ID_OK);
        // Read straight after OK, inside the dialog's loop, so a suspension ended later by the
        // palette would not pass.
        suspended = dialog.suspendedPicture() || picture_->isUpdatesSuspended();
    });
    EXPECT_FALSE(suspended) << "ended before OK returned";
    EXPECT_EQ(lenses_[0]->viewRegion()->viewSoftEdge(), 3);
    // The spread is asked for again rather than kept from before the second dialog, since OK may
    // have put another object in its place.
    ASSERT_NE(lenses_[0]->viewRegion()->viewOpacitySpread(), nullptr);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread()->viewKindWord(), OPACITY_SPREAD_OP::CONTOUR_FITTED);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread()->viewDepth(), 4);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
}

TEST_F(LensPropsTest, ANewShadowGoesThroughAddOpAndAnUntouchedOneStays) {
    setup(0, [&](CLensPropsDlg& dialog) {
        click(dialog, CLensPropsDlg::ID_SHADOW);
        dialog.command(platform::ui::ID_OK);
    });
    SHADOW_OP* shadow = shadowOf(lenses_[0]);
    ASSERT_NE(shadow, nullptr);
    // The flags start as TRUE and the opacity, angle and distance as 0, so the expected values can
    // only come from viewParams.
    float opacity = 0, angle = 0, distance = 0, softness = 0;
    COLOR* colour = nullptr;
    Boolean coloured = TRUE, inner = TRUE;
    shadow->viewParams(&opacity, &angle, &distance, &softness, &colour, &coloured, &inner);
    EXPECT_FLOAT_EQ(opacity, 0.5f);
    // The shadow keeps its angle in radians: 135 times pi divided by 180, about 2.3562; the last
    // factor is 1/180.
    EXPECT_FLOAT_EQ(angle, static_cast<float>(135 * 3.141592653589793 * 0.005555555555555556));
    EXPECT_FLOAT_EQ(distance, 10.0f);
    EXPECT_FLOAT_EQ(softness, 0.0f);
    EXPECT_FALSE(coloured);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(picture_->isUpdatesSuspended());
    const std::vector<std::uint8_t> shadowed = shown();
    EXPECT_NE(shadowed, original_);
    // Opened again untouched: 135 read back from radians is no change.
    const std::int32_t areas = picture_->area_updates;
    setup(0, [&](CLensPropsDlg& dialog) {
        EXPECT_EQ(dialog.edit(CLensPropsDlg::ID_SHADOW_ANGLE)->text().toStdString(), "135");
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.suspendedPicture());
    });
    EXPECT_EQ(picture_->area_updates, areas);
    // The very same object, not an equal one: OK without a change must not replace the shadow.
    EXPECT_EQ(shadowOf(lenses_[0]), shadow);
    // Turned off: REMOVE_SHADOW_OP.
    setup(0, [&](CLensPropsDlg& dialog) {
        click(dialog, CLensPropsDlg::ID_SHADOW);
        dialog.command(platform::ui::ID_OK);
    });
    EXPECT_EQ(shadowOf(lenses_[0]), nullptr);
    // The lenses are rendered afresh first, so the comparison tells whether the region and its
    // operations are back as they were.
    replayAll();
    EXPECT_TRUE(same(shown(), original_, "shadow removed"));
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

TEST_F(LensPropsTest, TwoLensesGiveTheMessageAndKeepTheShadow) {
    picture_->selectGraphic(lenses_[1], TRUE);
    ASSERT_NO_FAILURE();
    std::vector<int> shown;
    pick(0);
    // Selected again because pick(0) makes lens 0 the whole selection. For the same reason the
    // test does not use setup(), whose own pick() would drop lens 1 before the dialog opens.
    picture_->selectGraphic(lenses_[1], TRUE);
    ASSERT_NO_FAILURE();
    bool opened = false;
    uitest::whenModal([&](QWidget* modal) {
        auto* props = dynamic_cast<CLensPropsDlg*>(modal);
        ASSERT_NE(props, nullptr);
        opened = true;
        click(*props, CLensPropsDlg::ID_SHADOW);
        typeInto(props->edit(CLensPropsDlg::ID_EDGE), "2");
        // Made while the dialog is open and before OK, so that it collects the ids of the boxes OK
        // shows. The local vector named shown hides the fixture's function of that name here.
        controlstest::BoxRecorder recorder(props);
        props->command(platform::ui::ID_OK);
        for (const auto& box : recorder.boxes()) shown.push_back(box.id);
    });
    QTest::mouseClick(list_->button(1006), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, std::vector<int>{CLensPropsDlg::STR_SHADOW_MANY_REGIONS});
    EXPECT_EQ(shadowOf(lenses_[0]), nullptr) << "the shadow as it was";
    EXPECT_EQ(lenses_[0]->viewRegion()->viewSoftEdge(), 2) << "the edge applied all the same";
    EXPECT_FALSE(picture_->isUpdatesSuspended());
}

TEST_F(LensPropsTest, AClipRegionMaskIsShownAndRemoved) {
    // The mask covers (8,8)-(20,20), inside lens 0, which covers (6,5)-(30,35).
    GEOM_COMP* pasted_shape = RECTANGLE::create(LONG_POINT(8, 8), LONG_POINT(20, 20));
    REGION* pasted = REGION::create(pasted_shape, "test");
    OP_RASTER_MGR* mgr = nullptr;
    picture_->viewOpRasterMgr(&mgr);
    lenses_[0]->viewRegion()->addPasteMask(mgr, pasted, TRUE);
    ASSERT_NO_FAILURE();
    // Both objects are gone before the dialog opens, so the mask it reports has to come from the
    // lens's region.
    delete pasted;
    delete pasted_shape;
    ASSERT_TRUE(lenses_[0]->viewRegion()->hasPasteMask());
    setup(0, [&](CLensPropsDlg& dialog) {
        EXPECT_EQ(dialog.controlAs<QGroupBox>(CLensPropsDlg::ID_MASK_GROUP)->title().toStdString(),
                  "Lens Mask (Clip Region):");
        EXPECT_TRUE(dialog.control(CLensPropsDlg::ID_HIDE_MASK)->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.control(CLensPropsDlg::ID_REMOVE_MASK)->isVisibleTo(&dialog));
        // A clip-region mask has no picture to show; the grey mask test expects this control to be
        // visible.
        EXPECT_FALSE(dialog.control(CLensPropsDlg::ID_MASK_PICTURE)->isVisibleTo(&dialog));
        // Registered before the click, because the button asks for confirmation in a second modal
        // box that runs inside the click.
        uitest::whenModal([](QWidget* modal) {
            auto* box = dynamic_cast<CMessageDlg*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->viewMessageId(), CLensPropsDlg::STR_DELETE_MASK);
            box->endDialog(1);  // Delete
        });
        click(dialog, CLensPropsDlg::ID_REMOVE_MASK);
        // Confirming sets this flag and hides the two buttons; the test looks at the region itself
        // after OK.
        EXPECT_EQ(dialog.m_bRemoveMask, 1);
        EXPECT_FALSE(dialog.control(CLensPropsDlg::ID_REMOVE_MASK)->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.control(CLensPropsDlg::ID_HIDE_MASK)->isVisibleTo(&dialog));
        dialog.command(platform::ui::ID_OK);
    });
    EXPECT_FALSE(lenses_[0]->viewRegion()->hasPasteMask());
    EXPECT_EQ(lenses_[0]->viewRegion()->viewLensMask(), nullptr);
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

// A failure shown on the way (the spread refused by a browse-only window)
// still ends the suspension OK started.
TEST_F(LensPropsTest, AShownFailureStillEndsTheSuspension) {
    BRED browse(picture_, TRUE);
    std::vector<int> shown;
    bool suspended = true;
    setup(0, [&](CLensPropsDlg& dialog) {
        click(dialog, CLensPropsDlg::ID_SPREAD);
        // Swapped in after the dialog is open and the spread is ticked, so the refusal hits the
        // operations that OK performs.
        session_->setCurrentBred(&browse);
        controlstest::BoxRecorder boxes(&dialog);
        QTest::mouseClick(dialog.control(platform::ui::ID_OK), Qt::LeftButton);
        for (const auto& box : boxes.boxes()) shown.push_back(box.id);
        suspended = picture_->isUpdatesSuspended() != FALSE;
        // Put back before act returns, since browse is a local object and the session must not
        // keep a pointer to it.
        session_->setCurrentBred(scene_->view->GetBred());
    });
    EXPECT_FALSE(suspended);
    // The failure may arrive as a message box or through the session's message display. Adding
    // both counts accepts either way but not both, and not silence.
    EXPECT_EQ(shown.size() + messages_.size(), 1u) << "the failure shown once";
    EXPECT_EQ(lenses_[0]->viewRegion()->viewOpacitySpread(), nullptr);
    messages_.clear();
}

// The main road: soft edge 8 and a 50 % shadow set in the dialog; undo
// takes both back as one step and redo brings them again; the picture then
// equals the same changes made directly on a twin picture, byte for byte
// (each replayed alike).
TEST_F(LensPropsTest, TheDialogEqualsTheDirectChanges) {
    setup(0, [&](CLensPropsDlg& dialog) {
        typeInto(dialog.edit(CLensPropsDlg::ID_EDGE), "8");
        click(dialog, CLensPropsDlg::ID_SHADOW);
        // 50 is what the field already shows, so typing it leaves the opacity at 0.5, the value
        // given to the twin's shadow.
        typeInto(dialog.edit(CLensPropsDlg::ID_OPACITY), "50");
        dialog.command(platform::ui::ID_OK);
    });
    ASSERT_NE(shadowOf(lenses_[0]), nullptr);
    EXPECT_EQ(lenses_[0]->viewRegion()->viewSoftEdge(), 8);
    undo();
    // The step of undo loaded the lenses again, so lenses_[0] is out of date and the list is read
    // anew, here and after redo.
    std::vector<LENS*> now = scene_->currentLenses();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(shadowOf(now[0]), nullptr) << "one undo step";
    EXPECT_EQ(now[0]->viewRegion()->viewSoftEdge(), 0);
    redo();
    now = scene_->currentLenses();
    ASSERT_EQ(now.size(), 2u);
    ASSERT_NE(shadowOf(now[0]), nullptr);
    EXPECT_EQ(now[0]->viewRegion()->viewSoftEdge(), 8);
    // The twin gets the same replay below, so both pictures reach their final pixels by the same
    // route.
    replayAll();
    const std::vector<std::uint8_t> through_dialog = shown();
    EXPECT_NE(through_dialog, original_);
    // Directly, on the twin: the shadow through ADD_OP_OP, the soft edge on
    // the region.
    twin_ = makeScene("twin.vtl");
    ASSERT_TRUE(twin_);
    LENS* lens = twin_->lenses[0];
    REGION* region = lens->viewRegion();
    // From here on the session works on the twin, because makeScene made it current; the operation
    // below therefore reaches the twin's bred.
    twin_->picture->selectGraphic(lens, TRUE);
    auto shadow = std::make_unique<SHADOW_OP>();
    RGB_COLOR black;
    black.setRGB(0.0f, 0.0f, 0.0f);
    // The softness is 8 because the dialog gives a new shadow the edge value: with the edge at 0
    // the test above found a softness of 0. The angle of 135 degrees and the distance of 10 are
    // the dialog's defaults.
    shadow->setParams(0.5f, static_cast<float>(135 * 3.141592653589793 * 0.005555555555555556), 10.0f, 8.0f, &black,
                      FALSE, region->viewShape(), FALSE);
    ADD_OP_OP add;
    add.setTarget(lens, shadow.get());
    session_->performOnCurrentBred(&add);
    ASSERT_NO_FAILURE();
    // Set on the region directly, without an operation; the replay that follows brings it into the
    // pixels.
    region->setSoftEdge(8);
    replayAll(twin_->picture.get());
    EXPECT_TRUE(same(shownIn(*twin_), through_dialog, "direct"));
    makeCurrent(*scene_);
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

// The Operation Mask panel's paste: a lens over a rectangle of the clip's
// size centred in the window's visible part, holding a clip operation that
// shows the clip's pixels there.
TEST_F(LensPropsTest, PastedMaskIsALensShowingTheClipCentred) {
    constexpr int CW = 20, CH = 10;
    // Opaque pixels hide what lies under the lens, so the picture must show exactly the clip's
    // bytes there.
    std::vector<std::uint8_t> bytes = opaquePixels(std::size_t(CW) * CH, 77);
    StorePtr store = storeOf(CW, CH, RGBA8, bytes);
    IMAGE_CLIP clip;
    clip.createFromStore(store.get(), nullptr, 0, -1);
    ASSERT_NO_FAILURE();
    BRED* bred = nullptr;
    session_->viewCurrentBred(&bred);
    ASSERT_NE(bred, nullptr);
    BBOX visible;
    bred->viewVisibleBBox(visible);
    // With no visible part to centre in, the whole picture is used.
    if (visible.isEmpty()) visible = whole();
    // Half the spare room goes before the clip: in a visible part 60 wide starting at 0, a clip 20
    // wide begins at (60 - 20) / 2 = 20. A clip as wide as the visible part or wider begins at its
    // left edge, and the same holds for the height.
    const int left = CW < visible.viewWidth() ? visible.left + (visible.viewWidth() - CW) / 2 : visible.left;
    const int top = CH < visible.viewHeight() ? visible.top + (visible.viewHeight() - CH) / 2 : visible.top;
    const std::size_t before = scene_->currentLenses().size();
    app::lenses::COpMaskLibPanel panel(nullptr);
    panel.PasteMask(&clip);
    ASSERT_NO_FAILURE();
    const std::vector<LENS*> now = scene_->currentLenses();
    ASSERT_EQ(now.size(), before + 1);
    // The pasted lens is the newest and stands last in the layer's list.
    LENS* pasted = now.back();
    ASSERT_EQ(pasted->viewOpCount(), 1);
    BBOX outline;
    pasted->viewOutlineBBox(&outline);
    EXPECT_EQ(outline.left, left);
    EXPECT_EQ(outline.top, top);
    // The box takes top, left, right, bottom with its last column and row included, hence the - 1:
    // 20 columns from 20 end at 39.
    const std::vector<std::uint8_t> got = pixelsOf(picture_->viewCurrentStore(), RGBA8,
                                                   BBOX(top, left, left + CW - 1, top + CH - 1));
    EXPECT_EQ(got, bytes) << "the clip's pixels where the lens stands";
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

// A grey mask: the panel shows the grey caption and the mask's picture with
// the mask's bytes; "&Remove Mask" then OK takes the mask off the region.
// The same whether the picture's file holds the new mask committed, only
// flushed (as the mask editor leaves it) or not yet at all.
TEST_F(LensPropsTest, AGrayMaskIsShownWithItsPictureAndRemoved) {
    constexpr int MW = 12, MH = 9;
    enum class Filed { COMMITTED, FLUSHED, NOT_YET };
    // Each round removes its mask through the dialog, so the next one begins with an unmasked
    // lens.
    for (const Filed filed : {Filed::NOT_YET, Filed::FLUSHED, Filed::COMMITTED}) {
        SCOPED_TRACE(static_cast<int>(filed));
        // The seed differs from round to round (63, 62, 61), so a mask picture left over from an
        // earlier round would not match.
        const std::vector<std::uint8_t> grey = randomBytes(MW * MH, 61 + static_cast<int>(filed));
        StorePtr store = storeOf(MW, MH, GRAY8, grey);
        store->commit();
        OP_RASTER_MGR* mgr = nullptr;
        picture_->viewOpRasterMgr(&mgr);
        const FLOAT_POINT at(8.0f, 8.0f);
        lenses_[0]->viewRegion()->addGrayMask(store.get(), mgr, &at);
        // FLUSHED stops after this step, COMMITTED goes on to the next line, and NOT_YET does
        // neither.
        if (filed != Filed::NOT_YET && picture_->hasObjectFile()) picture_->flushObjects();
        if (filed == Filed::COMMITTED) picture_->commitObjectFile();
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(lenses_[0]->viewRegion()->hasGrayMask());
        setup(0, [&](CLensPropsDlg& dialog) {
            const char* caption = platform::ui::findString(CLensPropsDlg::STR_MASK_GRAY);
            // Has to stop here on null, since the caption is compared as a string below.
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(dialog.controlAs<QGroupBox>(CLensPropsDlg::ID_MASK_GROUP)->title().toStdString(), caption);
            EXPECT_TRUE(dialog.control(CLensPropsDlg::ID_HIDE_MASK)->isVisibleTo(&dialog));
            EXPECT_TRUE(dialog.control(CLensPropsDlg::ID_REMOVE_MASK)->isVisibleTo(&dialog));
            EXPECT_TRUE(dialog.control(CLensPropsDlg::ID_MASK_PICTURE)->isVisibleTo(&dialog));
            const QImage& shown = dialog.maskPicture()->image();
            ASSERT_EQ(shown.size(), QSize(MW, MH));
            // The mask's bytes are stored row by row, so x = 3, y = 2 is byte 2 * 12 + 3 = 27. For
            // a grey pixel qGray gives the value back exactly, as its weights 11, 16 and 5 add up
            // to the divisor 32.
            for (int y = 0; y < MH; ++y)
                for (int x = 0; x < MW; ++x)
                    ASSERT_EQ(qGray(shown.pixel(x, y)), grey[static_cast<std::size_t>(y * MW + x)]) << x << "," << y;
            uitest::whenModal([](QWidget* modal) {
                auto* box = dynamic_cast<CMessageDlg*>(modal);
                ASSERT_NE(box, nullptr);
                box->endDialog(1);  // Delete
            });
            click(dialog, CLensPropsDlg::ID_REMOVE_MASK);
            dialog.command(platform::ui::ID_OK);
        });
        EXPECT_FALSE(lenses_[0]->viewRegion()->hasGrayMask());
        for (const std::string& m : messages_) ADD_FAILURE() << m;
        // Emptied so that a message is reported in its own round and not again in the next.
        messages_.clear();
    }
    for (const std::string& m : messages_) ADD_FAILURE() << m;
}

}  // namespace
