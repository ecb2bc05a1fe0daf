// The effect position strip on a test parent: places and their canonical
// form, the marks following the clips, the messages of clicks and the strip
// as drawn with marks and a transition's highlight.
#include "moviemaker/controls/effect_mark_strip.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/ui/ui_test.h"

namespace {

struct StripMessage {
    int number;
    int clip;
    int slot;
    bool operator==(const StripMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StripMessage& m) {
    return out << (m.number - WM_USER) << " (" << m.clip << ", " << m.slot << ")";
}

constexpr int LEFT = 30;
constexpr int TOP = 14;

struct StripParent {
    QWidget page;
    std::vector<StripMessage> heard;
    CEffectMarkStrip* strip = new CEffectMarkStrip;

    explicit StripParent(int clips) {
        page.resize(800, 578);
        auto* item = new QWidget(&page);
        item->setGeometry(20, 300, 560, 170);
        platform::ui::setControlId(item, 4010);
        auto* table = new platform::ui::MessageTable(&page);
        for (int number : {STRIP_RELEASED, STRIP_REMOVE, STRIP_LEAVING, STRIP_CHOSEN})
            table->add(number, [this, number](std::intptr_t w, std::intptr_t l) {
                EXPECT_EQ(w, 4010);
                heard.push_back({number, static_cast<int>(l >> 16), static_cast<int>(l & 0xFFFF)});
                return 0;
            });
        strip->SetRowsColumns(1, 5);
        strip->SetMargins(LEFT, TOP, 30, 20);
        EXPECT_TRUE(strip->Create(4010, &page, 2));
        strip->LayoutInPlace();
        for (int i = 0; i < clips; ++i) strip->AddItem(nullptr, "clip " + std::to_string(i + 1), 0, "");
        page.show();
    }
    void click(int x, int y) { QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, y)); }
};

TEST(EffectMarkStripTest, PlacesTheirCanonicalFormAndCategories) {
    struct Case {
        int clip, slot, clips;
        int canonical_clip, canonical_slot, category, picture;
    };
    const Case cases[] = {
        {0, 0, 3, 0, 0, 0, 0}, {0, 1, 3, 0, 1, 1, 1}, {0, 2, 3, 0, 2, 2, 2}, {1, 0, 3, 0, 2, 2, 2},
        {2, 0, 3, 1, 2, 2, 2}, {2, 1, 3, 2, 1, 1, 1}, {2, 2, 3, 2, 2, 3, 3}, {0, 2, 1, 0, 2, 3, 3},
    };
    for (const Case& c : cases) {
        int clip = -1, slot = -1;
        CEffectMarkStrip::Canonical(c.clip, c.slot, &clip, &slot);
        EXPECT_EQ(clip, c.canonical_clip) << c.clip << "," << c.slot;
        EXPECT_EQ(slot, c.canonical_slot) << c.clip << "," << c.slot;
        EXPECT_EQ(CEffectMarkStrip::Category(c.clip, c.slot, c.clips), c.category);
        EXPECT_EQ(CEffectMarkStrip::HighlightPicture(c.clip, c.slot, c.clips), c.picture);
    }
}

TEST(EffectMarkStripTest, ClicksPickPlacesAndTellTheParent) {
    StripParent parent(3);
    CEffectMarkStrip& strip = *parent.strip;
    int clip = -1, slot = -1;
    EXPECT_EQ(strip.GetSelection(&clip, &slot), 0);

    // The slot 0 zone of the cell after the last clip: (2, 2), the ending.
    parent.click(LEFT + 300 + 10, 50);
    EXPECT_EQ(parent.heard, (std::vector<StripMessage>{{STRIP_RELEASED, 2, 2}, {STRIP_CHOSEN, 2, 2}}));
    ASSERT_EQ(strip.GetSelection(&clip, &slot), 1);
    EXPECT_EQ(std::pair(clip, slot), std::pair(2, 2));
    EXPECT_EQ(CEffectMarkStrip::Category(clip, slot, 3), 3);
    // Its slot 1 zone and beyond miss.
    parent.heard.clear();
    parent.click(LEFT + 300 + 40, 50);
    parent.click(LEFT + 400 + 5, 50);
    EXPECT_TRUE(parent.heard.empty());

    // Slot 0 of clip 2: the raw place told, the transition of clip 1 kept.
    parent.click(LEFT + 200 + 10, 50);
    EXPECT_EQ(parent.heard, (std::vector<StripMessage>{
                                {STRIP_LEAVING, 2, 2}, {STRIP_RELEASED, 2, 0}, {STRIP_CHOSEN, 2, 0}}));
    ASSERT_EQ(strip.GetSelection(&clip, &slot), 1);
    EXPECT_EQ(std::pair(clip, slot), std::pair(1, 2));
    EXPECT_EQ(strip.SelectedClip(), 2);
    EXPECT_EQ(strip.SelectedSlot(), 0);

    // A click on the mark of slot 1 of clip 0: chosen, then its removal asked.
    parent.heard.clear();
    parent.click(LEFT + 48 + 3, TOP + 120 + 3);
    EXPECT_EQ(parent.heard, (std::vector<StripMessage>{{STRIP_LEAVING, 1, 2},
                                                       {STRIP_RELEASED, 0, 1},
                                                       {STRIP_CHOSEN, 0, 1},
                                                       {STRIP_REMOVE, 0, 1}}));
    // Again: the selection stays, only the removal is asked.
    parent.heard.clear();
    parent.click(LEFT + 48 + 3, TOP + 120 + 3);
    EXPECT_EQ(parent.heard, (std::vector<StripMessage>{{STRIP_REMOVE, 0, 1}}));
    // Beside the mark: nothing.
    parent.heard.clear();
    parent.click(LEFT + 48 + 12, TOP + 120 + 3);
    EXPECT_TRUE(parent.heard.empty());
    // Below the strip: nothing.
    parent.click(LEFT + 60, TOP + 120 + 20 + 1);
    EXPECT_TRUE(parent.heard.empty());
}

