// The coloured edit box: its two backgrounds and white text, its owned
// object deleted with it or when replaced.
#include "moviemaker/controls/colour_edit.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/control_ids.h"

namespace {

// Puts a coloured edit box in the place of a plain line edit found by its control id, then reads
// pixels of the drawn box in each enabled state. The objects handed to the box count their own
// destruction through a pointer to an int of the test. That int must therefore outlive the box,
// which the test deletes by hand.
struct CountedEditObject : CColourEditObject {
    explicit CountedEditObject(int* deleted) : deleted_(deleted) {}
    ~CountedEditObject() override { ++*deleted_; }
    int* deleted_;
};

TEST(ColourEditTest, BackgroundFollowsTheEnabledStateAndTheObjectIsOwned) {
    QWidget parent;
    parent.resize(200, 60);
    auto* placeholder = new QLineEdit(QStringLiteral("12.5"), &parent);
    placeholder->setGeometry(10, 10, 120, 24);
    platform::ui::setControlId(placeholder, 4101);
    auto* edit = new CColourEdit;
    ASSERT_TRUE(edit->SetUp(4101, &parent));
    EXPECT_EQ(platform::ui::findControl(&parent, 4101), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    EXPECT_EQ(edit->geometry(), QRect(10, 10, 120, 24));
    parent.show();
    struct Case {
        bool enabled;
        QColor background;
    } cases[] = {{true, QColor(75, 74, 107)}, {false, QColor(75, 92, 143)}, {true, QColor(75, 74, 107)}};
    // The third case goes back to enabled, so a background that changes only once would fail.
    for (const Case& c : cases) {
        edit->setEnabled(c.enabled);
        const QImage image = edit->grab().toImage();
        EXPECT_EQ(image.pixelColor(115, 3), c.background) << c.enabled;
        EXPECT_EQ(image.pixelColor(1, 22), c.background) << c.enabled;
        // Some of the text's pixels are white.
        bool white = false;
        // The backgrounds have a qGray of about 79 and 94, so a value above 200 can only come from
        // the text.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 60; ++x) white = white || qGray(image.pixel(x, y)) > 200;
        EXPECT_TRUE(white) << c.enabled;
    }
    int deleted = 0;
    edit->SetObject(std::make_unique<CountedEditObject>(&deleted));
    // The second object destroys the first, and deleting the box destroys the second.
    edit->SetObject(std::make_unique<CountedEditObject>(&deleted));
    EXPECT_EQ(deleted, 1);
    delete edit;
    EXPECT_EQ(deleted, 2);
}

}  // namespace
