// The fill-condition panel's previews in two-row mode (the option panes'
// form: Color and Original rows, no source) over a picture: nothing
// attached without a picture, the Result the fill preview of the Original
// for a table of choices, and a new colour recomputing it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/fill_condition_panel.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/tiles/tile.h"
#include "platform/ui/control_ids.h"

namespace {

using Panel = CFillConditionPanel;

class FillConditionPanelTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        host_.resize(200, 120);
        int x = 0;
        for (int id : {Panel::ID_COLOR_ROW, Panel::ID_COLOR_ROW + 1, Panel::ID_COLOR_ROW + 2, Panel::ID_ORIGINAL_ROW,
                       Panel::ID_ORIGINAL_ROW + 1, Panel::ID_ORIGINAL_ROW + 2}) {
            auto* radio = new QRadioButton(&host_);
            radio->setAutoExclusive(false);
            radio->setGeometry(x, id < Panel::ID_ORIGINAL_ROW ? 0 : 20, 16, 16);
            platform::ui::setControlId(radio, id);
            x = (x + 20) % 60;
        }
        place(Panel::ID_SWATCH, {70, 0, 20, 12});
        place(Panel::ID_ORIGINAL_PREVIEW, {100, 0, 40, 30});
        place(Panel::ID_RESULT_PREVIEW, {150, 0, 40, 30});
        place(Panel::ID_CONNECTOR, {60, 0, 8, 40});
    }
    void place(int id, const QRect& rect) {
        auto* widget = new QWidget(&host_);
        widget->setGeometry(rect);
        platform::ui::setControlId(widget, id);
    }
    QWidget host_;
};

TEST_F(FillConditionPanelTest, TwoRowResultIsTheFillPreviewOfTheOriginal) {
    {
        Panel panel;
        EXPECT_FALSE(panel.AttachPreviews(nullptr, &host_, Panel::ID_ORIGINAL_PREVIEW, Panel::ID_RESULT_PREVIEW,
                                          Panel::ID_SWATCH, 0, nullptr));
        EXPECT_FALSE(panel.previewsActive());
        EXPECT_FALSE(platform::ui::findControl(&host_, Panel::ID_COLOR_ROW)->isEnabled());
        EXPECT_EQ(panel.previewRect(), BBOX(0, 0, -1, -1));
    }
    const std::string name = folder_ / "two_row.vtl";
    VL_PATH path(name.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 4);
    ASSERT_NO_FAILURE();
    {
        Panel panel;
        RGB_COLOR colour;
        colour.setRGB(0.9f, 0.3f, 0.1f);
        panel.SetColor(&colour);
        ASSERT_TRUE(panel.AttachPreviews(&picture, &host_, Panel::ID_ORIGINAL_PREVIEW, Panel::ID_RESULT_PREVIEW,
                                         Panel::ID_SWATCH, 0, nullptr));
        EXPECT_TRUE(platform::ui::findControl(&host_, Panel::ID_COLOR_ROW)->isEnabled());
        ASSERT_NE(panel.originalStore(), nullptr);
        EXPECT_EQ(panel.sourceStore(), nullptr);
        BBOX box;
        panel.originalStore()->viewBBox(&box);
        EXPECT_EQ(panel.previewRect(), box) << "the Original's box without a source";
        EXPECT_TRUE(panel.LayoutConnectors(&host_));
        EXPECT_TRUE(panel.connector().simple()) << "no Source row";
        struct Case {
            int h, s, b, combine, condition;
        };
        const Case cases[] = {{0, 1, 1, 0, 0}, {1, 1, 0, 0, 1}, {0, 0, 1, 0, 2}, {1, 0, 1, 0, 0},
                              {0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {0, 1, 0, 0, 3}};
        const std::int32_t count = box.viewWidth() * box.viewHeight();
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.h << c.s << c.b << " condition " << c.condition);
            const std::vector<std::uint8_t> reference = pixelsOf(panel.originalStore(), RGBA8, box);
            panel.SetCondition(c.condition, nullptr, true, false);
            std::vector<std::uint8_t> between = pixelsOf(panel.resultStore(), RGBA8, box);
            panel.SetSources(c.h, c.s, c.b, nullptr, true, false);
            int h = 0, s = 0, b = 0, what = 0, combine = 0, condition = 0;
            panel.GetSettings(&h, &s, &b, &what, &combine, &condition);
            TILE::compositeFillPreview(reference.data(), nullptr, FALSE, FALSE, FALSE, panel.color(), h == 0, s == 0,
                                       b == 0, between.data(), combine, condition, count, 0);
            ASSERT_NO_FAILURE();
            const std::vector<std::uint8_t> got = pixelsOf(panel.resultStore(), RGBA8, box);
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), box.viewWidth(), box.viewHeight(), 4, 0, true),
                                    GOLDEN_VIEW::of(between.data(), box.viewWidth(), box.viewHeight(), 4, 0, true), 0,
                                    "two-row"));
            // The connector follows the triple.
            for (int row = 0; row < 3; ++row) {
                const int v = row == 0 ? c.h : (row == 1 ? c.s : c.b);
                QWidget* radio = platform::ui::findControl(&host_, (v == 0 ? Panel::ID_COLOR_ROW : Panel::ID_ORIGINAL_ROW) + row);
                const QPoint top = platform::ui::findControl(&host_, Panel::ID_CONNECTOR)->mapFrom(&host_, radio->pos());
                EXPECT_EQ(panel.connector().RowPoint(row), top.y() + radio->height() - radio->height() / 2);
            }
        }
        // All takes the colour everywhere; a new colour is shown at once.
        panel.SetSources(0, 0, 0, nullptr, true, false);
        RGB_COLOR green;
        green.setRGB(0.0f, 1.0f, 0.0f);
        panel.SetColor(&green);
        const std::vector<std::uint8_t> got = pixelsOf(panel.resultStore(), RGBA8, box);
        std::vector<std::uint8_t> want;
        for (std::int32_t i = 0; i < count; ++i) want.insert(want.end(), {255, 0, 255, 0});
        EXPECT_EQ(got, want);
    }
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
