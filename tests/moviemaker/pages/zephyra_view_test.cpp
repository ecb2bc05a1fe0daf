// The page base: the help tips' once-per-tip rule, the idle event around a
// page's job, the pictures made from raw rows, the erase, the fit of the
// parent and the page stand-ins' answers.
#include "moviemaker/pages/zephyra_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QtTest/QtTest>

#include <atomic>
#include <vector>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/dialogs/usher_dlg.h"
#include "moviemaker/pages/effect_view.h"
#include "moviemaker/pages/gallery_view.h"
#include "moviemaker/pages/render_view.h"
#include "platform/ui/control_ids.h"
#include "support/profile_fake.h"
#include "support/ui/ui_test.h"

namespace {

// Clicks the bitmap button id of window as the mouse does.
inline void clickButton(QWidget* window, int id) {
    // A missing control is reported with its id and ends this helper only; the calling test
    // carries on, since ASSERT_NE just returns from the function it stands in.
    QWidget* button = platform::ui::findControl(window, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
}

// Answers the pages from memory: the profile records what is written to it, show_usher is the
// switch a test can turn off, and wait_cursors counts the requests for the wait cursor.
class FakePageSite : public IZephyraPageSite {
public:
    platform::Profile* GetProfile() override { return &profile; }
    bool IsShowUsherOn() override { return show_usher; }
    void SetWaitThreadCursor() override { ++wait_cursors; }
    FakeProfile profile;
    bool show_usher = true;
    int wait_cursors = 0;
};

// The pages reach their site through one registered pointer, here to a member of the fixture.
// TearDown clears it so that no later test meets the address of a destroyed site_.
class PageSiteTest : public ::testing::Test {
protected:
    void SetUp() override { SetZephyraPageSite(&site_); }
    void TearDown() override { SetZephyraPageSite(nullptr); }

    // Shows tip 57668 over the page, answering the bubble (the flag set
    // first when set_flag); how many bubbles ran.
    int showTip(bool set_flag) {
        // The handler is set up before ShowUsher because the bubble is modal: control comes back
        // only after the handler has closed it. Tests that expect no bubble call ShowUsher
        // directly instead of this helper.
        int shown = 0;
        QString text;
        uitest::whenModal([&](QWidget* modal) {
            ++shown;
            if (auto* tip = platform::ui::findControl(modal, CUsherDlg::ID_TEXT))
                text = static_cast<CLabelStatic*>(tip)->text();
            // The flag has to be clicked before the close button, which ends the bubble; the key
            // written afterwards shows its state, 1 when set and 0 when not.
            if (set_flag)
                QTest::mouseClick(platform::ui::findControl(modal, CUsherDlg::ID_FLAG), Qt::LeftButton, {},
                                  QPoint(3, 3));
            clickButton(modal, CUsherDlg::ID_CLOSE);
        });
        CZephyraView::ShowUsher(&page_, 57668);
        // The text is compared only when a bubble ran, as it stays empty otherwise.
        if (shown) {
            EXPECT_EQ(text, QStringLiteral("Please select an effect from below."));
        }
        return shown;
    }

    FakePageSite site_;
    CZephyraView page_;
};

TEST_F(PageSiteTest, ATipShowsUntilItsFlagIsSetAndAgainOnceTheKeyIsCleared) {
    EXPECT_EQ(showTip(false), 1);
    // Closing without the flag still writes the key, as 0, and a stored 0 lets the tip show again.
    EXPECT_EQ(site_.profile.writes, std::vector<std::string>{"ZephyraPref/Usher57668=0"});
    EXPECT_EQ(showTip(true), 1);
    EXPECT_EQ(site_.profile.writes.back(), "ZephyraPref/Usher57668=1");
    // Flag set: never again, nothing written.
    CZephyraView::ShowUsher(&page_, 57668);
    // Two bubbles made two writes; the third call found the key at 1 and added none.
    EXPECT_EQ(site_.profile.writes.size(), 2u);
    // The General page's Show writes the key as 0: the tip comes back.
    site_.profile.writeInt("ZephyraPref", "Usher57668", 0);
    EXPECT_EQ(showTip(false), 1);
    // Three bubbles have run by now, so at least three flushes are expected; more would be
    // accepted too.
    EXPECT_GE(site_.profile.flushes, 3);
}

TEST_F(PageSiteTest, WithShowUsherOffOrNoSiteNoTipAndNoKey) {
    site_.show_usher = false;
    CZephyraView::ShowUsher(&page_, 57668);
    // Without a site there is nobody to ask, so the tip is skipped just as it is with the switch
    // off. The profile is checked after both calls and must show neither a write nor a flush.
    SetZephyraPageSite(nullptr);
    CZephyraView::ShowUsher(&page_, 57669);
    EXPECT_TRUE(site_.profile.writes.empty());
    EXPECT_EQ(site_.profile.flushes, 0);
    // The first call runs with no site and must simply return; only the second, after the site is
    // back, is counted, hence 1 and not 2.
    CZephyraView::ShowWaitCursor();
    SetZephyraPageSite(&site_);
    CZephyraView::ShowWaitCursor();
    EXPECT_EQ(site_.wait_cursors, 1);
}

// A page whose job posts to the GUI thread and waits for the answer, as a
// host call of a job does.
class PostingPage : public CZephyraView {
public:
    // Runs on the worker thread. The queued call is delivered on the page's own thread, so this
    // loop ends only if that thread processes events while it waits for the job. The loop also
    // keeps answered alive until the lambda, which holds a reference to it, has run.
    void DoWorkerTask() override {
        std::atomic<bool> answered{false};
        QMetaObject::invokeMethod(
            this, [&] { answered = true; }, Qt::QueuedConnection);
        while (!answered) std::this_thread::yield();
        done = true;
    }
    // Atomic because the worker sets it and the test's thread reads it.
    std::atomic<bool> done{false};
};

TEST(PageWorkerTest, TheIdleEventIsClearedFromTheStartAndTheWaitRunsTheEventLoop) {
    EXPECT_TRUE(CZephyraView::IsPageIdle());
    PostingPage page;
    std::thread worker = CZephyraView::StartPageWorker(&page);
    // This check cannot race with the end of the job: the job needs its queued call delivered, and
    // this thread has not run its event loop since the start.
    EXPECT_FALSE(CZephyraView::IsPageIdle());
    CZephyraView::WaitForPageWorker();
    EXPECT_TRUE(page.done);
    EXPECT_TRUE(CZephyraView::IsPageIdle());
    // The wait ends with the job, but the thread object is the caller's and still has to be joined
    // before it is destroyed.
    worker.join();
    // Another thread waits without an event loop.
    std::thread second = CZephyraView::StartPageWorker(&page);
    // Two threads wait on the same job. The one here blocks plainly, while the GUI thread's wait
    // delivers the queued call that lets the job finish; both must then return.
    std::thread waiter([] { CZephyraView::WaitForPageWorker(); });
    CZephyraView::WaitForPageWorker();
    second.join();
    waiter.join();
    EXPECT_TRUE(CZephyraView::IsPageIdle());
}

TEST(PageBaseTest, PicturesFromRawRowsPaddedToFourBytes) {
    // 3 x 2 pixels: 24-bit rows of 9 bytes padded to 12, 16-bit rows of 6
    // padded to 8, 32-bit rows of 12.
    const std::uint8_t bgr[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,
                                  10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    const std::uint8_t bgrx[24] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
    // 5-5-5: red 31 (0x7C00), green 31 (0x03E0), blue 31 (0x001F).
    const std::uint16_t rgb555[8] = {0x7C00, 0x03E0, 0x001F, 0xEEEE, 0x0000, 0x7FFF, 0x7C00, 0xEEEE};
    struct Case {
        const void* bits;
        int bytes;
        QRgb expected[6];
    } cases[] = {
        {bgr, 3, {qRgb(3, 2, 1), qRgb(6, 5, 4), qRgb(9, 8, 7), qRgb(12, 11, 10), qRgb(15, 14, 13), qRgb(18, 17, 16)}},
        {bgrx, 4, {qRgb(3, 2, 1), qRgb(6, 5, 4), qRgb(9, 8, 7), qRgb(12, 11, 10), qRgb(15, 14, 13), qRgb(18, 17, 16)}},
        {rgb555, 2, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255),
                     qRgb(255, 0, 0)}},
    };
    for (const Case& c : cases) {
        // Rows are taken top first: in the 24-bit case pixel 3 is x 0, y 1 and comes from byte 12,
        // where 10, 11, 12 are blue, green and red.
        const QImage image = CZephyraView::CreateBitmapFromBits(c.bits, 3, 2, c.bytes).toImage();
        ASSERT_EQ(image.size(), QSize(3, 2)) << c.bytes;
        // The alpha bits are forced on before comparing because qRgb gives an opaque value, while
        // the image read back need not carry alpha.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(image.pixel(i % 3, i / 3) | 0xFF000000u, c.expected[i]) << c.bytes << " bytes, pixel " << i;
    }
    // A depth other than 2, 3 or 4 bytes, missing bits or a zero width gives a null pixmap, not a
    // blank picture.
    EXPECT_TRUE(CZephyraView::CreateBitmapFromBits(bgr, 3, 2, 1).isNull());
    EXPECT_TRUE(CZephyraView::CreateBitmapFromBits(nullptr, 3, 2, 3).isNull());
    EXPECT_TRUE(CZephyraView::CreateBitmapFromBits(bgr, 0, 2, 3).isNull());
}

TEST(PageBaseTest, EraseFillsGreyThenDrawsTheBitmapAtTheCorner) {
    QImage target(20, 10, QImage::Format_RGB32);
    // Black first, so that any grey found later must come from the erase.
    target.fill(Qt::black);
    QPixmap bitmap(5, 3);
    bitmap.fill(Qt::red);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&target);
        CZephyraView::EraseWithBitmap(painter, target.rect(), bitmap);
    }
    // The 5 x 3 bitmap covers x 0 to 4 and y 0 to 2, so (4, 2) is its last pixel, and (5, 2) and
    // (4, 3) are the first ones outside it.
    EXPECT_EQ(target.pixel(4, 2), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 2), qRgb(102, 102, 102));
    EXPECT_EQ(target.pixel(4, 3), qRgb(102, 102, 102));
    EXPECT_EQ(target.pixel(19, 9), qRgb(102, 102, 102));
}

