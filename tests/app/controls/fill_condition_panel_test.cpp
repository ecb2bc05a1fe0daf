// The fill-condition panel: its choices and the operation's four bytes as
// one table over the two modes; its previews in two-row mode (the option
// panes' form: Color and Original rows, no source) over a picture: nothing
// attached without a picture, the Result the fill preview of the Original
// for a table of choices, and a new colour recomputing it; in three-row
// mode over a source picture and a source store (the fixed forms).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/fill_condition_panel.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/tiles/tile.h"
#include "platform/ui/control_ids.h"

namespace {

using Panel = CFillConditionPanel;

// Drives the panel against bare Qt widgets that carry the control ids it looks for, in a host that
// is never shown. The table test works without a picture: an op is loaded, steps change the panel,
// and the panel's settings, the op's bytes and the radios are compared. The two picture tests
// attach previews, change one choice at a time and compare the Result store with a direct
// TILE::compositeFillPreview call on buffers copied beforehand. Because the Result is the starting
// point of its own next computation, those copies must be taken between SetCondition and
// SetSources. Panels live in inner blocks so that they are gone before their pictures are closed.
class FillConditionPanelTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        host_.resize(200, 120);
        // x runs 0, 20, 40 and wraps at 60, so the six radios form two rows of three: the Color
        // row at y 0 and the Original row at y 20. The connector check in the two-row test depends
        // on these heights.
        int x = 0;
        for (int id : {Panel::ID_COLOR_ROW, Panel::ID_COLOR_ROW + 1, Panel::ID_COLOR_ROW + 2, Panel::ID_ORIGINAL_ROW,
                       Panel::ID_ORIGINAL_ROW + 1, Panel::ID_ORIGINAL_ROW + 2}) {
            auto* radio = new QRadioButton(&host_);
            // Qt makes radio buttons with the same parent exclusive by default. Here the rows
            // share one host and three radios must be on together, one for each component, so
            // exclusivity has to be off; otherwise checking one would clear the others, and
            // setChecked(false) could not clear the last one.
            radio->setAutoExclusive(false);
            radio->setGeometry(x, id < Panel::ID_ORIGINAL_ROW ? 0 : 20, 16, 16);
            platform::ui::setControlId(radio, id);
            x = (x + 20) % 60;
        }
        place(Panel::ID_REPLACE_WHAT, {0, 100, 40, 12});
        place(Panel::ID_SWATCH, {70, 0, 20, 12});
        // The Original static is 40 by 30, while the Source static added by addSourceRow is 30 by
        // 30. The difference gives the three-row test an overlap that is narrower than the
        // Original's static.
        place(Panel::ID_ORIGINAL_PREVIEW, {100, 0, 40, 30});
        place(Panel::ID_RESULT_PREVIEW, {150, 0, 40, 30});
        place(Panel::ID_CONNECTOR, {60, 0, 8, 40});
    }
    void place(int id, const QRect& rect) {
        // The host owns the widget as its Qt parent and deletes it, so no pointer is kept; tests
        // find it again by its control id.
        auto* widget = new QWidget(&host_);
        widget->setGeometry(rect);
        platform::ui::setControlId(widget, id);
    }
    // The Source row (three-row templates).
    void addSourceRow() {
        // Called by the tests that need it and not by SetUp, because the mere presence of these
        // controls matters: the two-row test expects a simple connector, the three-row test one
        // that is not.
        for (int k = 0; k < 3; ++k) {
            auto* radio = new QRadioButton(&host_);
            radio->setAutoExclusive(false);
            radio->setGeometry(20 * k, 40, 16, 16);
            platform::ui::setControlId(radio, Panel::ID_SOURCE_ROW + k);
        }
        place(Panel::ID_SOURCE_PREVIEW, {100, 40, 30, 30});
    }
    static std::vector<int> modes(const GRAPHIST_GI_OP& op) {
        // Returned as ints so that whole sets of bytes compare in one expectation and a failure
        // prints numbers instead of characters.
        return {op.viewModeByte(0), op.viewModeByte(1), op.viewModeByte(2), op.viewModeByte(3)};
    }
    QWidget host_;
};

