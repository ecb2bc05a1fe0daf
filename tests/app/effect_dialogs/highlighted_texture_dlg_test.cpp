// The Highlighted Texture dialog over its operation: the angle shown and
// written, the opacities opened, bounded and followed by the range slider,
// the changed flag of the three opacities, the background switch, and the
// session's current texture around a texture chosen from a library of the
// session's folder (the choice dialog answered).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/sliders.h"
#include "app/controls/thumbnail_strip.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/dialogs/libraries/texture_list_dlgs.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/session.h"
#include "engine/paint/texture_paper_op.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/picture_pixels.h"
#include "support/ui/ui_test.h"

using namespace app::effect_dialogs;
using HT = CHighlightedTextureDlg;

namespace {

// Fixture for driving the dialog against a session whose data directory is the test's own folder.
// Each message the session displays is collected in messages_ and turned into a test failure at
// teardown, so a test run on this fixture must cause no message at all.
class HighlightedTextureDlgTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // This has to follow the base SetUp, which provides the session; libraries a test creates
        // then land in the test's folder.
        session_->data_dir = folder_.path();
    }
    void TearDown() override {
        // Takes a test's texture away from the session even when a fatal assertion returned from
        // the test before its own reset. The pixel stores go next, while the session still exists.
        session_->setCurrentTexture(nullptr);
        stores_.clear();
        // Reported before the base teardown, so a message raised during that teardown is collected
        // but no longer reported here.
        for (const std::string& message : messages_) ADD_FAILURE() << message;
        PictureOnFileTest::TearDown();
    }
    // The lens editor's road: the main window as parent (opening marks
    // nothing changed); nothing applied.
    std::unique_ptr<HT> open(TEXTURE_PAPER_OP* op) {
        auto dialog = std::make_unique<HT>(op, &main_, false);
        // Shown without a modal loop, so the call returns and the test can type, click and answer
        // through direct calls.
        dialog->showModeless();
        return dialog;
    }
    // QLineEdit::setText emits textChanged but not textEdited, so whatever the dialog does after
    // this call cannot depend on the latter. A missing edit ends only this helper; the calling
    // test goes on.
    static void type(platform::ui::Dialog& dialog, int id, const char* text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    // A missing edit gives "(none)", which equals no expected number, so the comparison fails with
    // a readable value instead of dereferencing null.
    static std::string textOf(platform::ui::Dialog& dialog, int id) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        return edit ? edit->text().toStdString() : std::string("(none)");
    }
    static long embossAngle(const TEXTURE_PAPER_OP& op) {
        long angle = 0, depth = 0, intensity = 0, mode = 0;
        op.viewEmboss(&angle, &depth, &intensity, &mode);
        return angle;
    }

    // Parent of the dialogs. It is a member, while the dialogs are locals of the tests, so it
    // outlives them.
    QMainWindow main_;
    // Owns the pixel stores textures are made from, keeping them alive past the end of the test
    // body until TearDown.
    std::vector<StorePtr> stores_;
    std::vector<std::string> messages_;
};

