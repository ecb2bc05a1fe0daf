// The Effect brush pane, opened directly in the running program (no command
// opens it): its menu button's effect commands open their dialogs and, OK
// or Cancel, make the effect the stroke's and the label's; "&Setup" opens
// the current effect's dialog again (none for Color Change); "Plug &Ins"
// lists the filter plug-ins sorted by name with commands in the manager's
// order, greyed with "&Empty" without any; a confirmed plug-in becomes the
// stroke's effect, one that does not run leaves the earlier one, and the
// effect brush then paints with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/dialogs/toolpanes/effect_brush_pane.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/palettes/tools_palette.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CEffectBrushPane;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;

constexpr int EBP_EFFECT_BRUSH = 144;
const std::string EBW_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";

class EffectBrushPaneWalkTest : public uitest::EffectWalkTest {
protected:
    // The user's plug-in folder with the fixtures given (file name, name
    // installed as), before the program starts.
    void startWith(const std::vector<std::pair<std::string, std::string>>& plug_ins) {
        plug_in_folder_ = home_.folderOf("XDG_DATA_HOME") + "/Tallowin/PlugIns/";
        std::filesystem::create_directories(plug_in_folder_);
        for (const auto& [module, as] : plug_ins)
            std::filesystem::copy_file(EBW_FIXTURES + module, plug_in_folder_ + as);
        ASSERT_NO_FATAL_FAILURE(startWalk("effect_brush_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    // The menu button pressed and the item of command chosen.
    static void choose(CEffectBrushPane& pane, int command) {
        app::controls::CPopupMenuButton* button = pane.menuButton();
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->action(command), nullptr) << command;
        button->SetMenuTracker([command, button](QMenu*, QPoint) { return button->action(command); });
        button->dropDown();
        settle();
    }
    static std::vector<std::pair<std::string, int>> plugInItems(CEffectBrushPane& pane) {
        std::vector<std::pair<std::string, int>> items;
        if (QMenu* menu = pane.plugInMenu())
            for (QAction* item : menu->actions()) items.emplace_back(item->text().toStdString(), item->data().toInt());
        return items;
    }
    static BRED_OP* sessionOp(const char* getter) { return dynamic_cast<BRED_OP*>(viewCachedObject(getter)); }

    std::string plug_in_folder_;
};

}  // namespace

// "&Negative..." opens the shared dialog captioned "Negative"; cancelled,
// the negative is still the stroke's effect and the label's. After
// "&Gaussian Blur..." "&Setup" opens the Gaussian Blur dialog again; after
// "Co&lor Change..." nothing. Without plug-ins "Plug &Ins" is greyed and
// holds "&Empty".
TEST_F(EffectBrushPaneWalkTest, EffectCommandsHandTheStrokeTheirEffectWhateverTheDialogAnswers) {
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    CEffectBrushPane pane(0, nullptr);
    pane.CreatePane(nullptr, nullptr);
    settle();
    ASSERT_NE(pane.strokeOp(), nullptr);
    ASSERT_NE(pane.plugInMenu(), nullptr);
    EXPECT_FALSE(pane.plugInMenu()->menuAction()->isEnabled()) << "greyed without plug-ins";
    EXPECT_EQ(plugInItems(pane), (std::vector<std::pair<std::string, int>>{{"&Empty", CEffectBrushPane::CMD_EMPTY}}));
    EXPECT_FALSE(pane.menuButton()->action(CEffectBrushPane::CMD_EMPTY)->isEnabled());

    expectModal("the Negative dialog", [](QWidget* modal) {
        auto* dialog = dynamic_cast<app::effect_dialogs::CEffectDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->templateId(), app::effect_dialogs::CEffectDlg::GENERIC_TEMPLATE);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Negative"));
        QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
    });
    ASSERT_NO_FATAL_FAILURE(choose(pane, 32972));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(pane.strokeOp()->viewEffectOp(), sessionOp("NegativeOp")) << "cancelled, still the stroke's";
    EXPECT_EQ(pane.labelText(), QStringLiteral("Negative"));
    EXPECT_EQ(CEffectBrushPane::CurrentEffect(), sessionOp("NegativeOp"));

