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
#include <QPainter>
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
#include "engine/pixels/tiles/tile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/ui/ui_test.h"

using namespace app::effect_dialogs;

namespace {

// Width and height differ so that swapped axes would show up. A pattern has 8 * 6 = 48 pixels, or
// 192 bytes in RGBA8.
constexpr int PF_W = 8;
constexpr int PF_H = 6;

// Fixture that leaves a closed library "First" with two patterns in the session's folder.
// patterns_ keeps the bytes the tests compare with, and any message the session displays fails the
// test at teardown.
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
        // Attach is given the same number and the host, so the placeholder must carry this id
        // before the strip is attached.
        platform::ui::setControlId(strip_place, 1247);
        app::controls::CThumbnailStrip strip;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a half-made library.
        ASSERT_TRUE(strip.Attach(1247, &host, 4, 0, false, false, true, false, 0));
        app::lenses::CPatternLibBrowser maker;
        maker.SetStrip(&strip);
        maker.NewLibrary("First");
        // The value 60 + i differs for the two patterns, so a test can tell which of them it was
        // given. Their names are p0 and p1.
        for (int i = 0; i < 2; ++i) {
            patterns_.push_back(opaquePixels(std::size_t{PF_W} * PF_H, 60 + i));
            stores_.push_back(storeOf(PF_W, PF_H, RGBA8, patterns_.back()));
            stores_.back()->commit();
            maker.AddPattern(stores_.back().get(), ("p" + std::to_string(i)).c_str());
        }
        // The library is closed and the strip emptied while both still exist. At the end of the
        // scope the browser goes first, then the strip it points to, then the host.
        maker.CloseLibrary();
        strip.RemoveAll();
        ASSERT_NO_FAILURE();
    }
    // The session lets go of its source before the stores are freed, since a test may have handed
    // it one of stores_.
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
    // A null store gives an empty vector, which differs from each pattern, so the comparison fails
    // instead of crashing. Only the top left 8 by 6 pixels are read.
    static std::vector<std::uint8_t> storePixels(PIX_STORE* store) {
        if (!store) return {};
        return pixelsOf(store, RGBA8, BBOX(0, 0, PF_W - 1, PF_H - 1));
    }
    static void click(platform::ui::Dialog& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand to reach handlers connected to it.
    static void choose(platform::ui::Dialog& dialog, int id, int index) {
        auto* combo = dialog.controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    // The bytes are widened to int so that a failed comparison prints numbers and can be written
    // against plain lists.
    static std::vector<int> modes(const PATTERN_OP& op) {
        return {op.viewModeByte(0), op.viewModeByte(1), op.viewModeByte(2), op.viewModeByte(3)};
    }

    QWidget parent_;
    // Expected bytes; patterns_[i] belongs to stores_[i], as SetUp adds the two together.
    std::vector<std::vector<std::uint8_t>> patterns_;
    std::vector<StorePtr> stores_;
    std::vector<std::string> messages_;
};

// With no copy kept, the dialog selects the library's pattern 0 itself, so OK without any pick
// already has a pattern to hand over. The source is read again after the dialog is destroyed to
// show that it does not depend on it.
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
    // The host widget owns the view through Qt's parent link, so the view is not deleted here.
    auto* view = new app::view::CVitrelView(&document, &host);
    view->setGeometry(0, 0, 120, 90);
    host.show();
    QApplication::processEvents();
    ASSERT_TRUE(view->OnInitialUpdate());
    // performOnCurrentBred works on this object, so it must be set before the fill and the later
    // undo.
    session_->setCurrentBred(view->GetBred());
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 3), LONG_POINT(30, 25)), "pf"), &lens);
    // The new lens becomes the only selected one, and the fill performed below is then found in
    // that lens's operation list.
    picture.viewSelection()->clear(FALSE);
    picture.viewSelection()->addLens(lens, FALSE);
    ASSERT_NO_FAILURE();
    // The second pattern is used on purpose: a dialog that fell back to the library's first
    // pattern would show patterns_[0] and fail the checks below.
    session_->setSrcPixStore(stores_[1].get());
    PATTERN_OP live;
    session_->performOnCurrentBred(&live);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewLast(&last, &found);
    // The dialog is to edit the operation in the lens's list, not the local one that was
    // performed. With an empty list last stays null, the cast gives null and the assertion stops
    // the test.
    auto* recorded = dynamic_cast<PATTERN_OP*>(last);
    ASSERT_NE(recorded, nullptr);
    ASSERT_TRUE(recorded->isAttached());
    ASSERT_EQ(storePixels(recorded->viewPattern()), patterns_[1]);
    // Emptied so that a source found after OK can only have come from the dialog.
    session_->setSrcPixStore(nullptr);
    {
        QMainWindow main_window;
        auto dialog = std::make_unique<CPatternFillDlg>(recorded, &main_window, true, true);
        dialog->showModeless();
        // -1 means that no library pattern is selected; the pattern shown comes from the operation
        // instead.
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
    // The view is shut down and the session forgets the picture before it is closed. The locals
    // then go in reverse order: host and view, document, picture.
    view->OnDestroy();
    session_->setCurrentPicture(nullptr);
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(PatternFillDlgTest, RowsAndPresetsWriteTheThreeWayMask) {
    using Panel = CFillConditionPanel;
    // One way to set the panel and the operation bytes it must give. An empty clicks list, a what
    // of -1 and a combine of 0 each leave that control as the dialog opened it.
    struct Case {
        const char* name;
        std::vector<int> clicks;  // radios
        int what;                 // -1: none chosen
        int combine;
        std::vector<int> modes;
        int shown_what;
    };
    // In the last byte 0x01 stands for hue from Source, as Hue Only shows. The first case adds
    // 0x10 for saturation from Color, while brightness from Original adds nothing, giving 0x11.
    // Add keeps the opening choice of Source for the three components, hence 0x07.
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
        // The order matters for "All": a Color radio is clicked first and the preset chosen after
        // it must override that click.
        for (int id : c.clicks) click(*dialog, id);
        if (c.what >= 0) choose(*dialog, CPatternFillDlg::ID_REPLACE_WHAT, c.what);
        if (c.combine) choose(*dialog, CPatternFillDlg::ID_COMBINE, c.combine);
        EXPECT_EQ(modes(op), c.modes);
        EXPECT_EQ(dialog->replaceWhat(), c.shown_what);
        // The preset constants double as the item indexes of the combo, so the same expected value
        // checks the panel and the list.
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
    // The tile buttons have consecutive ids, so the id less ID_FIRST_TILE is the method: 3 here,
    // and 0 when the plain pattern is chosen again below.
    click(*dialog, CPatternFillDlg::ID_FIRST_TILE + 3);
    EXPECT_EQ(dialog->tileMethod(), 3);
    EXPECT_EQ(op.viewTileMethod(), 3);
    ASSERT_NE(dialog->exampleStore(), nullptr);
    // Two copies each way: 16 by 12 pixels for the 8 by 6 pattern.
    EXPECT_EQ(dialog->example().image().size(), QSize(2 * PF_W, 2 * PF_H));
    // The four copies: the pattern at the top left, mirrored beside and below.
    const std::vector<std::uint8_t> tiled = pixelsOf(dialog->exampleStore(), RGBA8, BBOX(0, 0, PF_W - 1, PF_H - 1));
    EXPECT_EQ(tiled, patterns_[0]);
    click(*dialog, CPatternFillDlg::ID_FIRST_TILE);
    EXPECT_EQ(dialog->exampleStore(), nullptr) << "the tiled store goes with its example";
    EXPECT_EQ(dialog->example().image().size(), QSize(PF_W, PF_H));

    // Item 1 of the combine list is Subtract. The ids checked take one radio from each of the
    // three rows, each for a different component, besides the preset list and the swatch.
    choose(*dialog, CPatternFillDlg::ID_COMBINE, 1);
    for (int id : {CPatternFillDlg::ID_REPLACE_WHAT, CFillConditionPanel::ID_COLOR_ROW, CFillConditionPanel::ID_SOURCE_ROW + 1,
                   CFillConditionPanel::ID_ORIGINAL_ROW + 2, CPatternFillDlg::ID_SWATCH})
        EXPECT_FALSE(dialog->control(id)->isEnabled()) << id;
    choose(*dialog, CPatternFillDlg::ID_COMBINE, 0);
    EXPECT_TRUE(dialog->control(CPatternFillDlg::ID_REPLACE_WHAT)->isEnabled());
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

// The Result preview over a picture: for each choice, the Result store
// equals the fill preview of the Original and the pattern (as Source) under
// the same choices, worked again from the stores as they stood before the
// change; without a picture nothing is attached or computed.
TEST_F(PatternFillDlgTest, ResultPreviewIsTheFillPreviewOfTheOriginalForEachChoice) {
    using Panel = CFillConditionPanel;
    {
        // A panel that belongs to no dialog: computing a result on it must do nothing and leave
        // the previews inactive.
        Panel lone;
        lone.ComputeResult(1, 1, 1, 0, 0);
        EXPECT_FALSE(lone.previewsActive());
        PATTERN_OP op;
        auto dialog = open(&op, false);
        EXPECT_FALSE(dialog->panel().previewsActive()) << "no current picture";
        EXPECT_EQ(dialog->panel().resultStore(), nullptr);
        dialog->command(platform::ui::ID_CANCEL);
    }
    const std::string name = folder_ / "previewed.vtl";
    VL_PATH path(name.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 9);
    ASSERT_NO_FAILURE();
    // The current picture is set before the dialog is opened, for a dialog opened without one has
    // no previews, as the block above shows.
    session_->setCurrentPicture(&picture);
    PATTERN_OP op;
    auto dialog = open(&op, false);
    const Panel& panel = dialog->panel();
    ASSERT_TRUE(panel.previewsActive());
    ASSERT_NE(panel.originalStore(), nullptr);
    ASSERT_NE(panel.sourceStore(), nullptr);
    const BBOX rect = panel.previewRect();
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(rect, BBOX(0, 0, PF_W - 1, PF_H - 1)) << "the overlap of the Original and the pattern";
    EXPECT_EQ(pixelsOf(panel.sourceStore(), RGBA8, rect), patterns_[0]);
    // The Original is the picture's preview for the static's size.
    {
        const QSize size = dialog->control(Panel::ID_ORIGINAL_PREVIEW)->size();
        PIX_STORE* preview = nullptr;
        BBOX in_preview, source_box;
        // Generated at the size of the Original static, so it can be compared pixel by pixel with
        // the store the panel holds. The preview is given back to the picture only after that
        // comparison.
        picture.genPreviewPixStore(&preview, size.width(), size.height(), 1.0f, &in_preview, &source_box, FALSE);
        ASSERT_NE(preview, nullptr);
        BBOX box;
        preview->viewBBox(&box);
        EXPECT_EQ(pixelsOf(panel.originalStore(), RGBA8, box), pixelsOf(preview, RGBA8, box));
        picture.releasePreviewPixStore(preview);
    }
    struct Step {
        const char* name;
        int id;     // a radio clicked, or a combo
        int index;  // the combo's item (-1: a radio)
    };
    // The steps build on each other in one dialog: "If Lighter" acts on what Hue Only left, and so
    // on. Reordering them changes which combinations are covered.
    const Step steps[] = {
        {"Hue Only", CPatternFillDlg::ID_REPLACE_WHAT, Panel::HUE_ONLY},
        {"If Lighter", CPatternFillDlg::ID_CONDITION, 1},
        {"saturation from Color", Panel::ID_COLOR_ROW + 1, -1},
        {"If Darker", CPatternFillDlg::ID_CONDITION, 2},
        {"brightness from Color", Panel::ID_COLOR_ROW + 2, -1},
        {"hue from Color", Panel::ID_COLOR_ROW, -1},
        {"Always", CPatternFillDlg::ID_CONDITION, 0},
        {"Brightness Only", CPatternFillDlg::ID_REPLACE_WHAT, Panel::BRIGHTNESS_ONLY},
        {"All", CPatternFillDlg::ID_REPLACE_WHAT, Panel::ALL},
    };
    int changed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The three stores are copied before the control is touched, because the change recomputes
        // the Result. The old Result is the starting content of the buffer the expected pixels are
        // composed into.
        std::vector<std::uint8_t> want = pixelsOf(panel.resultStore(), RGBA8, rect);
        const std::vector<std::uint8_t> reference = pixelsOf(panel.originalStore(), RGBA8, rect);
        std::vector<std::uint8_t> second = pixelsOf(panel.sourceStore(), RGBA8, rect);
        if (step.index < 0) {
            click(*dialog, step.id);
        } else {
            choose(*dialog, step.id, step.index);
        }
        int h = 0, s = 0, b = 0, what = 0, combine = 0, condition = 0;
        panel.GetSettings(&h, &s, &b, &what, &combine, &condition);
        // A component setting of 1 takes it from the pattern and 0 from the panel's colour; with
        // any other value both flags are false and it stays with the Original. Hue Only thus
        // passes true for h == 1 alone.
        TILE::compositeFillPreview(reference.data(), second.data(), h == 1, s == 1, b == 1, panel.color(), h == 0,
                                   s == 0, b == 0, want.data(), combine, condition, rect.viewWidth() * rect.viewHeight(),
                                   0);
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> got = pixelsOf(panel.resultStore(), RGBA8, rect);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PF_W, PF_H, 4, 0, true),
                                GOLDEN_VIEW::of(want.data(), PF_W, PF_H, 4, 0, true), 0, "fill-preview"));
        // Adds one when the Result differs from the Original.
        changed += got != reference;
        // The Result static shows the store's colours.
        const QImage shown = dialog->panel().resultPreview().image();
        ASSERT_FALSE(shown.isNull());
        // The first and last pixels: index 47 lies at x = 47 % 8 = 7 and y = 47 / 8 = 5, the
        // bottom right corner.
        for (int i : {0, PF_W * PF_H - 1}) {
            const std::uint8_t* pixel = got.data() + 4 * i;
            // The store's pixels begin with alpha, so red, green and blue are bytes 1 to 3. The
            // mask drops the alpha that qRgb sets to 255.
            EXPECT_EQ(shown.pixel(i % PF_W, i / PF_W) & 0xFFFFFFu, qRgb(pixel[1], pixel[2], pixel[3]) & 0xFFFFFFu);
        }
    }
    // Without this, a panel that left the Result equal to the Original at each step could pass
    // unnoticed if the expected pixels did the same.
    EXPECT_GT(changed, 2) << "the choices change the Result";
    dialog->command(platform::ui::ID_CANCEL);
    // The dialog is destroyed before the picture it previews is closed.
    dialog.reset();
    session_->setCurrentPicture(nullptr);
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

