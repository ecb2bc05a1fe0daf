// The thumbnail bitmap and its controls over a real session and memory
// stores: placement of fitted and unfitted stores (rescaled only when the
// scale is not 1), grey and inverted pixels, the overlay's weighting, a
// golden grab of a brush set, the drag threshold of the thumbnail static,
// drops refused by a drop-disabled control or from another process, the
// drop notice, the drop-highlight static and the guarded spin button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest/QtTest>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/thumb_controls.h"
#include "app/controls/thumbnail_bitmap.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/validating_edit.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using namespace app::controls;

namespace {

class ThumbnailTest : public SessionScratchTest {
protected:
    // The stores go before the base teardown, so that none of them is still alive when it runs.
    void TearDown() override {
        stores_.clear();
        SessionScratchTest::TearDown();
    }
    // A w x h store of the type holding the bytes (A, R, G, B or grey).
    PIX_STORE* thumbStore(int w, int h, Otype type, std::vector<std::uint8_t> bytes) {
        // Creates the store, fills it in one call and checks for failures after each step. The
        // bytes are taken by value because the write call wants a non-const pointer. The fixture
        // keeps the store, and the returned pointer is valid until TearDown.
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(w, h, type, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        EXPECT_NO_FAILURE();
        store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    // Goes through thumbStore with opaque pixels of one colour, which lets a test predict a
    // thumbnail's pixels even after rescaling.
    PIX_STORE* thumbSolid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {255, r, g, b});
        return thumbStore(w, h, RGBA8, std::move(bytes));
    }
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores_;
};

TEST_F(ThumbnailTest, PlacementOfFittedAndUnfittedStores) {
    struct Case {
        int w, h, cellW, cellH;
        bool fit;
        QRect placement;
        bool rescaled;
    };
    // Fitting uses the smaller of the two side ratios and centres the result. For 100 x 50 in 40 x
    // 40 that is 0.4, giving 40 x 20 with top (40 - 20) / 2 = 10. For 10 x 10 in 40 x 30 it is 3,
    // giving 30 x 30 with left 5. Unfitted stores are only centred, so a width of 60 in 40 starts
    // at -10.
    const Case cases[] = {
        {100, 50, 40, 40, true, QRect(0, 10, 40, 20), true},   // spans the width, top 10
        {50, 100, 40, 40, true, QRect(10, 0, 20, 40), true},   // spans the height
        {40, 20, 40, 40, true, QRect(0, 10, 40, 20), false},   // fits exactly: not rescaled
        {10, 10, 40, 30, true, QRect(5, 0, 30, 30), true},     // enlarged
        {20, 10, 40, 40, false, QRect(10, 15, 20, 10), false}, // own size, centred
        {60, 20, 40, 40, false, QRect(-10, 10, 60, 20), false},// clipped by the cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cellW << "x" << c.cellH);
        PIX_STORE* store = thumbSolid(c.w, c.h, 200, 30, 10);
        CThumbnailBitmap thumb(store, c.cellW, c.cellH, 0xFFFFFF, false, c.fit);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(thumb.placement(), c.placement);
        EXPECT_EQ(thumb.rescaled(), c.rescaled);
        EXPECT_EQ(thumb.GetSize(), QSize(c.cellW, c.cellH));
        // A placement may reach outside the cell, so it is cut to the cell before pixels are
        // expected: (-10, 10, 60, 20) becomes (0, 10, 40, 20).
        const QRect drawn = c.placement.intersected(QRect(0, 0, c.cellW, c.cellH));
        for (int y = 0; y < c.cellH; ++y) {
            for (int x = 0; x < c.cellW; ++x) {
                const QRgb want = drawn.contains(x, y) ? qRgb(200, 30, 10) : qRgb(255, 255, 255);
                ASSERT_EQ(thumb.image().pixel(x, y), want) << x << "," << y;
            }
        }
        // The values a thumbnail has when the constructor is given none.
        EXPECT_EQ(thumb.value1, 10);
        EXPECT_EQ(thumb.value2, 0);
    }
    // No scratch store is left behind.
    EXPECT_TRUE(scratchFiles().empty());
}

TEST_F(ThumbnailTest, ExactFitCopiesEveryPixelAndInvertsWhenAsked) {
    std::vector<std::uint8_t> argb = smoothPicture(40, 20, RGBA8, 3);
    // Alpha is made opaque so that the colour bytes can be compared directly with the drawn
    // pixels.
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    PIX_STORE* colour = thumbStore(40, 20, RGBA8, argb);
    std::vector<std::uint8_t> grey = smoothPicture(40, 20, GRAY8, 4);
    PIX_STORE* greyStore = thumbStore(40, 20, GRAY8, grey);
    // Both stores are reused in the second round, so inverting has to happen in the thumbnail and
    // leave the store as it was.
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        CThumbnailBitmap thumb(colour, 40, 40, 0x000000, invert, true, "name");
        CThumbnailBitmap greyThumb(greyStore, 40, 40, 0x000000, invert, true);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(thumb.name, QStringLiteral("name"));
        // A 40 x 20 store in a 40 x 40 cell has scale 1, so the pixels must be exact copies.
        ASSERT_FALSE(thumb.rescaled());
        // For a byte, XOR with 255 is the same as 255 minus the value, and XOR with 0 changes
        // nothing.
        const int flip = invert ? 255 : 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                const std::uint8_t* p = &argb[(y * 40 + x) * 4];
                // The picture starts at row 10 of the cell, (40 - 20) / 2. Byte 0 of a stored
                // pixel is alpha, so red, green and blue are bytes 1 to 3.
                ASSERT_EQ(thumb.image().pixel(x, y + 10), qRgb(p[1] ^ flip, p[2] ^ flip, p[3] ^ flip)) << x << "," << y;
                const int g = grey[y * 40 + x] ^ flip;
                ASSERT_EQ(greyThumb.image().pixel(x, y + 10), qRgb(g, g, g)) << x << "," << y;
            }
        }
    }
}

