// The Single Channel dialog on the main road of the running program: a
// picture opened through File Open, a lens drawn with the lens tool, a
// Negative chosen from the Effects menu, its row picked in the Operation
// List (Window > Operation List) and the palette's code 2002 sent to the
// frame. An operation on all channels opens on "&All Channels" with
// "&Red" checked but disabled; "Single &Channel" then gives red, and OK
// makes one change of the picture, undone by one Undo to the picture file
// as it was. Reopened, the
// dialog shows the operation's channel; OK without a change leaves the
// operation and the picture file as they were. The red-only pixels are those
// of the same Negative performed with the red channel directly.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/single_channel_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "support/ui/effect_walk.h"
#include "support/ui/op_tree_walk.h"

namespace {

class SingleChannelWalkTest : public uitest::OpTreeWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("single_channel_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(15, 10), QPoint(85, 65)));
        ASSERT_NO_FATAL_FAILURE(chooseEffect("the Negative window",
                                             {uitest::effectsMenu(), uitest::colorCorrectionMenu(),
                                              QStringLiteral("&Negative...")},
                                             QStringLiteral("OK"), false));
        negative_ = effectUnderTheLens([](unsigned v, int) { return 255 - v; });
        ASSERT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), negative_, "negative"));
    }
    // The lens's one operation.
    BRED_OP* operation() {
        LENS* lens = uitest::effectWalkLens(activePicture());
        if (!lens || !lens->viewOpList() || lens->viewOpList()->viewCount() != 1) return nullptr;
        PERS_OBJECT* first = nullptr;
        lens->viewOpList()->viewAt(0, &first);
        return dynamic_cast<BRED_OP*>(first);
    }
    // The operation's row picked in the palette.
    void pickOperation() {
        ASSERT_NO_FATAL_FAILURE(showPalette());
        ASSERT_NO_FATAL_FAILURE(open(activePicture()->viewCurrentOpLayer()));
        LENS* lens = uitest::effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        ASSERT_NO_FATAL_FAILURE(open(lens));
        BRED_OP* op = operation();
        ASSERT_NE(op, nullptr);
        const QRect row = rowOf(op);
        ASSERT_TRUE(row.isValid());
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, row.topLeft() + QPoint(30, row.height() / 2));
        settle();
        ASSERT_EQ(palette()->GetSelectedObject(), op);
    }
    // The palette's code 2002 with the dialog answered by act.
    void singleChannel(std::function<void(CSingleChannelDlg*)> act) {
        expectModal("the Single Channel dialog", [act](QWidget* modal) {
            auto* dialog = dynamic_cast<CSingleChannelDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << "not the Single Channel dialog";
            act(dialog);
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        platform::ui::sendMessage(frame(), 1132, 2002, 0);
        settle();
        ASSERT_TRUE(modalsAsExpected());
    }
    static void click(CSingleChannelDlg* dialog, int id) {
        auto* button = dialog->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
    static bool checked(CSingleChannelDlg* dialog, int id) {
        auto* radio = dialog->controlAs<QRadioButton>(id);
        return radio && radio->isChecked();
    }
    // The ids of the checked radios, and of the enabled channel radios.
    static std::vector<int> checkedRadios(CSingleChannelDlg* dialog) {
        std::vector<int> out;
        for (int id : {310, 311, 312, 313, 314, 1005, 1006, 1007})
            if (checked(dialog, id)) out.push_back(id);
        return out;
    }
    static std::vector<int> enabledChannels(CSingleChannelDlg* dialog) {
        std::vector<int> out;
        for (int id : CSingleChannelDlg::CHANNEL_RADIOS)
            if (dialog->control(id)->isEnabled()) out.push_back(id);
        return out;
    }
    bool documentModified() {
        for (app::document::CVitrelDoc* document : pictureDocuments())
            if (document->m_pPicture == activePicture()) return document->isModified();
        return false;
    }

    uitest::EffectWalkRgb negative_;
};

}  // namespace

TEST_F(SingleChannelWalkTest, RedOnlyIsOneChangeUndoneByOneUndo) {
    ASSERT_NO_FATAL_FAILURE(pickOperation());
    BRED_OP* op = operation();
    ASSERT_EQ(op->SCPixelType(), 1);
    const std::string before_file = pictureFileBytes();
    for (app::document::CVitrelDoc* document : pictureDocuments()) document->setModified(false);

    ASSERT_NO_FATAL_FAILURE(singleChannel([&](CSingleChannelDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Single Channel");
        EXPECT_EQ(checkedRadios(dialog), (std::vector<int>{310, 312}));
        EXPECT_TRUE(enabledChannels(dialog).empty());
        click(dialog, CSingleChannelDlg::ID_SINGLE);
        EXPECT_EQ(checkedRadios(dialog), (std::vector<int>{311, 312}));
        EXPECT_EQ(enabledChannels(dialog).size(), 6u);
        EXPECT_EQ(dialog->channel(), 3);
        click(dialog, platform::ui::ID_OK);
    }));
    op = operation();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->SCPixelType(), 3);
    EXPECT_TRUE(documentModified());
    const uitest::EffectWalkRgb red_only = uitest::effectWalkPixels(activePicture());
    EXPECT_TRUE(red_only != negative_);
    EXPECT_TRUE(uitest::effectWalkSame(shown(), red_only, "red-only-shown"));

    // One Undo: the Negative of every band and the picture file as before.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), negative_, "undone"));
    EXPECT_TRUE(pictureFileBytes() == before_file) << "the picture file as before the change";
    ASSERT_NE(operation(), nullptr);
    EXPECT_EQ(operation()->SCPixelType(), 1);

    // The same Negative made with the red channel directly (the session's
    // channel when the operation is performed) on a second copy of the
    // picture gives the pixels the dialog's change gave.
    const std::string direct = work_ / "single_channel_direct.png";
    std::filesystem::copy_file(uitest::effectWalkFixture(), direct);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(direct, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(15, 10), QPoint(85, 65)));
    std::int32_t kept = 0;
    theSession->viewToolOption(&kept);
    theSession->setToolOption(3);
    ASSERT_NO_FATAL_FAILURE(chooseEffect("the Negative window",
                                         {uitest::effectsMenu(), uitest::colorCorrectionMenu(),
                                          QStringLiteral("&Negative...")},
                                         QStringLiteral("OK"), false));
    theSession->setToolOption(kept);
    ASSERT_NE(operation(), nullptr);
    EXPECT_EQ(operation()->SCPixelType(), 3);
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), red_only, "red-direct"));
}