// The choices and the bytes, both modes: each case starts from a panel
// loaded from a new op (plain), does its steps, and checks the triple,
// replace what, combine, condition and the op's four bytes.
TEST_F(FillConditionPanelTest, ChoicesAndTheFourBytesAsOneTableOverBothModes) {
    using Step = std::function<void(Panel&, PAINT_OP&, bool)>;
    // In h, s and b, 0 means the paint colour. In two-row mode 1 means the Original; in three-row
    // mode 1 means the Source and 2 the Original. The same number therefore stands for different
    // rows in the two modes, and a preset gives different triples: Brightness Only is 1, 1, 0 with
    // two rows but 2, 2, 1 with three.
    struct Case {
        const char* name;
        bool three_row;
        std::vector<int> loaded;  // bytes put into the op before loading; empty: a new op
        Step step;
        int h, s, b, what, combine, condition;
        std::vector<int> bytes;
    };
    const Step none = [](Panel&, PAINT_OP&, bool) {};
    // The last byte holds two three-bit masks, with h as 1, s as 2 and b as 4. In three-row mode
    // the low mask marks components from the Source and the high one those from the colour: triple
    // 0, 1, 2 gives 2 + (1 << 3) = 10. In two-row mode both masks mark the colour: 1, 1, 0 gives 4
    // + (4 << 3) = 36. A first byte of 1 means plain, and loading then ignores the other three,
    // which is why {1, 3, 2, 36} loads as All with condition 0.
    const Case cases[] = {
        {"two-row Brightness Only", false, {}, [](Panel& p, PAINT_OP& op, bool t) { p.SetReplaceWhat(Panel::BRIGHTNESS_ONLY, &op, false, t); },
         1, 1, 0, Panel::BRIGHTNESS_ONLY, 0, 0, {0, 3, 0, 36}},
        {"three-row All", true, {0, 3, 1, 9}, [](Panel& p, PAINT_OP& op, bool t) {
             // The true argument makes this a preview-only change: the panel's condition becomes 0
             // but the op is not written yet. The next call writes, and since All, combine 0 and
             // condition 0 together are plain, the bytes become {1, 0, 0, 0}.
             p.SetCondition(0, &op, true, t);
             p.SetReplaceWhat(Panel::ALL, &op, false, t);
         },
         1, 1, 1, Panel::ALL, 0, 0, {1, 0, 0, 0}},
        {"three-row Color and Source mix", true, {}, [](Panel& p, PAINT_OP& op, bool t) { p.SetSources(0, 1, 2, &op, false, t); },
         0, 1, 2, Panel::CUSTOM, 0, 0, {0, 3, 0, 2 + (1 << 3)}},
        {"two-row Add", false, {}, [](Panel& p, PAINT_OP& op, bool t) {
             // Hue Only is 0, 1, 1 with two rows, so both masks are 1 and the last byte is 9. The
             // second call replaces only the combine choice; the triple must survive it.
             p.SetReplaceWhat(Panel::HUE_ONLY, &op, false, t);
             p.SetCombine(2, &op, false, t);
         },
         0, 1, 1, Panel::HUE_ONLY, 2, 0, {0, 2, 0, 1 + (1 << 3)}},
        {"three-row Add", true, {}, [](Panel& p, PAINT_OP& op, bool t) { p.SetCombine(2, &op, false, t); },
         1, 1, 1, Panel::ALL, 2, 0, {0, 2, 0, 7}},
        {"two-row plain loads as All", false, {1, 3, 2, 36}, none, 0, 0, 0, Panel::ALL, 0, 0, {1, 3, 2, 36}},
        {"three-row plain loads as All", true, {1, 2, 1, 4}, none, 1, 1, 1, Panel::ALL, 0, 0, {1, 2, 1, 4}},
        {"condition 3 loads and stays", true, {0, 3, 3, 1 + (2 << 3)}, [](Panel& p, PAINT_OP& op, bool t) {
             // The loaded 1 + (2 << 3) puts h on the Source and s on the colour; b is in neither
             // mask and so reads as 2, the Original. Writing combine 0 gives 3 in the second byte,
             // so the op must come back unchanged.
             p.SetCombine(0, &op, false, t);
         },
         1, 0, 2, Panel::CUSTOM, 0, 3, {0, 3, 3, 1 + (2 << 3)}},
        {"three-row Hue Only loads", true, {0, 3, 1, 1}, none, 1, 2, 2, Panel::HUE_ONLY, 0, 1, {0, 3, 1, 1}},
        {"two-row Subtract loads", false, {0, 1, 2, 6 + (6 << 3)}, none, 1, 0, 0, Panel::CUSTOM, 1, 2, {0, 1, 2, 54}},
        {"a custom triple equal to a preset shows the preset", true, {}, [](Panel& p, PAINT_OP& op, bool t) {
             // The triple is set without writing, so the bytes come from the SetReplaceWhat call
             // alone. Asking for CUSTOM keeps the triple 1, 2, 2, but GetSettings names it
             // HUE_ONLY because the name follows from the triple.
             p.SetSources(1, 2, 2, &op, true, t);
             p.SetReplaceWhat(Panel::CUSTOM, &op, false, t);
         },
         1, 2, 2, Panel::HUE_ONLY, 0, 0, {0, 3, 0, 1}},
        {"custom keeps a custom triple", false, {}, [](Panel& p, PAINT_OP& op, bool t) {
             p.SetSources(1, 0, 1, &op, true, t);
             p.SetReplaceWhat(Panel::CUSTOM, &op, false, t);
         },
         1, 0, 1, Panel::CUSTOM, 0, 0, {0, 3, 0, 2 + (2 << 3)}},
        {"a condition above 3 writes 0", false, {}, [](Panel& p, PAINT_OP& op, bool t) { p.SetCondition(7, &op, false, t); },
         0, 0, 0, Panel::ALL, 0, 7, {0, 0, 0, 7 + (7 << 3)}},
        {"preview only writes nothing", true, {0, 1, 2, 3}, [](Panel& p, PAINT_OP& op, bool t) {
             // Only the panel moves, to 2, 2, 1; combine 1 and condition 2 stay as loaded, and the
             // op keeps {0, 1, 2, 3}.
             p.SetReplaceWhat(Panel::BRIGHTNESS_ONLY, &op, true, t);
         },
         2, 2, 1, Panel::BRIGHTNESS_ONLY, 1, 2, {0, 1, 2, 3}},
    };
    addSourceRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PAINT_OP op;
        for (std::size_t i = 0; i < c.loaded.size(); ++i) op.setModeByte(static_cast<int>(i), static_cast<std::uint8_t>(c.loaded[i]));
        Panel panel;
        panel.LoadFromOp(&op, true, c.three_row);
        c.step(panel, op, c.three_row);
        // -1 is not a valid choice, so a value that GetSettings fails to fill in shows up as a
        // mismatch.
        int h = -1, s = -1, b = -1, what = -1, combine = -1, condition = -1;
        panel.GetSettings(&h, &s, &b, &what, &combine, &condition);
        EXPECT_EQ((std::vector<int>{h, s, b}), (std::vector<int>{c.h, c.s, c.b}));
        EXPECT_EQ(what, c.what);
        EXPECT_EQ(combine, c.combine);
        EXPECT_EQ(condition, c.condition);
        EXPECT_EQ(modes(op), c.bytes);
        // The radios show the triple, and read back as it.
        for (int id = 1130; id <= 1135; ++id)
            qobject_cast<QAbstractButton*>(platform::ui::findControl(&host_, id))->setChecked(false);
        // The host is shared by all cases. Clearing the radios first keeps one left on by an
        // earlier case from supplying the answer that ReadRows gives for this one.
        for (int k = 0; k < 3; ++k)
            qobject_cast<QAbstractButton*>(platform::ui::findControl(&host_, Panel::ID_SOURCE_ROW + k))->setChecked(false);
        if (c.three_row) {
            panel.ShowRows(&host_);
            int rh = -1, rs = -1, rb = -1;
            panel.ReadRows(&host_, &rh, &rs, &rb);
            EXPECT_EQ((std::vector<int>{rh, rs, rb}), (std::vector<int>{c.h, c.s, c.b}));
        }
    }
    // The owner disables the replace controls for Add; the nine radios,
    // the replace-what combo and the swatch follow, missing ones skipped.
    Panel panel;
    // This panel has neither loaded an op nor attached previews: the call works on the host's
    // controls alone.
    panel.EnableReplaceControls(&host_, false);
    for (int id : {1124, 1130, 1131, 1132, 1133, 1134, 1135, 1152, 1153, 1154, 1140})
        EXPECT_FALSE(platform::ui::findControl(&host_, id)->isEnabled()) << id;
    panel.EnableReplaceControls(&host_, true);
    EXPECT_TRUE(platform::ui::findControl(&host_, 1153)->isEnabled());
    // Before any preview: nothing computed, nothing reported.
    panel.ComputeResult(1, 1, 1, 0, 0);
    EXPECT_EQ(panel.resultStore(), nullptr);
    EXPECT_EQ(panel.previewRect(), BBOX(0, 0, -1, -1));
    EXPECT_NO_FAILURE();
}