// The connector static for two choices, grabbed, against the lines drawn
// again from the radios' places: from each component's chosen row to the
// middle of the static's right edge.
TEST_F(PatternFillDlgTest, ConnectorJoinsTheChosenRowsToTheResult) {
    using Panel = CFillConditionPanel;
    PATTERN_OP op;
    auto dialog = open(&op, false);
    QWidget* connector = dialog->control(Panel::ID_CONNECTOR);
    ASSERT_NE(connector, nullptr);
    // Draws the expected connector. rows gives the chosen row for hue, saturation and brightness
    // in turn: 0 is Color, 1 Source, 2 Original.
    auto drawn = [&](const int rows[3]) {
        QImage image(connector->size(), QImage::Format_RGBA8888);
        image.fill(connector->palette().color(QPalette::Window));
        QPainter painter(&image);
        // Width 0 is Qt's cosmetic pen, always one pixel wide.
        painter.setPen(QPen(Qt::black, 0));
        // The x is the width itself, one past the last column, so the slanted lines run out
        // through the right edge.
        const QPoint meet(connector->width(), connector->height() / 2);
        int y[3];
        for (int k = 0; k < 3; ++k) {
            const int base = rows[k] == 0 ? Panel::ID_COLOR_ROW : (rows[k] == 1 ? Panel::ID_SOURCE_ROW : Panel::ID_ORIGINAL_ROW);
            QWidget* radio = dialog->control(base + k);
            // The radio's corner is mapped up to the dialog and from there down into the
            // connector, as mapTo needs an ancestor and the connector is not taken to be one.
            const QPoint top = connector->mapFrom(dialog.get(), radio->mapTo(dialog.get(), QPoint(0, 0)));
            // The halving rounds down before it is subtracted, so an odd height puts the line on
            // the larger half: a height of 13 gives 13 - 6 = 7.
            y[k] = top.y() + radio->height() - radio->height() / 2;
        }
        // The outer two lines run from radio to meeting point and the middle one back from it.
        // Keep these directions: a slanted line drawn from its other end may round to different
        // pixels, and the images are compared exactly.
        for (int k : {0, 2}) {
            painter.drawLine(0, y[k], 4, y[k]);
            painter.drawLine(4, y[k], meet.x(), meet.y());
        }
        painter.drawLine(meet.x(), meet.y(), 4, y[1]);
        painter.drawLine(4, y[1], 0, y[1]);
        painter.end();
        return image;
    };
    struct Case {
        const char* name;
        int what;
        int rows[3];
    };
    const Case cases[] = {{"All", Panel::ALL, {1, 1, 1}}, {"Brightness Only", Panel::BRIGHTNESS_ONLY, {2, 2, 1}}};
    std::vector<QImage> grabs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(*dialog, CPatternFillDlg::ID_REPLACE_WHAT, c.what);
        EXPECT_EQ(dialog->row(0), c.rows[0]);
        const QImage grab = uitest::grabRgba(connector);
        EXPECT_TRUE(imagesMatch(uitest::viewOf(grab), uitest::viewOf(drawn(c.rows)), 0,
                                std::string("connector-") + c.name));
        grabs.push_back(grab);
    }
    // The two choices must give different pictures, so a connector that ignored the chosen rows
    // would be caught here as well.
    EXPECT_NE(grabs[0], grabs[1]);
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

}  // namespace