TEST(EffectMarkStripTest, MarksFollowTheClips) {
    StripParent parent(0);
    CEffectMarkStrip& strip = *parent.strip;
    EXPECT_TRUE(strip.Marks().empty());
    strip.AddItem(nullptr, "a", 0, "");
    EXPECT_EQ(strip.Marks(), (std::vector<int>{0, 0, 0}));
    strip.SetMark(1, 0, 1);  // the clip count: the ending
    EXPECT_EQ(strip.Marks(), (std::vector<int>{0, 0, 1}));
    strip.AddItem(nullptr, "b", 0, "");
    strip.AddItem(nullptr, "c", 0, "");
    EXPECT_EQ(strip.Marks(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(strip.SetMark(3, 0, 1), 1);
    EXPECT_EQ(strip.Marks()[6], 1);
    for (int entry = 0; entry < 6; ++entry) strip.SetMark(entry / 2, entry % 2, entry + 10);
    EXPECT_EQ(strip.Marks(), (std::vector<int>{10, 11, 12, 13, 14, 15, 1}));
    EXPECT_EQ(strip.SetMark(5, 0, 1), 0);
    // Replacing clip 1 clears the places before, on and after it.
    strip.ReplaceItem(1, nullptr, "b2", 0, "");
    EXPECT_EQ(strip.Marks(), (std::vector<int>{10, 11, 0, 0, 0, 15, 1}));
    // Removing clip 0: the rest shift down, the new first place cleared.
    strip.RemoveItem(0);
    EXPECT_EQ(strip.Marks(), (std::vector<int>{0, 0, 0, 15, 1}));
    strip.RemoveItem(1);
    EXPECT_EQ(strip.Marks(), (std::vector<int>{0, 0, 0}));
    // Removing the only clip clears every mark.
    strip.SetMark(0, 1, 1);
    strip.RemoveItem(0);
    EXPECT_TRUE(strip.Marks().empty());
    int clip = 0, slot = 0;
    EXPECT_EQ(strip.GetSelection(&clip, &slot), 0);
}

TEST(EffectMarkStripTest, ThreeClipsWithMarksAndATransitionAsDrawn) {
    StripParent parent(0);
    CEffectMarkStrip& strip = *parent.strip;
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QImage(80, 60, QImage::Format_RGB32);
        picture->fill(QColor(60 + 60 * i, 90, 160 - 40 * i));
        strip.AddItem(picture, "clip " + std::to_string(i + 1), 0, "");
    }
    strip.SetMark(0, 1, 1);
    strip.SetMark(1, 0, 1);
    strip.SetMark(3, 0, 1);
    parent.click(LEFT + 100 + 10, 50);  // the transition from clip 1 to clip 2
    const QImage grab = uitest::grabRgba(&strip);
    EXPECT_TRUE(uitest::matchesGolden(grab, "mark_strip_three_clips", 0));
    // Read back: the transition's highlight and the selected bar at x 100 - 26.
    QImage transition;
    {
        ZephyraResources scope;
        transition = platform::ui::loadBitmap(4044).toImage();
    }
    const int x = LEFT + 100 - 26;
    EXPECT_EQ(QColor(grab.pixel(x + 1, TOP + 60)), QColor(transition.pixel(1, 60)));
    for (int i = 0; i < 3; ++i) {
        const CThumbItem* item = strip.GetItem(i);
        delete item->pictures[0];
    }
}

}  // namespace
