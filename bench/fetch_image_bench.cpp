// Fetch Image opened on a 6000 x 4000 picture (the dialog built, its
// previews made and the window shown; then hidden and destroyed), beside
// its floor: libvips' vips_shrink of the same pixels to each preview's size
// (the panel's Original, Source and Result, and the source preview 2165)
// plus a bare dialog of template 6468 shown. One thread each
// (GLIMMORA_THREADS=1, vips_concurrency_set(1)), libvips' cache off. The
// picture is smooth photograph-like colour with a little grain.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/shell/message_services.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/dialog.h"

namespace {

using namespace benchpics;

constexpr int FIB_W = 6000, FIB_H = 4000;

void fibFail(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// A, R, G, B bytes: smooth colour across the picture, a soft grain.
const std::vector<u8>& fibPixels() {
    static const std::vector<u8> bytes = [] {
        std::vector<u8> out(std::size_t(FIB_W) * FIB_H * 4);
        std::uint32_t seed = 12345;
        for (int y = 0; y < FIB_H; ++y)
            for (int x = 0; x < FIB_W; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 29) - 4;
                u8* p = &out[(std::size_t(y) * FIB_W + x) * 4];
                const double u = double(x) / FIB_W, v = double(y) / FIB_H;
                p[0] = 255;
                p[1] = u8(std::clamp(int(200 * u + 40 * std::sin(6 * v)) + grain + 20, 0, 255));
                p[2] = u8(std::clamp(int(160 * v + 50 * std::cos(5 * u)) + grain + 40, 0, 255));
                p[3] = u8(std::clamp(int(120 * (1 - u) * v + 90) + grain, 0, 255));
            }
        return out;
    }();
    return bytes;
}

void BM_FetchImage(benchmark::State& state) {
    ::setenv("GLIMMORA_THREADS", "1", 1);
    benchQtApplication();
    SESSION& session = benchSession();
    installShellStrings();
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const std::vector<u8>& argb = fibPixels();

    // Ours: the picture made from the pixels, current.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "glimmora_fetch_image_bench.vtl";
    std::filesystem::remove(file);
    VL_PATH path(file.c_str());
    PICTURE picture(&path, 0.0);
    PIX_STORE* store = nullptr;
    session.newScratchStore(&store);
    if (!store) fibFail("store");
    store->createBlank(FIB_W, FIB_H, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, FIB_W - 1, FIB_H - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
    picture._create(0, 0, RGBA8, 72.0f, nullptr, store, nullptr);
    if (statusFailed()) fibFail("picture");
    session.setCurrentPicture(&picture);

    // The previews' sizes, as the dialog lays them out.
    std::vector<QSize> sizes;
    {
        platform::ui::Dialog bare(app::dialogs::libraries::CFetchImageDlg::fetchTemplate());
        for (int id : {app::dialogs::libraries::CImageClipDlg::ID_ORIGINAL_PREVIEW,
                       app::dialogs::libraries::CImageClipDlg::ID_SOURCE_PREVIEW,
                       app::dialogs::libraries::CImageClipDlg::ID_RESULT_PREVIEW,
                       app::dialogs::libraries::CFetchImageDlg::ID_PREVIEW})
            if (QWidget* w = bare.control(id)) sizes.push_back(w->size());
    }
    VipsImage* in = vips_image_new_from_memory(argb.data(), argb.size(), FIB_W, FIB_H, 4, VIPS_FORMAT_UCHAR);
    if (!in) fibFail("vips_image_new_from_memory");

    auto runOurs = [&] {
        app::dialogs::libraries::CFetchImageDlg dialog(nullptr, false, nullptr);
        dialog.showModeless();
        QApplication::processEvents();
        if (statusFailed() || !dialog.isVisible()) fibFail("the dialog");
        dialog.hide();
    };
    auto runFloor = [&] {
        for (const QSize& size : sizes) {
            VipsImage* out = nullptr;
            const double hs = double(FIB_W) / std::max(1, size.width()), vs = double(FIB_H) / std::max(1, size.height());
            const double s = std::max(hs, vs);
            if (vips_shrink(in, &out, s, s, nullptr)) fibFail("vips_shrink");
            std::size_t bytes = 0;
            void* mem = vips_image_write_to_memory(out, &bytes);
            if (!mem) fibFail("vips_image_write_to_memory");
            g_free(mem);
            g_object_unref(out);
        }
        platform::ui::Dialog bare(app::dialogs::libraries::CFetchImageDlg::fetchTemplate());
        bare.showModeless();
        QApplication::processEvents();
        bare.hide();
    };
    runOurs();
    runFloor();
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), [](bool) {}, runOurs, runFloor);
    report(state, t, "floor", double(FIB_W) * FIB_H);
    g_object_unref(in);
    session.setCurrentPicture(nullptr);
    picture.close(FALSE);
}

[[maybe_unused]] const bool registered = [] {
    registerComparison("FetchImage/open_6000x4000", BM_FetchImage);
    return true;
}();

}  // namespace
