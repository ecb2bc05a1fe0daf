// The angle dial on a dialog static with its buddy edit: drags straight from
// the centre write 90, 180, -90 and 45 into the buddy, each press and release
// tells the parent 513 and 514, SetAngle is ignored while dragging, and the
// painted pie covers the swept quadrants only.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/control_messages.h"
#include "app/dialogs/angle_dial.h"
#include "platform/ui/dialog.h"

using app::dialogs::CAngleDial;

namespace {

constexpr int DIAL_ID = 1191;
constexpr int BUDDY_ID = 1005;

// The edit and the static are siblings in one template, linked only by the buddy id the dial is
// given. The dial is declared after the dialog, so it is destroyed first, while the static it was
// attached to still exists.
class AngleDialTest : public ::testing::Test {
protected:
    void SetUp() override {
        using platform::ui::ControlKind;
        platform::ui::DialogTemplate t;
        t.id = 9200;
        t.caption = "Dial";
        t.width = 120;
        t.height = 80;
        t.controls = {
            {BUDDY_ID, ControlKind::Edit, "", {4, 4, 40, 12}, 0},
            {DIAL_ID, ControlKind::Text, "Angle Wheel", {50, 4, 40, 40}, 0},
        };
        dialog_ = std::make_unique<platform::ui::Dialog>(t);
        // The second argument carries the address of a ControlNotify, so it is cast back before
        // its code is kept. The codes pile up in the order of arrival, which lets a test check
        // press before release.
        dialog_->onMessage(controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t, std::intptr_t record) {
            codes_.push_back(reinterpret_cast<controls::ControlNotify*>(record)->code);
            return std::intptr_t{0};
        });
        dialog_->showModeless();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use a
        // dial without a widget.
        ASSERT_TRUE(dial_.Attach(dialog_.get(), DIAL_ID));
        dial_.m_nBuddyId = BUDDY_ID;
    }
    QWidget* dial() const { return dial_.widget(); }
    QString buddyText() const { return dialog_->controlAs<QLineEdit>(BUDDY_ID)->text(); }

    std::unique_ptr<platform::ui::Dialog> dialog_;
    CAngleDial dial_;
    std::vector<int> codes_;
};

TEST_F(AngleDialTest, DragsWriteTheBuddyAndTellTheParent) {
    const QPoint c = dial_.centre();
    ASSERT_EQ(c, QPoint(dial()->width() / 2, dial()->height() / 2));
    struct Case {
        QPoint offset;
        const char* text;
    };
    // Screen y grows downwards, so a negative y offset is up: (0, -10) reads 90 and (0, 10) reads
    // -90. The offsets (10, -10) are equal right and up, which gives 45.
    for (const Case& k : {Case{{0, -10}, "90"}, Case{{-10, 0}, "180"}, Case{{0, 10}, "-90"}, Case{{10, -10}, "45"}}) {
        SCOPED_TRACE(k.text);
        // Without the clear, the second case would find four codes instead of its own two.
        codes_.clear();
        // A press straight right of the centre already writes angle 0, so the text seen after the
        // move can only come from the move.
        QTest::mousePress(dial(), Qt::LeftButton, Qt::NoModifier, c + QPoint(5, 0));
        EXPECT_TRUE(dial_.isDragging());
        EXPECT_EQ(buddyText().toStdString(), "0");
        QTest::mouseMove(dial(), c + k.offset);
        EXPECT_EQ(buddyText().toStdString(), k.text);
        // During a drag the handle sits exactly under the pointer and is not pulled to the circle,
        // unlike after SetAngle.
        EXPECT_EQ(dial_.handle(), c + k.offset);
        dial_.SetAngle(10.0f);
        EXPECT_EQ(dial_.handle(), c + k.offset) << "ignored while dragging";
        QTest::mouseRelease(dial(), Qt::LeftButton, Qt::NoModifier, c + k.offset);
        EXPECT_FALSE(dial_.isDragging());
        EXPECT_EQ(codes_, (std::vector<int>{CAngleDial::NOTIFY_PRESSED, CAngleDial::NOTIFY_RELEASED}));
    }
    dial_.m_nDecimals = 1;
    // No move is sent here: the press alone must compute the angle and write it, now with one
    // decimal.
    QTest::mousePress(dial(), Qt::LeftButton, Qt::NoModifier, c + QPoint(10, -10));
    QTest::mouseRelease(dial(), Qt::LeftButton, Qt::NoModifier, c + QPoint(10, -10));
    EXPECT_EQ(buddyText().toStdString(), "45.0");
}

// The handle of an angle lies on the circle of radius r = min(w, h) / 2,
// each offset truncated after a half-pixel shift (r - 1 at 90 and 180); in pie
// mode the red sector runs counter-clockwise from the right to the handle,
// and at 0 no red is drawn.
TEST_F(AngleDialTest, SetAngleMovesTheHandleAndThePieCoversTheSweptQuadrants) {
    const QPoint c = dial_.centre();
    const int r = std::min(dial()->width(), dial()->height()) / 2;
    dial_.SetAngle(90.0f);
    // With r = 20, -20 + 0.5 truncates towards zero to -19, which is -(r - 1), while at 0 degrees
    // 20 + 0.5 truncates to 20, the full r.
    EXPECT_EQ(dial_.handle(), c + QPoint(0, -(r - 1)));
    dial_.SetAngle(180.0f);
    EXPECT_EQ(dial_.handle(), c + QPoint(-(r - 1), 0));
    dial_.SetAngle(0.0f);
    EXPECT_EQ(dial_.handle(), c + QPoint(r, 0));
    dial_.m_bPieMode = true;
    // The point (q, q) lies about 0.71 r from the centre, so each sample is well inside the circle
    // and in the middle of its quadrant.
    const int q = r / 2;
    auto isRed = [](const QImage& image, QPoint p) { return QColor(image.pixel(p)) == QColor(Qt::red); };
    struct Case {
        float angle;
        bool upper_right, upper_left, lower_left, lower_right;
    };
    // A negative angle counts as 360 plus itself: -90 sweeps 270 degrees and leaves the lower
    // right clear, while -10 sweeps 350 and reaches the lower right sample, which lies at 315.
    for (const Case& k : {Case{0.0f, false, false, false, false}, Case{90.0f, true, false, false, false},
                          Case{180.0f, true, true, false, false}, Case{-90.0f, true, true, true, false},
                          Case{-10.0f, true, true, true, true}}) {
        SCOPED_TRACE(k.angle);
        dial_.SetAngle(k.angle);
        const QImage image = dial_.paint();
        EXPECT_EQ(isRed(image, c + QPoint(q, -q)), k.upper_right);
        EXPECT_EQ(isRed(image, c + QPoint(-q, -q)), k.upper_left);
        EXPECT_EQ(isRed(image, c + QPoint(-q, q)), k.lower_left);
        EXPECT_EQ(isRed(image, c + QPoint(q, q)), k.lower_right);
        EXPECT_EQ(QColor(image.pixel(1, 1)), dial()->palette().color(QPalette::Button)) << "outside the circle";
    }
    // The same angle of 90 that filled the upper right quadrant with red now leaves it white and
    // shows just the line to the handle.
    dial_.m_bPieMode = false;
    dial_.SetAngle(90.0f);
    const QImage plain = dial_.paint();
    EXPECT_EQ(QColor(plain.pixel(c + QPoint(0, -q))), QColor(Qt::black)) << "the radius to the handle";
    EXPECT_EQ(QColor(plain.pixel(c + QPoint(q, -q))), QColor(Qt::white));
}

}  // namespace