TEST(PageBaseTest, TheInitialUpdateShrinksALargerParentOnly) {
    struct Case {
        QSize parent;
        QSize expected;
    } cases[] = {{{900, 700}, {800, 628}}, {{600, 400}, {600, 400}}, {{820, 500}, {800, 500}}};
    for (const Case& c : cases) {
        QWidget frame;
        frame.resize(c.parent);
        CZephyraView page(CZephyraView::FORM_EMPTY, &frame);
        page.setGeometry(0, 50, c.parent.width(), c.parent.height() - 50);
        page.OnInitialUpdate();
        EXPECT_EQ(page.ScrollSize(), QSize(800, 578));
        EXPECT_EQ(frame.size(), c.expected) << c.parent.width() << " x " << c.parent.height();
    }
}

TEST(PageBaseTest, TheBaseAnswersAndThePagesIndices) {
    CZephyraView base;
    EXPECT_EQ(base.FormId(), 4036);
    EXPECT_EQ(base.size(), QSize(800, 578));
    EXPECT_EQ(base.GetPageIndex(), 0);
    // The base answers 1 to progress and to frames and lets itself be closed, so a page overrides
    // only what it needs.
    EXPECT_EQ(base.OnRenderProgress(1.0f, 2.0f), 1);
    EXPECT_EQ(base.OnRenderFrame(nullptr, 0, 0, 3, 0), 1);
    EXPECT_TRUE(base.CanClose());
    CGalleryView gallery;
    CEffectView effect;
    CRenderView render;
    // The order of this list is the expected index: gallery 0, effect 1, render 2. The base also
    // answers 0, the same as the gallery.
    const std::vector<CZephyraView*> pages{&gallery, &effect, &render};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[static_cast<std::size_t>(i)]->GetPageIndex(), i);
    // The render callback reaches the page's operations.
    CPageRenderCallback callback;
    // The page is set before the first call, because the callback passes progress on to it.
    callback.setPage(&render);
    EXPECT_EQ(callback.Progress(1.0f, 2.0f), RENDER_S_OK);
}

}  // namespace
