// The canvas composing a picture window side by side with pixman: the
// 6000 x 4000 picture of bench_lens_grid.h (random bytes and the opaque
// photograph, its displayed store of 128 x 128 tiles) in a window of
// 1920 x 1080 at zoom levels -2 (every third pixel of every third row) and
// 1 (each pixel a 2 x 2 block), the view centred on the picture.
//
// Ours: the window's canvas (a window over the tests' recording pane, which
// owns the window buffer) recomposes its whole view (the picture supplies
// every tile the view shows, which the canvas layer samples into the window
// buffer), and, printed beside it, a scroll by 64 pixels to the right (the
// rows kept move, only the new strip is supplied; scrolled back outside the
// timed region). pixman: the picture as an a8r8g8b8 image under the
// matching nearest-filter transform, composited OVER into a 1920 x 1080
// a8r8g8b8 buffer (restored to the window's background outside the timed
// region), one thread.
//
// Outputs are compared first over the whole window ("max_diff", "over_one":
// bytes that differ by more than one level). Ratio = pixman time / our
// time of the full recompose: above 1 we are faster.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "support/recording_pane.h"

namespace {

using namespace benchpics;

constexpr int CW = 1920, CH = 1080;

[[noreturn]] void failed() {
    std::fprintf(stderr, "glimmora: %s at %s\n", statusMessage(), statusLocation());
    std::abort();
}

// A window that handles no input.
class BenchWindow : public CANVAS_WINDOW {
public:
    explicit BenchWindow(CanvasPane* pane) : CANVAS_WINDOW(pane, nullptr) {}
    void handleEvent(AUX_EVENT&) override {}
    void handleEvent(MOTION_EVENT&) override {}
    void handleEvent(VL_KEY_EVENT&) override {}
    void handleEvent(MULTI_CLICK_EVENT&) override {}
    void handleEvent(ENTER_EVENT&) override {}
    void handleEvent(DRAG_EVENT&) override {}
    void handleEvent(EXIT_EVENT&) override {}
    void handleEvent(UP_EVENT&) override {}
    void handleEvent(DOWN_EVENT&) override {}
};

// The window buffer's rows as one run of A, R, G, B bytes.
std::vector<u8> windowBytes(Q418_CANVAS* canvas) {
    std::vector<u8> out(std::size_t(CW) * CH * 4);
    const std::uint8_t* buffer = canvas->viewWindowBuffer();
    for (int y = 0; y < CH; ++y)
        std::memcpy(&out[std::size_t(y) * CW * 4], buffer + y * canvas->viewRowStride(), std::size_t(CW) * 4);
    return out;
}

void composeVsPixman(benchmark::State& state, DataSet set, int level) {
    SESSION& session = benchSession();
    const std::vector<u8> pixels = lensPicture(set);
    FastStore store = fastStore(pixels);
    auto picture = std::make_unique<PICTURE>(PW, PH);
    picture->setDisplayStore(store.get());
    session.setCurrentPicture(picture.get());
    RecordingPane pane(CW, CH);
    auto window = std::make_unique<BenchWindow>(&pane);
    window->setBaseRendLayer(picture.get(), TRUE);
    if (statusFailed()) failed();
    window->setZoom(level);
    Q418_CANVAS* canvas = window->viewWindowCanvas();
    // The view centred on the picture.
    const BBOX zoomed = canvas->viewZoomedPictureBBox();
    canvas->scrollTo((zoomed.left + zoomed.right + 1 - CW) / 2, (zoomed.top + zoomed.bottom + 1 - CH) / 2);
    if (statusFailed()) failed();
    const BBOX view = canvas->viewZoomedViewBBox();

    // pixman: window pixel (x, y) shows zoomed pixel (view.left + x,
    // view.top + y), which shows picture pixel (zx * 3, zy * 3) at level -2
    // and (zx / 2, zy / 2) at level 1; pixman samples the source at the
    // transformed pixel centre, taking the pixel it falls in.
    std::vector<std::uint32_t> source = toWords(pixels);
    std::vector<std::uint32_t> background(std::size_t(CW) * CH, 0xC0C0C0C0u), destination = background;
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH, source.data(), PW * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, CW, CH, destination.data(), CW * 4);
    pixman_transform_t t;
    if (level < 0) {
        const int s = 1 - level;
        pixman_transform_init_scale(&t, pixman_int_to_fixed(s), pixman_int_to_fixed(s));
        t.matrix[0][2] = pixman_int_to_fixed(s * view.left) - pixman_double_to_fixed((s - 1) / 2.0);
        t.matrix[1][2] = pixman_int_to_fixed(s * view.top) - pixman_double_to_fixed((s - 1) / 2.0);
    } else {
        const int s = level + 1;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / s), pixman_double_to_fixed(1.0 / s));
        t.matrix[0][2] = pixman_double_to_fixed(double(view.left) / s);
        t.matrix[1][2] = pixman_double_to_fixed(double(view.top) / s);
    }
    pixman_image_set_transform(ps, &t);
    pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);

    auto restore = [&](bool our_turn) {
        if (!our_turn) destination = background;
    };
    auto full = [&] {
        canvas->refreshDisplay();
        if (statusFailed()) failed();
    };
    auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, CW, CH); };
    full();
    restore(false);
    peer();
    const Difference d = compare(windowBytes(canvas), destination);
    state.counters["max_diff"] = d.largest;
    state.counters["over_one"] = double(d.over_one) / (double(CW) * CH * 4);
    SideBySide t_full;
    for (auto _ : state) t_full = interleave(rounds(7), restore, full, peer);
    report(state, t_full, "pixman", double(CW) * CH);

    // The scroll, printed beside the full recompose.
    std::vector<double> scrolls;
    for (int r = 0; r < rounds(7); ++r) {
        const auto a = std::chrono::steady_clock::now();
        canvas->scrollBy(64, 0);
        benchmark::ClobberMemory();
        scrolls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        canvas->scrollBy(-64, 0);
        if (statusFailed()) failed();
    }
    state.counters["scroll64_ms"] = median(scrolls) * 1e3;
    state.counters["scroll64_vs_full"] = median(scrolls) / median(t_full.ours);

    pixman_image_unref(ps);
    pixman_image_unref(pd);
    window.reset();
    session.setCurrentPicture(nullptr);
    picture.reset();
}

const bool registered = [] {
    for (DataSet set : {benchpics::RANDOM, benchpics::OPAQUE})
        for (int level : {-2, 1})
            registerComparison("CanvasComposeVsPixman/level" + std::to_string(level) + "/" + dataSetName(set),
                               composeVsPixman, set, level);
    return true;
}();

}  // namespace
