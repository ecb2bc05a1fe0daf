// The Save As GIF and Save As JPEG dialogs opened on a 4096 x 3072
// photograph-like picture (offscreen): the dialog made, its initialisation
// (the reduced copy, the GIF palette and its mapping, the JPEG compression
// and decoding of the reduced copy) and both previews painted, against
// libvips' vips_thumbnail_image of the same pixels to the preview's size
// (the floor: any preview must at least reduce the picture). One thread
// each. Goals: opened within 100 ms; a colour-count change of the GIF dialog
// (typed into "&Colors:") refreshed within 16 ms ("colours_ms").
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/save_as_image_dlgs.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"

namespace {

using namespace benchpics;

constexpr int DIALOG_ROWS = 3072;

void dialogFail(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

template <class Dialog>
void paintPreviews(Dialog& dialog) {
    for (int id : {Dialog::ID_ORIGINAL, 1115}) {
        if (QWidget* field = dialog.control(id)) field->repaint();
    }
}

void BM_SaveAsDialogOpen(benchmark::State& state, bool gif) {
    benchQtApplication();
    benchSession();
    VipsPinnedThreads pinned(1);
    const Picture& photo = sourcePicture(OPAQUE);
    std::vector<u8> rows(photo.argb.begin(), photo.argb.begin() + std::size_t(W) * DIALOG_ROWS * 4);
    std::unique_ptr<RASTER> store(storeOf(rows, RGBA8, DIALOG_ROWS));
    if (statusFailed()) dialogFail("store");
    PICTURE picture(W, DIALOG_ROWS);
    picture.setDisplayStore(store.get());
    std::vector<u8> rgb;
    rgb.reserve(std::size_t(W) * DIALOG_ROWS * 3);
    for (std::size_t i = 0; i < rows.size(); i += 4) rgb.insert(rgb.end(), {rows[i + 1], rows[i + 2], rows[i + 3]});
    VipsImage* in = imageOf(rgb.data(), 3, DIALOG_ROWS);
    if (!in) dialogFail("vips_image_new_from_memory");

    int preview_w = 0, preview_h = 0, reduced_w = 0, reduced_h = 0;
    auto runOurs = [&] {
        if (gif) {
            CSaveAsGifDlg dialog(1);
            dialog.SetPicture(&picture);
            dialog.showModeless();
            paintPreviews(dialog);
            preview_w = dialog.control(CSaveAsGifDlg::ID_ORIGINAL)->width();
            preview_h = dialog.control(CSaveAsGifDlg::ID_ORIGINAL)->height();
            if (!dialog.preview()) dialogFail("gif preview");
            reduced_w = dialog.preview()->reduced.width();
            reduced_h = dialog.preview()->reduced.height();
            dialog.endDialog(2);
        } else {
            CSaveAsJpegDlg dialog(1);
            dialog.SetPicture(&picture);
            dialog.showModeless();
            paintPreviews(dialog);
            preview_w = dialog.control(CSaveAsJpegDlg::ID_ORIGINAL)->width();
            preview_h = dialog.control(CSaveAsJpegDlg::ID_ORIGINAL)->height();
            if (!dialog.preview()) dialogFail("jpeg preview");
            reduced_w = dialog.preview()->reduced.width();
            reduced_h = dialog.preview()->reduced.height();
            dialog.endDialog(2);
        }
        if (statusFailed()) dialogFail("dialog");
    };
    runOurs();
    auto runPeer = [&] {
        VipsImage* out = nullptr;
        if (vips_thumbnail_image(in, &out, preview_w, "height", preview_h, nullptr)) dialogFail("vips_thumbnail_image");
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(out, &size);
        if (!bytes) dialogFail("vips_image_write_to_memory");
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(out);
    };
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), [](bool) {}, runOurs, runPeer);
    report(state, t, "vips_thumbnail", double(W) * DIALOG_ROWS);
    state.counters["preview_w"] = preview_w;
    state.counters["preview_h"] = preview_h;
    state.counters["reduced_w"] = reduced_w;
    state.counters["reduced_h"] = reduced_h;
    state.counters["goal_ms"] = 100;

    if (gif) {
        // The colour count typed in turn as 64 and 63 (each a new palette
        // and its mapping of the preview).
        CSaveAsGifDlg dialog(1);
        dialog.SetPicture(&picture);
        dialog.showModeless();
        auto* edit = dialog.controlAs<QLineEdit>(CSaveAsGifDlg::ID_COLORS);
        std::vector<double> changes;
        for (int i = 0; i < rounds(7) * 2; ++i) {
            const QString text = QString::number(i % 2 ? 63 : 64);
            edit->setText(text);
            const auto a = std::chrono::steady_clock::now();
            Q_EMIT edit->textEdited(text);
            dialog.control(1115)->repaint();
            changes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
        if (dialog.m_nColors != 63) dialogFail("colour count");
        state.counters["colours_ms"] = median(changes) * 1e3;
        state.counters["colours_goal_ms"] = 16;
        dialog.endDialog(2);
    }
    picture.setDisplayStore(nullptr);
    g_object_unref(in);
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("SaveAsDialog/open_4096x3072/GIF", BM_SaveAsDialogOpen, true)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SaveAsDialog/open_4096x3072/JPEG", BM_SaveAsDialogOpen, false)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