// A grey store fitted into a cell of another size (rescaled through a
// scratch store) shows its pixels as the same grey in an RGB store shows
// them, and prints nothing on the way.
TEST_F(ThumbnailTest, RescaledGreyStoresShowTheirPixels) {
    struct Case {
        int w, h, cellW, cellH;
    };
    // The sizes cover an enlargement by an uneven factor (60 / 37), a reduction (40 / 96) and an
    // enlargement by exactly 3.
    for (const Case& c : {Case{37, 23, 60, 40}, Case{96, 48, 40, 40}, Case{10, 10, 40, 30}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cellW << "x" << c.cellH);
        const std::vector<std::uint8_t> grey = smoothPicture(c.w, c.h, GRAY8, 5);
        std::vector<std::uint8_t> argb;
        // The reference holds the same greys as equal red, green and blue, so both thumbnails
        // should look alike.
        for (std::uint8_t g : grey) argb.insert(argb.end(), {255, g, g, g});
        PIX_STORE* greyStore = thumbStore(c.w, c.h, GRAY8, grey);
        PIX_STORE* colour = thumbStore(c.w, c.h, RGBA8, argb);
        // The capture surrounds the grey thumbnail alone, so output from building the colour one
        // would not be counted.
        testing::internal::CaptureStdout();
        CThumbnailBitmap greyThumb(greyStore, c.cellW, c.cellH, 0x000000, false, true);
        const std::string printed = testing::internal::GetCapturedStdout();
        CThumbnailBitmap thumb(colour, c.cellW, c.cellH, 0x000000, false, true);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(printed, "");
        ASSERT_TRUE(greyThumb.rescaled());
        ASSERT_EQ(greyThumb.placement(), thumb.placement());
        // Counts pixels that are not black. The background is black, so two empty thumbnails would
        // pass the pixel comparison, and this count is what catches that.
        int lit = 0;
        for (int y = 0; y < c.cellH; ++y) {
            for (int x = 0; x < c.cellW; ++x) {
                const QRgb g = greyThumb.image().pixel(x, y), want = thumb.image().pixel(x, y);
                // A difference of one level is allowed, because the grey and the colour store are
                // rescaled separately. The three channels of the grey one must still be equal.
                ASSERT_LE(std::abs(qRed(g) - qRed(want)), 1) << x << "," << y;
                ASSERT_EQ(qRed(g), qGreen(g));
                ASSERT_EQ(qRed(g), qBlue(g));
                lit += qRed(g) > 0;
            }
        }
        EXPECT_GT(lit, 0) << "the cell shows pixels, not its background";
    }
}

