// The pages' render callback: its answers with and without a page, through
// the slot table as the engine and the media library call it.
#include "moviemaker/pages/page_render_callback.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A page that notes what it is told and gives preset answers, so the test can check both
// directions of the adapter.
class TestPage : public CRenderPageHandlers {
public:
    std::int32_t OnRenderProgress(float done, float total) override {
        // One number checks both arguments: 1.5 and 3.0 give 4.5.
        reports.push_back(done + total);
        return go_on;
    }
    std::int32_t OnRenderFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t bytes_per_pixel, std::int32_t cue) override {
        frames.push_back({pixels[0], width, height, bytes_per_pixel, cue});
        return taken;
    }
    std::int32_t go_on = 1;
    std::int32_t taken = 1;
    std::vector<float> reports;
    std::vector<std::vector<std::int32_t>> frames;
};

TEST(PageRenderCallbackTest, AnswersByItsPage) {
    CPageRenderCallback adapter;
    IRenderCallback& callback = adapter;
    const std::uint8_t pixels[8] = {7};
    // Without a page.
    EXPECT_EQ(callback.Progress(1.0f, 2.0f), RENDER_E_FAIL);
    // Without a page the two calls differ: progress fails, but a frame is accepted and dropped.
    EXPECT_EQ(callback.Frame(pixels, 2, 1, 3, -1), 0);
    std::int32_t bits = 0;
    EXPECT_EQ(callback.GetBitsPerPixel(&bits), 0);
    EXPECT_EQ(bits, 24);

    TestPage page;
    adapter.setPage(&page);
    adapter.setBitsPerPixel(32);
    struct Case {
        std::int32_t go_on, taken, progress, frame;
    };
    // The page's yes or no becomes a result code. A nonzero go_on gives 0 and zero gives 1; a
    // nonzero taken gives 0 and zero gives RENDER_E_FAIL. The 5 shows that any nonzero answer
    // counts as yes, not just 1.
    const Case cases[] = {{1, 1, 0, 0}, {0, 1, 1, 0}, {5, 0, 0, RENDER_E_FAIL}, {0, 0, 1, RENDER_E_FAIL}};
    for (const Case& c : cases) {
        page.go_on = c.go_on;
        page.taken = c.taken;
        EXPECT_EQ(callback.Progress(1.5f, 3.0f), c.progress);
        EXPECT_EQ(callback.Frame(pixels, 2, 1, 4, 3), c.frame);
    }
    EXPECT_EQ(page.reports, std::vector<float>(4, 4.5f));
    ASSERT_EQ(page.frames.size(), 4u);
    EXPECT_EQ(page.frames[0], (std::vector<std::int32_t>{7, 2, 1, 4, 3}));
    EXPECT_EQ(callback.GetBitsPerPixel(&bits), 0);
    EXPECT_EQ(bits, 32);
}

TEST(PageRenderCallbackTest, QueriesAndCountsDoNothingElse) {
    CPageRenderCallback adapter;
    IRenderCallback& callback = adapter;
    int marker = 0;
    void* out = &marker;
    // The query reports success yet leaves the output pointer as it was, so a caller cannot rely
    // on it having been filled.
    EXPECT_EQ(callback.QueryInterface(nullptr, &out), 0);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(callback.AddRef(), 1u);
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    // The adapter lives on the stack, so a count of 0 must not delete it; the call after this one
    // still gets an answer.
    EXPECT_EQ(callback.Release(), 0u);  // and the object lives on
    EXPECT_EQ(callback.Progress(0.0f, 1.0f), RENDER_E_FAIL);
}

}  // namespace
