// The Pattern Fill dialog over a pattern library of the session's folder:
// the pattern handed to the session at OK (the first library's first from
// the view, the operation's own from the lens editor), the mixing rows and
// presets as written into the operation, the tiled example, and the
// controls Subtract disables.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "app/effect_dialogs/pattern_fill_dlg.h"
#include "app/lenses/pattern_lib_browser.h"
#include "app/shell/message_services.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"

using namespace app::effect_dialogs;

namespace {

constexpr int PF_W = 8;
constexpr int PF_H = 6;

class PatternFillDlgTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->data_dir = folder_.path();
        // A library of two patterns, made as the Pattern page makes one.
        QWidget host;
        auto* strip_place = new QWidget(&host);
        platform::ui::setControlId(strip_place, 1247);
        app::controls::CThumbnailStrip strip;
        ASSERT_TRUE(strip.Attach(1247, &host, 4, 0, false, false, true, false, 0));
        app::lenses::CPatternLibBrowser maker;
        maker.SetStrip(&strip);
        maker.NewLibrary("First");
        for (int i = 0; i < 2; ++i) {
            patterns_.push_back(opaquePixels(std::size_t{PF_W} * PF_H, 60 + i));
            stores_.push_back(storeOf(PF_W, PF_H, RGBA8, patterns_.back()));
            stores_.back()->commit();
            maker.AddPattern(stores_.back().get(), ("p" + std::to_string(i)).c_str());
        }
        maker.CloseLibrary();
        strip.RemoveAll();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        session_->setSrcPixStore(nullptr);
        stores_.clear();
        for (const std::string& message : messages_) ADD_FAILURE() << message;
        PictureOnFileTest::TearDown();
    }
    // The view's road (a parent that is no main window, no copy kept) or
    // the lens editor's (keep_copy), shown without a modal loop.
    std::unique_ptr<CPatternFillDlg> open(PATTERN_OP* op, bool keep_copy) {
        auto dialog = std::make_unique<CPatternFillDlg>(op, &parent_, keep_copy, false);
        dialog->showModeless();
        return dialog;
    }
    static std::vector<std::uint8_t> storePixels(PIX_STORE* store) {
        if (!store) return {};
        return pixelsOf(store, RGBA8, BBOX(0, 0, PF_W - 1, PF_H - 1));
    }
    static void click(platform::ui::Dialog& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    static void choose(platform::ui::Dialog& dialog, int id, int index) {
        auto* combo = dialog.controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    static std::vector<int> modes(const PATTERN_OP& op) {
        return {op.viewModeByte(0), op.viewModeByte(1), op.viewModeByte(2), op.viewModeByte(3)};
    }

    QWidget parent_;
    std::vector<std::vector<std::uint8_t>> patterns_;
    std::vector<StorePtr> stores_;
    std::vector<std::string> messages_;
};

TEST_F(PatternFillDlgTest, FromTheViewTheFirstLibrarysFirstPatternBecomesTheSourceOnOk) {
    PATTERN_OP op;
    auto dialog = open(&op, false);
    auto* library = dialog->controlAs<QComboBox>(CPatternFillDlg::ID_LIBRARY);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->currentText().toStdString(), "First");
    EXPECT_EQ(dialog->selectedPattern(), 0);
    EXPECT_EQ(storePixels(dialog->shownPattern()), patterns_[0]) << "the example shows the first pattern";
    EXPECT_FALSE(dialog->example().image().isNull());
    dialog->command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog->isVisible());
    PIX_STORE* source = nullptr;
    session_->viewSrcPixStore(&source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(storePixels(source), patterns_[0]);
    dialog.reset();
    EXPECT_EQ(storePixels(source), patterns_[0]) << "the session's copy outlives the library";
    EXPECT_NO_FAILURE();
}