TEST_F(ThumbnailTest, OverlayWeightsTheImageAndLimitsTheDrawnPart) {
    PIX_STORE* store = thumbSolid(20, 20, 200, 100, 50);
    // 10 x 10 overlay: blue, green, red, weight.
    struct Case {
        std::uint8_t b, g, r, weight;
    };
    // Worked for weight 128: red is 200 * 128 / 255 + 30 = 130, green 50 + 20 = 70 and blue 25 +
    // 10 = 35. Weight 0 leaves just the overlay colour, and with weight 255 the red sum of 400 is
    // limited to 255.
    for (const Case& c : {Case{10, 20, 30, 128}, Case{0, 0, 0, 0}, Case{7, 9, 200, 255}}) {
        SCOPED_TRACE(int(c.weight));
        std::vector<std::uint8_t> overlay;
        for (int i = 0; i < 100; ++i) overlay.insert(overlay.end(), {c.b, c.g, c.r, c.weight});
        // The background 0x0000FF comes out as blue, so the colour is read with red in the high
        // byte.
        CThumbnailBitmap thumb(store, 20, 20, 0x0000FF, false, false, nullptr, overlay.data(), 10, 10);
        ASSERT_NO_FAILURE();
        const auto weigh = [&](int image, int over) { return std::min(255, image * c.weight / 255 + over); };
        const QRgb inside = qRgb(weigh(200, c.r), weigh(100, c.g), weigh(50, c.b));
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // The 10 x 10 overlay is centred in the 20 x 20 cell and covers 5 to 14 each way.
                // Outside it the background shows, although the store would fill the whole cell.
                const bool in = x >= 5 && x < 15 && y >= 5 && y < 15;
                ASSERT_EQ(thumb.image().pixel(x, y), in ? inside : qRgb(0, 0, 255)) << x << "," << y;
            }
        }
    }
}

TEST_F(ThumbnailTest, BrushSetGrabMatchesGolden) {
    QWidget window;
    window.resize(32, 32);
    window.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    CBrushThumbnailSet set;
    // Small brushes drawn at their size, inverted; big ones fitted with their number.
    std::vector<std::uint8_t> dot;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Squared distance from the point (6, 6). Brightness falls from 255 there to 255 - 29
            // * 8 = 23 at the rim, and the limit of 30 keeps the formula from going below zero.
            const int d = (x - 6) * (x - 6) + (y - 6) * (y - 6);
            dot.push_back(static_cast<std::uint8_t>(d < 30 ? 255 - d * 8 : 0));
        }
    }
    PIX_STORE* small = thumbStore(12, 12, GRAY8, dot);
    std::vector<std::uint8_t> wide = smoothPicture(96, 48, GRAY8, 9);
    PIX_STORE* big = thumbStore(96, 48, GRAY8, wide);
    PIX_STORE* colour = thumbSolid(20, 8, 250, 120, 0);
    for (int slot = 0; slot < CBrushThumbnailSet::SLOTS; ++slot) {
        // The slots take the three stores in turn, so each kind of brush appears with several
        // numbers.
        PIX_STORE* store = slot % 3 == 0 ? small : slot % 3 == 1 ? big : colour;
        set.MakeThumbnail(slot, &window, store, 20 + slot);
        ASSERT_NO_FAILURE();
    }
    QImage grab(4 * 32, 3 * 32, QImage::Format_RGB32);
    grab.fill(Qt::black);
    {
        QPainter painter(&grab);
        // Four thumbnails a row on a 32-pixel grid, the size of the window passed to
        // MakeThumbnail. Slot 6, for example, lands at (64, 32). The painter's block ends before
        // the image is compared, so painting is complete by then.
        for (int slot = 0; slot < CBrushThumbnailSet::SLOTS; ++slot) {
            set.thumbnail(slot)->Draw(painter, (slot % 4) * 32, (slot / 4) * 32);
        }
    }
    EXPECT_TRUE(uitest::matchesGolden(grab.convertToFormat(QImage::Format_RGBA8888), "brush_set", 0));
    // Reset drops the thumbnails and puts the set back to its empty state, where first_index is -1
    // and not 0.
    set.Reset();
    EXPECT_EQ(set.thumbnail(0), nullptr);
    EXPECT_EQ(set.first_index, -1);
    EXPECT_EQ(set.count, 0);
}

// ----- Thumbnail statics: drags and drops

