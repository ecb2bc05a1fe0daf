// The Transform menu's window of whole-number fields, as the running
// program serves it: a PNG picture opened through File Open, a rectangle
// lens dragged with the lens tool, then Ripple: its window opens on the
// values set into the session's operation beforehand (shown by the
// dialog's rules), and a value typed reaches the operation's setter
// (checked before Cancel puts the operation back).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/effect_dialogs/value_fields_window.h"
#include "app/frame/main_frame.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CValueFieldsWindow;

class TransformWindowsWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("transform_picture.png")); }

    // The menu item chosen, its window handed to use and answered with the
    // button labelled answer.
    void throughTheWindow(const QString& item, const std::string& what, const QString& answer,
                          const std::function<void(CValueFieldsWindow*)>& use) {
        expectModal(what, [this, use, answer](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            auto* window = dynamic_cast<CValueFieldsWindow*>(modal);
            ASSERT_NE(window, nullptr);
            use(window);
            QAbstractButton* button = uitest::buttonLabelled(modal, {answer});
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        });
        ASSERT_TRUE(chooseMenu({QStringLiteral("Effec&ts"), QStringLiteral("&Transform"), item}));
        ASSERT_TRUE(modalsAsExpected());
    }
};

QString xwTextOf(CValueFieldsWindow* window, int id) {
    auto* edit = window->controlAs<QLineEdit>(id);
    return edit ? edit->text() : QStringLiteral("<no edit>");
}
void xwTypeInto(CValueFieldsWindow* window, int id, int value) {
    auto* edit = window->controlAs<QLineEdit>(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
}
bool xwChecked(CValueFieldsWindow* window, int id) {
    auto* button = window->controlAs<QRadioButton>(id);
    return button && button->isChecked();
}

// Each row: the item, the caption, the operation's values set before the
// window opens, the window's checks and typing, then the operation's
// values checked while the window is still open.
struct XwWindowRow {
    const char* item;
    const char* caption;
    const char* getter;
    std::function<void(BRED_OP*)> preset;
    std::function<void(CValueFieldsWindow*)> use;
    std::function<void(BRED_OP*)> expect;
};

TEST_F(TransformWindowsWalkTest, EachWindowOpensOnItsOperationAndHandsTypedValuesToIt) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 16), QPoint(92, 62)));
    const std::vector<XwWindowRow> rows = {
        {"Ripp&le...", "Ripple", "RippleOp",
         [](BRED_OP* op) { dynamic_cast<RIPPLE_OP*>(op)->setParameters(100.0f, 270.0f, 10.0f, TRUE); },
         [](CValueFieldsWindow* w) {
             EXPECT_EQ(xwTextOf(w, 1200), QStringLiteral("-90")) << "270 opens as -90";
             EXPECT_EQ(xwTextOf(w, 1201), QStringLiteral("63")) << "amplitude 100 opens as 63";
             EXPECT_TRUE(xwChecked(w, 2314));
             xwTypeInto(w, 1200, 0);
             xwTypeInto(w, 1203, 12);
         },
         [](BRED_OP* op) {
             float amplitude = 0, angle = 0, spacing = 0;
             std::int32_t wrap = 0;
             dynamic_cast<RIPPLE_OP*>(op)->viewParameters(&amplitude, &angle, &spacing, &wrap);
             EXPECT_FLOAT_EQ(angle, 360.0f) << "0 goes to the operation as 360";
             EXPECT_NEAR(spacing, 12.0f, 0.6f);
             EXPECT_FLOAT_EQ(amplitude, 63.0f);
             EXPECT_EQ(wrap, 1);
         }},
    };
    for (const XwWindowRow& row : rows) {
        SCOPED_TRACE(row.caption);
        BRED_OP* op = dynamic_cast<BRED_OP*>(viewCachedObject(row.getter));
        ASSERT_NE(op, nullptr);
        row.preset(op);
        ASSERT_NO_FATAL_FAILURE(throughTheWindow(QString::fromUtf8(row.item), std::string("the ") + row.caption + " window",
                                                 QStringLiteral("Cancel"), [&](CValueFieldsWindow* window) {
                                                     row.use(window);
                                                     row.expect(op);
                                                 }));
        EXPECT_EQ(seen_.title, row.caption);
    }
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "every window cancelled";
}

}  // namespace