TEST_F(FillConditionPanelTest, TwoRowResultIsTheFillPreviewOfTheOriginal) {
    {
        Panel panel;
        // The cast gives the null a pointer type, so the call passes an absent store as the
        // source. Without a picture the attach fails, the radios are disabled and the preview
        // rectangle stays the empty box.
        EXPECT_FALSE(panel.AttachPreviews(nullptr, &host_, Panel::ID_ORIGINAL_PREVIEW, Panel::ID_RESULT_PREVIEW,
                                          Panel::ID_SWATCH, 0, static_cast<PIX_STORE*>(nullptr)));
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
                                         Panel::ID_SWATCH, 0, static_cast<PIX_STORE*>(nullptr)));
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
            // SetCondition can redraw the Result with the previous triple, so it comes before the
            // copy in between. SetSources then computes on top of those pixels. Copying earlier or
            // later would start the expected image from different pixels than the panel used.
            panel.SetCondition(c.condition, nullptr, true, false);
            std::vector<std::uint8_t> between = pixelsOf(panel.resultStore(), RGBA8, box);
            panel.SetSources(c.h, c.s, c.b, nullptr, true, false);
            int h = 0, s = 0, b = 0, what = 0, combine = 0, condition = 0;
            panel.GetSettings(&h, &s, &b, &what, &combine, &condition);
            // The null buffer and the three FALSE flags say that no component comes from a Source;
            // the flags after the colour mark the components equal to 0. The call writes into
            // between, which turns from the starting image into the expected one.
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
                // radio->pos() is in host coordinates, while RowPoint answers in the connector's
                // own, hence the mapping. The connector starts at y 0 and the radios are 16 high,
                // so a component on the Color row gives 0 + 16 - 8 = 8 and one on the Original row
                // 20 + 16 - 8 = 28. Subtracting the halved height rounds the middle down the
                // screen for odd heights.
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
        // Pure green is wanted as 255, 0, 255, 0 for each pixel. That is not red, green, blue,
        // alpha in reading order, which would begin 0, 255, 0; keep this in mind when writing
        // other expected bytes.
        for (std::int32_t i = 0; i < count; ++i) want.insert(want.end(), {255, 0, 255, 0});
        EXPECT_EQ(got, want);
    }
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Three-row mode over a source picture (the fixed form): the panel takes
// the session's paint colour, the Source is the source picture's preview
// for its static, and for each choice the Result equals the fill preview
// run on the same three buffers as they stood before the change. Then the
// fixed form from a store and RefreshSourceAndResult.
TEST_F(FillConditionPanelTest, ThreeRowResultIsTheFillPreviewOfTheOriginalAndTheSource) {
    addSourceRow();
    const std::string a = folder_ / "target.vtl", b = folder_ / "source.vtl";
    VL_PATH path_a(a.c_str()), path_b(b.c_str());
    PICTURE picture(&path_a, 0.0), source(&path_b, 0.0);
    createFromRandom(picture, TRUE, 5);
    createFromRandom(source, TRUE, 6);
    ASSERT_NO_FAILURE();
    RGB_COLOR paint;
    paint.setRGB(0.2f, 0.7f, 0.4f);
    session_->setForegroundColor(&paint);
    // Builds the expected preview independently of the panel, at the size of the static with this
    // id. The bytes are copied out before the preview is released, so the result stays valid
    // afterwards.
    auto previewOf = [&](PICTURE& p, int id) {
        const QSize size = platform::ui::findControl(&host_, id)->size();
        PIX_STORE* preview = nullptr;
        BBOX in_preview, source_box;
        p.genPreviewPixStore(&preview, size.width(), size.height(), 1.0f, &in_preview, &source_box, FALSE);
        BBOX box;
        preview->viewBBox(&box);
        std::vector<std::uint8_t> bytes = pixelsOf(preview, RGBA8, box);
        p.releasePreviewPixStore(preview);
        return bytes;
    };
    // Reads a store over its own whole box, so comparing two results also catches stores with
    // different pixel counts.
    auto own = [](PIX_STORE* store) {
        BBOX box;
        store->viewBBox(&box);
        return pixelsOf(store, RGBA8, box);
    };
    {
        Panel panel;
        // A null op is accepted here and leaves the panel in three-row mode with nothing to write
        // back to; later setters also pass null.
        panel.LoadFromOp(nullptr, true, true);
        ASSERT_TRUE(panel.AttachPreviews(&picture, &host_, &source));
        float r = 0, g = 0, bl = 0;
        panel.color()->getRGB(&r, &g, &bl);
        EXPECT_FLOAT_EQ(g, 0.7f) << "the session's foreground colour";
        ASSERT_NE(panel.sourceStore(), nullptr);
        EXPECT_EQ(own(panel.originalStore()), previewOf(picture, Panel::ID_ORIGINAL_PREVIEW));
        EXPECT_EQ(own(panel.sourceStore()), previewOf(source, Panel::ID_SOURCE_PREVIEW));
        const BBOX box = panel.previewRect();
        ASSERT_FALSE(box.isEmpty());
        BBOX sbox;
        panel.sourceStore()->viewBBox(&sbox);
        EXPECT_LE(box.viewWidth(), sbox.viewWidth()) << "the overlap of the Original and the Source";
        struct Case {
            int h, s, b, condition;
        };
        const Case cases[] = {{1, 1, 1, 0}, {1, 2, 2, 0}, {0, 1, 2, 1}, {2, 2, 1, 2}, {0, 0, 0, 0}, {2, 2, 2, 0}, {1, 0, 2, 3}};
        const std::int32_t count = box.viewWidth() * box.viewHeight();
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.h << c.s << c.b << " condition " << c.condition);
            // The same order as in the two-row test: condition first, then the copies, then the
            // triple. For 0, 1, 2 the call below takes h from the colour and s from the Source,
            // and leaves b to the Original.
            panel.SetCondition(c.condition, nullptr, true, true);
            const std::vector<std::uint8_t> reference = pixelsOf(panel.originalStore(), RGBA8, box);
            std::vector<std::uint8_t> second = pixelsOf(panel.sourceStore(), RGBA8, box);
            std::vector<std::uint8_t> between = pixelsOf(panel.resultStore(), RGBA8, box);
            panel.SetSources(c.h, c.s, c.b, nullptr, true, true);
            TILE::compositeFillPreview(reference.data(), second.data(), c.h == 1, c.s == 1, c.b == 1, panel.color(),
                                       c.h == 0, c.s == 0, c.b == 0, between.data(), 0, c.condition, count, 0);
            ASSERT_NO_FAILURE();
            const std::vector<std::uint8_t> got = pixelsOf(panel.resultStore(), RGBA8, box);
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), box.viewWidth(), box.viewHeight(), 4, 0, true),
                                    GOLDEN_VIEW::of(between.data(), box.viewWidth(), box.viewHeight(), 4, 0, true), 0,
                                    "three-row"));
        }
        // The connector by the owner's ids: the Source rows' rectangles.
        Panel::ConnectorIds ids{Panel::ID_CONNECTOR, {1133, 1134, 1135}, {1130, 1131, 1132}, {1152, 1153, 1154}};
        EXPECT_TRUE(panel.LayoutConnectors(&host_, ids));
        EXPECT_FALSE(panel.connector().simple()) << "a Source row";
        // RefreshSourceAndResult from a store of the static's size: copied
        // whole, the Result starting from it.
        PIX_STORE* store = session_->makeScratchStore("test");
        const QSize size = platform::ui::findControl(&host_, Panel::ID_SOURCE_PREVIEW)->size();
        {
            PIX_STORE* preview = nullptr;
            BBOX in_preview, source_box;
            picture.genPreviewPixStore(&preview, size.width(), size.height(), 1.0f, &in_preview, &source_box, FALSE);
            preview->open(TRUE);
            store->copyWholeFrom(preview, 0);
            preview->close(TRUE);
            picture.releasePreviewPixStore(preview);
        }
        ASSERT_NO_FAILURE();
        // Choosing the Original everywhere before the refresh makes the recomputation visible: a
        // Result that was merely restarted from the new Source would show the store's pixels and
        // fail the comparison with the Original.
        panel.SetSources(2, 2, 2, nullptr, true, true);
        panel.RefreshSourceAndResult(store);
        EXPECT_EQ(own(panel.sourceStore()), own(store));
        BBOX rbox;
        panel.resultStore()->viewBBox(&rbox);
        EXPECT_EQ(pixelsOf(panel.resultStore(), RGBA8, panel.previewRect()),
                  pixelsOf(panel.originalStore(), RGBA8, panel.previewRect()))
            << "Original everywhere";
        // The panel has its own copy of the pixels by now, so the scratch store can go while the
        // panel is still in use.
        session_->deleteScratchStore(store);
        // RefreshOriginal from another picture.
        panel.RefreshOriginal(&source);
        EXPECT_EQ(own(panel.originalStore()), previewOf(source, Panel::ID_ORIGINAL_PREVIEW));
    }
    {
        // The fixed form from a store larger than the static: its thumbnail.
        PIX_STORE* large = nullptr;
        BBOX in_preview, source_box;
        // 120 by 90 exceeds the 30 by 30 static in both directions, so the store cannot be taken
        // over whole. The checks only bound the resulting size and leave its exact proportions
        // open.
        source.genPreviewPixStore(&large, 120, 90, 1.0f, &in_preview, &source_box, FALSE);
        ASSERT_NE(large, nullptr);
        Panel panel;
        panel.LoadFromOp(nullptr, true, true);
        ASSERT_TRUE(panel.AttachPreviews(&picture, &host_, large));
        BBOX box;
        panel.sourceStore()->viewBBox(&box);
        const QSize size = platform::ui::findControl(&host_, Panel::ID_SOURCE_PREVIEW)->size();
        EXPECT_LE(box.viewWidth(), size.width());
        EXPECT_LE(box.viewHeight(), size.height());
        source.releasePreviewPixStore(large);
    }
    picture.close(FALSE);
    source.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