// The lens editor's road: a pattern fill recorded on a lens of a picture
// on file, reopened with keep-copy; OK without a pick hands the copy made at
// opening to the session and the operation keeps its pattern.
TEST_F(PatternFillDlgTest, FromTheLensEditorOkWithoutAPickKeepsTheOperationsPattern) {
    const std::string name = folder_ / "patterned.vtl";
    VL_PATH path(name.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 5);
    ASSERT_NO_FAILURE();
    session_->setCurrentPicture(&picture);
    app::document::CVitrelDoc document;
    document.m_pPicture = &picture;
    QWidget host;
    host.resize(120, 90);
    auto* view = new app::view::CVitrelView(&document, &host);
    view->setGeometry(0, 0, 120, 90);
    host.show();
    QApplication::processEvents();
    ASSERT_TRUE(view->OnInitialUpdate());
    session_->setCurrentBred(view->GetBred());
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(30, 25)), "pf"), &lens);
    picture.viewSelection()->clear(FALSE);
    picture.viewSelection()->addLens(lens, FALSE);
    ASSERT_NO_FAILURE();
    session_->setSrcPixStore(stores_[1].get());
    PATTERN_OP live;
    session_->performOnCurrentBred(&live);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewLast(&last, &found);
    auto* recorded = dynamic_cast<PATTERN_OP*>(last);
    ASSERT_NE(recorded, nullptr);
    ASSERT_TRUE(recorded->isAttached());
    ASSERT_EQ(storePixels(recorded->viewPattern()), patterns_[1]);
    session_->setSrcPixStore(nullptr);
    {
        QMainWindow main_window;
        auto dialog = std::make_unique<CPatternFillDlg>(recorded, &main_window, true, true);
        dialog->showModeless();
        EXPECT_EQ(dialog->selectedPattern(), -1);
        EXPECT_EQ(storePixels(dialog->shownPattern()), patterns_[1]) << "the copy made at opening";
        dialog->command(platform::ui::ID_OK);
        PIX_STORE* source = nullptr;
        session_->viewSrcPixStore(&source);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(storePixels(source), patterns_[1]);
        EXPECT_EQ(storePixels(recorded->viewPattern()), patterns_[1]);
        dialog.reset();
        EXPECT_EQ(storePixels(source), patterns_[1]) << "handed over: not let go with the dialog";
    }
    session_->setSrcPixStore(nullptr);
    // The fill taken back: the undo level owns the recorded operation.
    UNDO_OP undo;
    session_->performOnCurrentBred(&undo);
    view->OnDestroy();
    session_->setCurrentPicture(nullptr);
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(PatternFillDlgTest, RowsAndPresetsWriteTheThreeWayMask) {
    using Panel = CFillConditionPanel;
    struct Case {
        const char* name;
        std::vector<int> clicks;  // radios
        int what;                 // -1: none chosen
        int combine;
        std::vector<int> modes;
        int shown_what;
    };
    const Case cases[] = {
        {"Source, Color, Original",
         {Panel::ID_SOURCE_ROW, Panel::ID_COLOR_ROW + 1, Panel::ID_ORIGINAL_ROW + 2},
         -1,
         0,
         {0, 3, 0, 0x11},
         Panel::CUSTOM},
        {"All", {Panel::ID_COLOR_ROW}, Panel::ALL, 0, {1, 0, 0, 0}, Panel::ALL},
        {"Hue Only", {}, Panel::HUE_ONLY, 0, {0, 3, 0, 0x01}, Panel::HUE_ONLY},
        {"Add", {}, -1, 2, {0, 2, 0, 0x07}, Panel::ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PATTERN_OP op;
        auto dialog = open(&op, false);
        for (int id : c.clicks) click(*dialog, id);
        if (c.what >= 0) choose(*dialog, CPatternFillDlg::ID_REPLACE_WHAT, c.what);
        if (c.combine) choose(*dialog, CPatternFillDlg::ID_COMBINE, c.combine);
        EXPECT_EQ(modes(op), c.modes);
        EXPECT_EQ(dialog->replaceWhat(), c.shown_what);
        EXPECT_EQ(dialog->controlAs<QComboBox>(CPatternFillDlg::ID_REPLACE_WHAT)->currentIndex(), c.shown_what);
        dialog->command(platform::ui::ID_CANCEL);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(PatternFillDlgTest, TileMethodThreeShowsFourCopiesAndSubtractDisablesTheMixing) {
    PATTERN_OP op;
    auto dialog = open(&op, false);
    ASSERT_NE(dialog->shownPattern(), nullptr);
    EXPECT_EQ(dialog->example().image().width(), PF_W);
    click(*dialog, CPatternFillDlg::ID_FIRST_TILE + 3);
    EXPECT_EQ(dialog->tileMethod(), 3);
    EXPECT_EQ(op.viewTileMethod(), 3);
    ASSERT_NE(dialog->exampleStore(), nullptr);
    EXPECT_EQ(dialog->example().image().size(), QSize(2 * PF_W, 2 * PF_H));
    // The four copies: the pattern at the top left, mirrored beside and below.
    const std::vector<std::uint8_t> tiled = pixelsOf(dialog->exampleStore(), RGBA8, BBOX(0, 0, PF_W - 1, PF_H - 1));
    EXPECT_EQ(tiled, patterns_[0]);
    click(*dialog, CPatternFillDlg::ID_FIRST_TILE);
    EXPECT_EQ(dialog->exampleStore(), nullptr) << "the tiled store goes with its example";
    EXPECT_EQ(dialog->example().image().size(), QSize(PF_W, PF_H));

    choose(*dialog, CPatternFillDlg::ID_COMBINE, 1);
    for (int id : {CPatternFillDlg::ID_REPLACE_WHAT, CFillConditionPanel::ID_COLOR_ROW, CFillConditionPanel::ID_SOURCE_ROW + 1,
                   CFillConditionPanel::ID_ORIGINAL_ROW + 2, CPatternFillDlg::ID_SWATCH})
        EXPECT_FALSE(dialog->control(id)->isEnabled()) << id;
    choose(*dialog, CPatternFillDlg::ID_COMBINE, 0);
    EXPECT_TRUE(dialog->control(CPatternFillDlg::ID_REPLACE_WHAT)->isEnabled());
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

}  // namespace