// Two thumbnail statics (ids 1301 and 1302) side by side in a host whose
// message table records drop notices.
class ThumbDragTest : public ThumbnailTest {
protected:
    // Gives the labels their ids before a test attaches a static to them, since Attach finds its
    // widget by id.
    void SetUp() override {
        ThumbnailTest::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->setGeometry(50, 50, 200, 100);
        for (int i = 0; i < 2; ++i) {
            labels_[i] = new QLabel(host_.get());
            // The labels stand at x 10 and 100. A side of 42 leaves a 40 x 40 thumbnail, as a
            // later test checks.
            labels_[i]->setGeometry(10 + 90 * i, 10, 42, 42);
            platform::ui::setControlId(labels_[i], 1301 + i);
        }
        table_ = new platform::ui::MessageTable(host_.get());
        // The record is an address passed as an integer and is copied during the call. The id
        // argument has to agree with the target id inside the record.
        table_->add(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t id, std::intptr_t record) {
            notices_.push_back(*reinterpret_cast<const platform::ui::ControlDropNotice*>(record));
            EXPECT_EQ(id, notices_.back().targetId);
            return std::intptr_t{0};
        });
        host_->show();
        QApplication::processEvents();
    }
    // The host goes first, taking the labels and the message table with it, and the stores are
    // released afterwards by the base class.
    void TearDown() override {
        host_.reset();
        ThumbnailTest::TearDown();
    }
    void thumbMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // Delivered synchronously, so a drag that a move starts has finished when this returns.
        // The global position is worked out from the widget, to keep both positions consistent.
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<QWidget> host_;
    QLabel* labels_[2] = {};
    // Owned by host_ as its child, so it is not deleted here.
    platform::ui::MessageTable* table_ = nullptr;
    std::vector<platform::ui::ControlDropNotice> notices_;
};

