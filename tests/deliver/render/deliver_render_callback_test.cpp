// The delivery library's render callback: progress posted in hundredths of
// a second, a stop answered once, frames refused.
#include "deliver/render/deliver_render_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(DeliverRenderCallbackTest, PostsHundredthsAndAnswersAStopOnce) {
    CDeliverRenderCallback object;
    // Calls go through the interface, as a renderer would make them, while the owner, debug output
    // and stop flag are set on the object.
    IRenderCallback& callback = object;
    std::vector<std::tuple<std::uint32_t, std::intptr_t, std::intptr_t>> posts;
    std::string debug;
    object.setOwner([&](std::uint32_t m, std::intptr_t w, std::intptr_t l) { posts.emplace_back(m, w, l); });
    object.setDebugOutput([&](const char* text) { debug += text; });

    EXPECT_EQ(callback.Progress(12.345f, 56.789f), 0);
    ASSERT_EQ(posts.size(), 1u);
    // The fraction is cut, not rounded: 56.789 s is 5678.9 hundredths and posts 5678.
    EXPECT_EQ(posts[0], std::make_tuple(0x0400u + 202u, std::intptr_t{1234}, std::intptr_t{5678}));

    object.setStop(true);
    EXPECT_EQ(callback.Progress(13.0f, 56.789f), RENDER_E_FAIL);
    EXPECT_EQ(debug, "Stop converting\n");
    // Answering the stop clears the flag, so the next Progress returns 0 and posts again until
    // setStop is called anew.
    EXPECT_FALSE(object.viewStop());
    EXPECT_EQ(posts.size(), 1u);  // a stop posts nothing
    EXPECT_EQ(callback.Progress(13.5f, 56.789f), 0);
    EXPECT_EQ(posts.size(), 2u);
    object.setStop(true);
    EXPECT_EQ(callback.Progress(14.0f, 56.789f), RENDER_E_FAIL);
    EXPECT_EQ(debug, "Stop converting\nStop converting\n");

    const std::uint8_t pixels[4] = {};
    std::int32_t bits = 77;
    EXPECT_EQ(callback.Frame(pixels, 1, 1, 3, 0), RENDER_E_NOTIMPL);
    EXPECT_EQ(callback.GetBitsPerPixel(&bits), RENDER_E_NOTIMPL);
    // The refused call leaves its output as it was.
    EXPECT_EQ(bits, 77);

    int marker = 0;
    void* out = &marker;
    EXPECT_EQ(callback.QueryInterface(nullptr, &out), 0);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(callback.AddRef(), 1u);
    // The object lives on the stack, so a Release that returns 0 must not delete it.
    EXPECT_EQ(callback.Release(), 0u);
}

}  // namespace