// The edit shows angles above 180 as negative, while the operation keeps 0 to 359: 200 shows as
// 200 - 360 = -160, and a typed -90 is stored as -90 + 360 = 270.
TEST_F(HighlightedTextureDlgTest, TheAngleShowsSignedAndIsWrittenFrom0To359) {
    TEXTURE_PAPER_OP op;
    op.setEmboss(200, 3, 300, 1);
    auto dialog = open(&op);
    EXPECT_EQ(textOf(*dialog, HT::ID_ANGLE), "-160");
    EXPECT_EQ(embossAngle(op), 200) << "written back as 200";
    type(*dialog, HT::ID_ANGLE, "-90");
    EXPECT_EQ(embossAngle(op), 270);
    EXPECT_TRUE(dialog->isChanged());
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

TEST_F(HighlightedTextureDlgTest, OpacitiesOpenBoundedAndFollowTheRangeSlider) {
    struct Case {
        float opacity, background, highlight;
        int total, back, high;
    };
    // In the first case the background of 50 exceeds the total of 30 and opens as 30. In the
    // second the highlight of 150 is held to 100. The third is within bounds and opens unaltered.
    for (const Case& c : {Case{0.30f, 0.50f, 1.0f, 30, 30, 100}, Case{0.75f, 0.25f, 1.5f, 75, 25, 100},
                          Case{0.80f, 0.40f, 0.42f, 80, 40, 42}}) {
        SCOPED_TRACE(c.total);
        TEXTURE_PAPER_OP op;
        op.setOpacity(c.opacity);
        op.setBackgroundOpacity(c.background);
        op.setHighlight(c.highlight);
        auto dialog = open(&op);
        EXPECT_EQ(dialog->total(), c.total);
        EXPECT_EQ(dialog->background(), c.back);
        EXPECT_EQ(dialog->highlight(), c.high);
        EXPECT_EQ(textOf(*dialog, HT::ID_BACKGROUND_OPACITY), std::to_string(c.back));
        ASSERT_NE(dialog->rangeSlider(), nullptr);
        // The thumbs sit on whole pixels: their values within one.
        EXPECT_NEAR(dialog->rangeSlider()->GetLow(), c.back, 1);
        EXPECT_NEAR(dialog->rangeSlider()->GetHigh(), c.total, 1);
        // Bounding at opening does not count as a change, even in the first case, where the
        // background drops from 50 to 30.
        EXPECT_FALSE(dialog->isChanged());
        dialog->command(platform::ui::ID_CANCEL);
    }
    // The two edits bound each other; the slider follows both; each marks
    // the dialog changed alone and leaves the emboss as it was.
    TEXTURE_PAPER_OP op;
    op.setOpacity(0.6f);
    op.setBackgroundOpacity(0.2f);
    op.setEmboss(45, 2, 250, 1);
    // back and total are the values expected after typing. The edit typed into is the one that
    // gives way: a background of 90 stops at the total of 60, and a total of 10 stops at the
    // background of 20 instead of pulling it down.
    struct Step {
        int id;
        const char* text;
        int back, total;
    };
    // Each step from the opening's 20 and 60 (Cancel puts them back).
    for (const Step& s : {Step{HT::ID_BACKGROUND_OPACITY, "90", 60, 60}, Step{HT::ID_TOTAL, "10", 20, 20},
                          Step{HT::ID_TOTAL, "80", 20, 80}, Step{HT::ID_BACKGROUND_OPACITY, "35", 35, 60}}) {
        SCOPED_TRACE(std::to_string(s.id) + " " + s.text);
        auto dialog = open(&op);
        type(*dialog, s.id, s.text);
        EXPECT_TRUE(dialog->isChanged());
        EXPECT_EQ(dialog->background(), s.back);
        EXPECT_EQ(dialog->total(), s.total);
        EXPECT_NEAR(dialog->rangeSlider()->GetLow(), s.back, 1);
        EXPECT_NEAR(dialog->rangeSlider()->GetHigh(), s.total, 1);
        float total = 0.0f;
        op.viewOpacity(&total);
        // The dialog works in whole percent and the operation in fractions, so 35 becomes 0.35.
        // The comparison allows for float rounding in the product.
        EXPECT_FLOAT_EQ(total, s.total * 0.01f);
        EXPECT_FLOAT_EQ(op.viewBackgroundOpacity(), s.back * 0.01f);
        long angle = 0, depth = 0, intensity = 0, mode = 0;
        op.viewEmboss(&angle, &depth, &intensity, &mode);
        EXPECT_EQ(angle, 45);
        EXPECT_EQ(depth, 2);
        EXPECT_EQ(intensity, 250);
        dialog->command(platform::ui::ID_CANCEL);
    }
    {
        // A fresh dialog in which only the highlight is typed, so the changed flag can come from
        // that edit alone.
        auto dialog = open(&op);
        type(*dialog, HT::ID_HIGHLIGHT, "30");
        EXPECT_TRUE(dialog->isChanged());
        EXPECT_FLOAT_EQ(op.viewHighlight(), 0.30f);
        dialog->command(platform::ui::ID_CANCEL);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(HighlightedTextureDlgTest, TheBackgroundSwitchShowsItsSwatchAndWritesTheFlagAtOnce) {
    TEXTURE_PAPER_OP op;
    op.setBackground(FALSE, nullptr);
    auto dialog = open(&op);
    QWidget* swatch = dialog->control(HT::ID_BACKGROUND);
    ASSERT_NE(swatch, nullptr);
    EXPECT_FALSE(swatch->isVisible()) << "a session operation opens with its own flag";
    auto* flag = dialog->controlAs<QAbstractButton>(HT::ID_BACKGROUND_FLAG);
    ASSERT_NE(flag, nullptr);
    flag->click();
    // QWidget::isVisible is true only when the ancestors are visible too, so this check needs the
    // dialog to be really shown, as open() does.
    EXPECT_TRUE(swatch->isVisible());
    Boolean on = FALSE;
    COLOR* colour = nullptr;
    op.viewBackground(&on, &colour);
    EXPECT_TRUE(on);
    flag->click();
    EXPECT_FALSE(swatch->isVisible());
    // Read while the dialog is still open and unanswered: the click itself wrote the flag, not OK.
    op.viewBackground(&on, &colour);
    EXPECT_FALSE(on);
    dialog->command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

// A texture chosen through the Texture button: the operation takes it; the
// session's current texture is it during Apply and OK and the one of the
// opening again afterwards (also after Cancel).
TEST_F(HighlightedTextureDlgTest, TheChosenTextureIsTheSessionsOnlyWhileApplied) {
    TEXTURE_LIB_DIRECTORY* dir = session_->viewCurrentTextureLibDir();
    ASSERT_NE(dir, nullptr);
    TEXTURE_LIBRARY* library = nullptr;
    dir->createTextureLib("Papers", &library);
    ASSERT_NO_FAILURE();
    ASSERT_NE(library, nullptr);
    // The library is opened for adding, committed once the texture is in, and closed before the
    // dialog asks for a choice.
    library->open(FALSE);
    const std::vector<std::uint8_t> grain = opaquePixels(16 * 16, 77);
    stores_.push_back(storeOf(16, 16, RGBA8, grain));
    TEXTURE* paper = nullptr;
    // The box corners are inclusive: 0 to 15 covers the 16 pixels of each side.
    library->addTexture(stores_.back().get(), BBOX(0, 0, 15, 15), "Grain", &paper);
    library->commit();
    ASSERT_NO_FAILURE();
    ASSERT_NE(paper, nullptr);
    library->close(FALSE);
    // The session's current library: the choice shows it and leaves the
    // session's texture alone.
    session_->setCurrentTextureLib(library);
    // Plays the texture the session had before the dialog. Only its address is compared, and as it
    // is a local, the session must let go of it before the test ends.
    TEXTURE saved;
    session_->setCurrentTexture(&saved);
    for (const int answer : {platform::ui::ID_OK, platform::ui::ID_CANCEL}) {
        SCOPED_TRACE(answer);
        TEXTURE_PAPER_OP op;
        auto dialog = open(&op);
        EXPECT_EQ(dialog->savedSessionTexture(), &saved);
        // The answer is set up before OnTexture, because that call opens the choice dialog modally
        // and returns only once it is closed.
        uitest::whenModal([](QWidget* modal) {
            auto* choice = dynamic_cast<app::dialogs::libraries::CSelectTextureDlg*>(modal);
            ASSERT_NE(choice, nullptr);
            ASSERT_EQ(choice->strip().GetCount(), 1);
            // The strip's selection message is sent straight to the choice dialog in place of a
            // mouse click on the thumbnail; OK then accepts the selection.
            platform::ui::sendMessage(choice, app::controls::STRIP_SELECTED, 0, 0);
            choice->command(platform::ui::ID_OK);
        });
        dialog->OnTexture();
        ASSERT_NE(dialog->currentTexture(), nullptr);
        EXPECT_STREQ(dialog->currentTexture()->viewName(), "Grain");
        EXPECT_NE(op.viewAttenuator(), nullptr) << "the operation holds its duplicate";
        ATTENUATOR* before = nullptr;
        session_->viewCurrentTexture(&before);
        EXPECT_EQ(before, &saved) << "not before an application";
        dialog->command(answer);
        EXPECT_FALSE(dialog->isVisible());
        ATTENUATOR* now = nullptr;
        // The application that OK makes is over when command() returns, so this sees the texture
        // restored after it; after Cancel the same pointer must be there.
        session_->viewCurrentTexture(&now);
        EXPECT_EQ(now, &saved);
    }
    session_->setCurrentTexture(nullptr);
    session_->setCurrentTextureLib(nullptr);
    EXPECT_NO_FAILURE();
}

}  // namespace