TEST_F(ThumbDragTest, DragStartsAfterMoreThanTwoPixels) {
    CPictureThumbStatic source;
    ASSERT_TRUE(source.Attach(1301, host_.get(), true, false));
    uitest::DragDelivery delivery;
    struct Case {
        QPoint move;
        bool drags;
    };
    // The distance is measured on each axis separately and without sign: (2, 2) does not start a
    // drag although it is longer than 2 along the diagonal, while (-3, 1) does.
    for (const Case& c : {Case{QPoint(2, 2), false}, Case{QPoint(-2, -2), false}, Case{QPoint(3, 0), true},
                          Case{QPoint(0, 3), true}, Case{QPoint(-3, 1), true}}) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        delivery.drags = 0;
        thumbMouse(labels_[0], QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
        thumbMouse(labels_[0], QEvent::MouseMove, QPoint(20, 20) + c.move, Qt::LeftButton);
        EXPECT_EQ(delivery.drags, c.drags ? 1 : 0);
        EXPECT_EQ(source.dragStarted(), c.drags);
        // A further move starts no second drag.
        thumbMouse(labels_[0], QEvent::MouseMove, QPoint(30, 30), Qt::LeftButton);
        // This holds for both kinds of case: where the first move was too short, the 10-pixel
        // distance now starts the only drag, and where it was long enough, the count stays at 1.
        EXPECT_EQ(delivery.drags, 1);
        thumbMouse(labels_[0], QEvent::MouseButtonRelease, QPoint(30, 30), Qt::NoButton);
        // The release clears the flag, so the next press can start a new drag.
        EXPECT_FALSE(source.dragStarted());
    }
    // Without the drag flag nothing starts.
    CPictureThumbStatic still;
    ASSERT_TRUE(still.Attach(1302, host_.get(), false, false));
    delivery.drags = 0;
    thumbMouse(labels_[1], QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    thumbMouse(labels_[1], QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(delivery.drags, 0);
}

TEST_F(ThumbDragTest, DropNoticeCarriesThePayloadAndDropDisabledTargetRefuses) {
    CPictureThumbStatic source, target;
    ASSERT_TRUE(source.Attach(1301, host_.get(), true, true));
    ASSERT_TRUE(target.Attach(1302, host_.get(), false, true));
    // The last argument ends up in value1, replacing the 10 of a thumbnail built without it.
    ASSERT_TRUE(source.SetPicture(thumbSolid(30, 30, 9, 9, 9), "brush", 4));
    EXPECT_EQ(source.thumbnail()->value1, 4);
    EXPECT_EQ(source.thumbnail()->GetSize(), QSize(40, 40));
    uitest::DragDelivery delivery;
    delivery.aimAt(labels_[1], QPoint(20, 20));

    // A refused enter ends the matter: the target gets no move events, no notice is sent and no
    // highlight remains.
    target.setDropEnabled(false);
    thumbMouse(labels_[0], QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    thumbMouse(labels_[0], QEvent::MouseMove, QPoint(25, 20), Qt::LeftButton);
    thumbMouse(labels_[0], QEvent::MouseButtonRelease, QPoint(25, 20), Qt::NoButton);
    EXPECT_TRUE(delivery.entered);
    EXPECT_FALSE(delivery.moved);
    EXPECT_EQ(delivery.lastResult, Qt::IgnoreAction);
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(target.dropHighlighted());

    target.setDropEnabled(true);
    thumbMouse(labels_[0], QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    thumbMouse(labels_[0], QEvent::MouseMove, QPoint(20, 25), Qt::LeftButton);
    thumbMouse(labels_[0], QEvent::MouseButtonRelease, QPoint(20, 25), Qt::NoButton);
    EXPECT_EQ(delivery.lastResult, Qt::MoveAction);
    ASSERT_EQ(notices_.size(), 1u);
    // The notice names the target both as a widget and by id, while the payload describes the
    // source.
    EXPECT_EQ(notices_[0].target, labels_[1]);
    EXPECT_EQ(notices_[0].targetId, 1302);
    EXPECT_EQ(notices_[0].code, -702);
    EXPECT_EQ(notices_[0].payload.controlId, 1301);
    // A static holds one thumbnail, so both numbers stay 0 and the handle alone tells which
    // picture was dragged.
    EXPECT_EQ(notices_[0].payload.first, 0);
    EXPECT_EQ(notices_[0].payload.second, 0);
    EXPECT_EQ(notices_[0].payload.handle, reinterpret_cast<std::uintptr_t>(source.thumbnail()));
}

TEST_F(ThumbDragTest, PayloadBytesAndForeignProcessDropsRefused) {
    platform::ui::ControlDragPayload payload;
    payload.controlId = 1301;
    payload.first = -5;
    payload.second = 70000;
    payload.handle = 0x0123456789ABCDEFull;
    // The caller owns the data that makeDragData returns unless a drag takes it over, hence the
    // unique_ptr.
    std::unique_ptr<QMimeData> data(platform::ui::makeDragData(payload));
    const QByteArray bytes = data->data(QString::fromLatin1(platform::ui::CONTROL_DRAG_MIME_TYPE));
    // Three 4-byte numbers, the 8-byte handle and 8 bytes for the process id: 12 + 8 + 8 = 28.
    ASSERT_EQ(bytes.size(), 28);
    // The numbers are stored with the low byte first: 1301 is 0x0515, giving 15 05, and 70000 is
    // 0x11170, giving 70 11 01. The value -5 is in two's complement. The list stops at byte 20,
    // because the process id after it changes from run to run.
    const unsigned char expected_head[] = {0x15, 0x05, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0,
                                           0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    EXPECT_EQ(std::memcmp(bytes.constData(), expected_head, sizeof expected_head), 0);
    const auto read = platform::ui::readDragData(data.get());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->first, -5);
    EXPECT_EQ(read->second, 70000);
    EXPECT_EQ(read->handle, payload.handle);
    // The test never set the process id, so makeDragData must have stamped it.
    EXPECT_EQ(read->processId, QCoreApplication::applicationPid());

    // The same bytes stamped by another process: offered, but refused.
    QByteArray foreign = bytes;
    foreign[20] = static_cast<char>(foreign[20] ^ 0x01);
    QMimeData other;
    other.setData(QString::fromLatin1(platform::ui::CONTROL_DRAG_MIME_TYPE), foreign);
    // The offer check goes by the format alone, while reading also compares the process id. Code
    // that acts on the data therefore has to use readDragData.
    EXPECT_TRUE(platform::ui::offersControlDrag(&other));
    EXPECT_FALSE(platform::ui::readDragData(&other).has_value());
    QMimeData shortData;
    // One byte short of the full 28 is enough for the read to give nothing.
    shortData.setData(QString::fromLatin1(platform::ui::CONTROL_DRAG_MIME_TYPE), bytes.left(27));
    EXPECT_FALSE(platform::ui::readDragData(&shortData).has_value());

    CPictureThumbStatic target;
    ASSERT_TRUE(target.Attach(1302, host_.get(), false, true));
    // Sent without an enter event before it, so the drop handler has to refuse the data by itself.
    QDropEvent drop(QPointF(20, 20), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(labels_[1], &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(ThumbDragTest, DropBitmapStaticShowsItsBitmapOnlyWhileADragIsOver) {
    // A white 10 x 6 bitmap with a red block in the middle, so that one picture has both
    // transparent and visible pixels.
    platform::ui::registerBitmap(9795, [] {
        QPixmap pixmap(10, 6);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.fillRect(2, 1, 6, 4, QColor(200, 0, 0));
        return pixmap;
    });
    labels_[1]->setStyleSheet(QStringLiteral("background: rgb(0, 128, 0)"));
    CDropBitmapStatic drop;
    ASSERT_TRUE(drop.Create(1302, host_.get(), true));
    drop.SetBitmap(9795);
    EXPECT_EQ(drop.bitmapSize(), QSize(10, 6));
    QImage idle = uitest::grabRgba(labels_[1]);
    EXPECT_EQ(idle.pixelColor(21, 21), QColor(0, 128, 0));  // the widget paints itself

    // An empty payload will do, because entering needs only data made in this process. The event
    // does not own the data, so the pointer must outlive it.
    std::unique_ptr<QMimeData> data(platform::ui::makeDragData({}));
    QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(labels_[1], &enter);
    ASSERT_TRUE(enter.isAccepted());
    const QImage over = uitest::grabRgba(labels_[1]);
    const QColor face = labels_[1]->palette().color(QPalette::Button);
    // In the 42 x 42 label the bitmap starts at (16, 18), from (42 - 10) / 2 and (42 - 6) / 2.
    // Pixel (21, 21) is then inside the red block and (16, 18) is the white corner.
    EXPECT_EQ(over.pixelColor(21, 21), QColor(200, 0, 0));  // the bitmap's centre
    EXPECT_EQ(over.pixelColor(16, 18), face);               // its white is transparent
    // Beyond the bitmap the button colour shows and not the green of the style sheet, so the
    // static paints the whole label during a drag.
    EXPECT_EQ(over.pixelColor(2, 2), face);
    QDragLeaveEvent leave;
    QApplication::sendEvent(labels_[1], &leave);
    EXPECT_EQ(uitest::grabRgba(labels_[1]).pixelColor(21, 21), QColor(0, 128, 0));
}

// ----- The spin button's guard

class ThumbSpinEdit : public QLineEdit, public platform::ui::ValidatingEdit {
public:
    using QLineEdit::QLineEdit;
    // Returns true when the content is invalid, not when it is valid.
    bool ValidateNow() override { return invalid; }
    bool invalid = true;
};

TEST(ThumbSpinButtonTest, PressIgnoredOnlyWhileAnotherValidatingEditIsInvalid) {
    QWidget host;
    auto* buddy = new ThumbSpinEdit(&host);
    auto* other = new ThumbSpinEdit(&host);
    auto* plain = new QLineEdit(&host);
    auto* spinWidget = new QWidget(&host);
    platform::ui::setControlId(buddy, 1401);
    platform::ui::setControlId(spinWidget, 1402);
    host.show();
    // Keyboard focus needs an active window; without one the focusWidget checks below could not
    // hold.
    QApplication::setActiveWindow(&host);
    // Declared after the host, as is the counter below, so both are destroyed while the widget
    // they filter still exists.
    CEditSpinButton spin;
    ASSERT_TRUE(spin.Attach(1402, &host));
    spin.SetBuddyId(1401);
    int presses = 0;
    // Counts the presses that get past the spin button's filter. It returns false so that events
    // go on to the widget.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) ++*count;
            return false;
        }
    } counter(&presses);
    // The counter runs after the spin button's filter (the last installed runs first).
    spinWidget->removeEventFilter(&spin);
    spinWidget->installEventFilter(&counter);
    spinWidget->installEventFilter(&spin);
    struct Case {
        QWidget* focus;
        bool invalid;
        bool handled;
    };
    // Only the focused edit matters. The buddy may be invalid because the spin button is about to
    // change it. The plain line edit cannot be validated, so the press goes through although both
    // other edits are invalid.
    for (const Case& c : {Case{buddy, true, true}, Case{other, true, false}, Case{other, false, true},
                          Case{plain, true, true}}) {
        static_cast<ThumbSpinEdit*>(buddy)->invalid = c.invalid;
        static_cast<ThumbSpinEdit*>(other)->invalid = c.invalid;
        c.focus->setFocus();
        QApplication::processEvents();
        // Checked before pressing, since a failed focus change would make the case test a
        // different edit.
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        presses = 0;
        QTest::mousePress(spinWidget, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(spinWidget, Qt::LeftButton, {}, QPoint(2, 2));
        // A press the spin button swallows never reaches the counter, so 0 means ignored and 1
        // means passed on.
        EXPECT_EQ(presses, c.handled ? 1 : 0);
        // Whether taken or ignored, the press must not move the focus away from the edit.
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
    }
}

}  // namespace