    const auto answerGaussian = [this](const char* what) {
        expectModal(what, [](QWidget* modal) {
            EXPECT_NE(dynamic_cast<app::effect_dialogs::CGaussianBlurDlg*>(modal), nullptr) << "not Gaussian Blur";
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
    };
    answerGaussian("the Gaussian Blur dialog");
    ASSERT_NO_FATAL_FAILURE(choose(pane, 32980));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(pane.strokeOp()->viewEffectOp(), sessionOp("GaussianBlurOp"));
    answerGaussian("the Gaussian Blur dialog again");
    pane.command(CEffectBrushPane::ID_SETUP);
    settle();
    ASSERT_TRUE(modalsAsExpected());

    expectModal("the Color Change dialog", [](QWidget* modal) {
        QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
    });
    ASSERT_NO_FATAL_FAILURE(choose(pane, 32969));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(pane.labelText(), QStringLiteral("Color Change"));
    pane.command(CEffectBrushPane::ID_SETUP);
    settle();
    ASSERT_TRUE(modalsAsExpected()) << "Setup opens nothing after Color Change";
    pane.cancel();
}

// Three plug-ins whose names sort against the manager's order: "Plug &Ins"
// lists Probe (56003), Sepia Tone (56002), Wash (56001). Probe confirmed
// becomes the stroke's effect and label; Wash, whose file is gone, shows
// its "not found" message once, ends its run and leaves both; the effect brush then paints with Probe
// (the sanitizers watching the operation the stroke carries).
TEST_F(EffectBrushPaneWalkTest, PlugInsListSortedAndAConfirmedOneStaysTheStrokesAfterOneThatFails) {
    ASSERT_NO_FATAL_FAILURE(startWith({{"two_filters.so", "a_two.so"}, {"probe.so", "b_probe.so"}}));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    CEffectBrushPane pane(0, nullptr);
    pane.CreatePane(nullptr, nullptr);
    settle();
    EXPECT_EQ(plugInItems(pane), (std::vector<std::pair<std::string, int>>{
                                     {"Probe", 56003}, {"Sepia Tone", 56002}, {"Wash", 56001}}));
    EXPECT_TRUE(pane.plugInMenu()->menuAction()->isEnabled());

    ASSERT_NO_FATAL_FAILURE(choose(pane, 56003));
    ASSERT_TRUE(modalsAsExpected());
    PLUG_IN_EFFECT_OP* probe = CEffectBrushPane::KeptPlugIn();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(pane.strokeOp()->viewEffectOp(), probe);
    EXPECT_EQ(pane.labelText(), QStringLiteral("Probe"));

    std::filesystem::remove(plug_in_folder_ + "a_two.so");
    uitest::SeenModal missing;
    expectBox({QStringLiteral("OK")}, &missing);
    ASSERT_NO_FATAL_FAILURE(choose(pane, 56001));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(missing.allText().find("Wash not found."), std::string::npos) << missing.allText();
    EXPECT_NE(CEffectBrushPane::KeptPlugIn(), probe) << "a new operation was made";
    EXPECT_EQ(pane.strokeOp()->viewEffectOp(), probe) << "the stroke keeps the confirmed plug-in";
    EXPECT_EQ(pane.labelText(), QStringLiteral("Probe"));
    pane.cancel();

    // The effect brush paints with the plug-in the stroke carries.
    CToolsPaletteDlg* tools = application()->toolsPalette();
    ASSERT_NE(tools, nullptr);
    int slot = 0;
    while (slot < CToolsPaletteDlg::SLOT_COUNT &&
           !(tools->slotTool(slot) == EBP_EFFECT_BRUSH && tools->slotButton(slot)->isVisible()))
        ++slot;
    ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
    QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    settle();
    ASSERT_EQ(theSession->viewCurrentTool(), pane.strokeOp());
    dragOnView(activeView(), QPoint(20, 40), QPoint(100, 40), 10);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
    ASSERT_FALSE(ops.empty());
    auto* recorded = dynamic_cast<STROKE_EFFECT_OP*>(ops.back());
    ASSERT_NE(recorded, nullptr);
    auto* carried = dynamic_cast<PLUG_IN_EFFECT_OP*>(recorded->viewEffectOp());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->viewPlugInName(), "Probe");
    const uitest::EffectWalkRgb painted = effectWalkPixels(activePicture());
    const std::size_t at = (static_cast<std::size_t>(40) * uitest::EFFECT_WALK_WIDTH + 60) * 3;
    EXPECT_EQ(painted[at], 255 - fixture_[at]) << "the probe inverts along the stroke";
}