TEST_F(SingleChannelWalkTest, ReopenedOnTheChannelAndOkWithoutAChangeChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(pickOperation());
    ASSERT_NO_FATAL_FAILURE(singleChannel([&](CSingleChannelDlg* dialog) {
        click(dialog, CSingleChannelDlg::ID_SINGLE);
        click(dialog, CSingleChannelDlg::ID_SATURATION);
        EXPECT_EQ(dialog->channel(), 10);
        click(dialog, platform::ui::ID_OK);
    }));
    ASSERT_NE(operation(), nullptr);
    EXPECT_EQ(operation()->SCPixelType(), 10);
    const uitest::EffectWalkRgb saturation = uitest::effectWalkPixels(activePicture());
    EXPECT_NE(saturation, negative_);

    ASSERT_NO_FATAL_FAILURE(pickOperation());
    const std::string before_file = pictureFileBytes();
    for (app::document::CVitrelDoc* document : pictureDocuments()) document->setModified(false);
    ASSERT_NO_FATAL_FAILURE(singleChannel([&](CSingleChannelDlg* dialog) {
        EXPECT_EQ(checkedRadios(dialog), (std::vector<int>{311, 1006}));
        EXPECT_EQ(enabledChannels(dialog).size(), 6u);
        EXPECT_EQ(dialog->channel(), 10);
        // Away and back again: still no change.
        click(dialog, CSingleChannelDlg::ID_ALL);
        EXPECT_EQ(dialog->channel(), 1);
        EXPECT_TRUE(enabledChannels(dialog).empty());
        click(dialog, CSingleChannelDlg::ID_SINGLE);
        EXPECT_EQ(dialog->channel(), 10);
        click(dialog, platform::ui::ID_OK);
    }));
    EXPECT_EQ(operation()->SCPixelType(), 10);
    EXPECT_FALSE(documentModified());
    EXPECT_TRUE(pictureFileBytes() == before_file) << "OK without a change writes nothing";
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), saturation, "unchanged"));

    // Cancel after a choice changes nothing either.
    ASSERT_NO_FATAL_FAILURE(singleChannel([&](CSingleChannelDlg* dialog) {
        click(dialog, CSingleChannelDlg::ID_BLUE);
        click(dialog, platform::ui::ID_CANCEL);
    }));
    EXPECT_EQ(operation()->SCPixelType(), 10);
    EXPECT_TRUE(pictureFileBytes() == before_file);
}
