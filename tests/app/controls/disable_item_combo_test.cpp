// The combo box with greyed items: a marked item drawn without its marker in
// grey and never in the selection colours, unchoosable from the list; the
// closed combo disabled in grey on the button face. Golden grabs and the
// colours of their pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "app/controls/disable_item_combo.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "support/ui/ui_test.h"

namespace {

class DisableItemComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->setFont(platform::ui::dialogFont());
        host_->resize(140, 40);
        combo_ = new QComboBox(host_.get());
        combo_->setGeometry(4, 4, 120, 22);
        platform::ui::setControlId(combo_, 1004);
        combo_->addItems({"Soft", QString(QChar(CDisableItemCombo::MARKER)) + "Very Soft", "Hard"});
        ASSERT_TRUE(owner_.SubclassDlgItem(1004, host_.get()));
        host_->show();
        QApplication::processEvents();
    }
    // Items drawn one under the other, every one as selected.
    QImage drawItems() {
        QImage image(100, 3 * ROW, QImage::Format_RGBA8888);
        image.fill(Qt::black);
        QPainter painter(&image);
        for (int i = 0; i < 3; ++i) owner_.DrawItem(painter, QRect(0, i * ROW, 100, ROW), i, true, false);
        return image;
    }
    // The colours of a row's pixels: whether the colour is there, and the
    // darkest grey there.
    static bool rowHas(const QImage& image, int row, QColor colour) {
        for (int y = row * ROW; y < (row + 1) * ROW; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    }
    static constexpr int ROW = 16;
    std::unique_ptr<QWidget> host_;
    QComboBox* combo_ = nullptr;
    CDisableItemCombo owner_;
};

TEST_F(DisableItemComboTest, AMarkedItemIsGreyWithoutItsMarkerAndNeverSelected) {
    const QImage items = drawItems();
    EXPECT_TRUE(uitest::matchesGolden(items, "disable_item_combo_items", 0));
    const QColor highlight = combo_->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = combo_->palette().color(QPalette::Active, QPalette::Base);
    // Selected plain items on the highlight; the marked one on the window
    // colour with grey text.
    EXPECT_TRUE(rowHas(items, 0, highlight));
    EXPECT_TRUE(rowHas(items, 2, highlight));
    EXPECT_FALSE(rowHas(items, 1, highlight));
    EXPECT_TRUE(rowHas(items, 1, base));
    EXPECT_TRUE(rowHas(items, 1, CDisableItemCombo::ITEM_GREY));
    EXPECT_EQ(owner_.lastDisabledItem(), 1);
    // The marker stays in the text; the list entry cannot be chosen.
    EXPECT_TRUE(CDisableItemCombo::isMarked(combo_->itemText(1)));
    EXPECT_EQ(CDisableItemCombo::shownText(combo_->itemText(1)).toStdString(), "Very Soft");
    EXPECT_FALSE(combo_->model()->flags(combo_->model()->index(1, 0)) & Qt::ItemIsEnabled);
    // An item added later is marked too.
    combo_->addItem(QString(QChar(CDisableItemCombo::MARKER)) + "Custom");
    EXPECT_FALSE(combo_->model()->flags(combo_->model()->index(3, 0)) & Qt::ItemIsEnabled);
    EXPECT_TRUE(combo_->model()->flags(combo_->model()->index(2, 0)) & Qt::ItemIsEnabled);
}

TEST_F(DisableItemComboTest, TheDisabledClosedComboIsGreyOnTheButtonFace) {
    combo_->setCurrentIndex(0);
    const QImage enabled = uitest::grabRgba(combo_);
    owner_.EnableWindow(false);
    EXPECT_FALSE(owner_.isEnabledFlag());
    EXPECT_FALSE(combo_->isEnabled());
    const QImage disabled = uitest::grabRgba(combo_);
    EXPECT_TRUE(uitest::matchesGolden(disabled, "disable_item_combo_disabled", 0));
    bool grey = false;
    for (int y = 0; y < disabled.height() && !grey; ++y)
        for (int x = 0; x < disabled.width() && !grey; ++x)
            grey = disabled.pixelColor(x, y) == CDisableItemCombo::DISABLED_GREY;
    EXPECT_TRUE(grey) << "the text in grey 127";
    EXPECT_NE(enabled, disabled);
    owner_.EnableWindow(true);
    EXPECT_TRUE(combo_->isEnabled());
    EXPECT_EQ(uitest::grabRgba(combo_), enabled);
    // A marked current item shows without its marker, greyed.
    combo_->setCurrentIndex(1);
    const QImage marked = uitest::grabRgba(combo_);
    bool item_grey = false;
    for (int y = 0; y < marked.height() && !item_grey; ++y)
        for (int x = 0; x < marked.width() && !item_grey; ++x)
            item_grey = marked.pixelColor(x, y) == CDisableItemCombo::ITEM_GREY;
    EXPECT_TRUE(item_grey);
}

}  // namespace
