// The picture window and the command run the effect dialog benches share
// (offscreen Qt): a view on a picture on its own file, current in the
// session, with the effect commands; a command's dialog run until its after
// preview has painted, then cancelled; and the opening floor they are set
// beside (libvips vips_shrink of the picture to the preview's size plus a
// bare dialog of the same template), timed in interleaved rounds.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"
#include "support/smooth_picture.h"

namespace benchdlg {

using benchpics::u8;
using app::effect_dialogs::CEffectDlg;
using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class DialogTarget : public platform::ui::CommandTarget {};

// A picture window (a view in a host widget) on a picture on its own file
// made of the bytes, current in the session with its edit window.
struct DialogPicture {
    std::string path;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    app::view::CVitrelView* view = nullptr;
    DialogTarget target;
    bool ok = false;

    DialogPicture(const std::string& file, int w, int h, std::vector<u8> argb) : path(file) {
        benchQtApplication();
        SESSION& session = benchSession();
        std::filesystem::remove(path);
        std::unique_ptr<PIX_STORE> source(FAST_RASTER::make("bench"));
        source->createBlank(w, h, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(argb.data()), FALSE);
        if (benchFailed("source")) return;
        VL_PATH p(path.c_str());
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        source->freeData();
        if (benchFailed("create")) return;
        session.setCurrentPicture(picture.get());
        document = std::make_unique<app::document::CVitrelDoc>();
        document->m_pPicture = picture.get();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        view = new app::view::CVitrelView(document.get(), host.get());
        view->setGeometry(0, 0, 800, 600);
        host->show();
        QApplication::processEvents();
        if (!view->OnInitialUpdate() || benchFailed("view")) return;
        session.setCurrentBred(view->GetBred());
        app::view::AddEffectCommands(*view, target);
        ok = true;
    }
    ~DialogPicture() {
        SESSION& session = benchSession();
        if (view) view->OnDestroy();
        host.reset();
        document.reset();
        session.setCurrentBred(nullptr);
        session.setCurrentPicture(nullptr);
        if (picture) picture->close(FALSE);
        clearError();
        picture.reset();
        clearError();
        std::filesystem::remove(path);
    }
    DialogPicture(const DialogPicture&) = delete;
    DialogPicture& operator=(const DialogPicture&) = delete;
};

// Runs work; once an effect dialog's loop runs, its after static is painted
// and `opened` is called with the dialog, which is then ended with button.
// False when no effect dialog came.
inline bool whenDialogOpens(const std::function<void()>& work, const std::function<void(CEffectDlg&)>& opened,
                            int button) {
    bool came = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || came) return;
        came = true;
        if (QWidget* after = dialog->previewPair().after().widget()) after->repaint();
        opened(*dialog);
        dialog->command(button);
    });
    watch.start();
    platform::ui::runAbsorbingUserException(work);
    clearError();
    return came;
}

// Runs command id as whenDialogOpens does, the dialog then cancelled.
inline bool runDialogCommand(DialogPicture& window, int id, const std::function<void(CEffectDlg&)>& opened) {
    return whenDialogOpens([&] { window.target.runCommand(id); }, opened, platform::ui::ID_CANCEL);
}

// Seconds from now until the effect dialog work opens has painted its
// after preview (the dialog then cancelled, outside the time).
inline double secondsToOpen(const std::function<void()>& work) {
    const Clock::time_point t0 = Clock::now();
    double took = 0;
    whenDialogOpens(work, [&](CEffectDlg&) { took = secondsSince(t0); }, platform::ui::ID_CANCEL);
    return took;
}

// The size of the dialog's after preview.
inline QSize previewSize(CEffectDlg& dialog) { return dialog.previewPair().after().image().size(); }

// The picture of an opening bench: a picture window on a PW x PH opaque
// photograph-like picture (of the seed) on its own file in the benches'
// folder, libvips pinned to one thread.
struct OpeningPicture {
    benchpics::VipsPinnedThreads pinned{1};
    std::vector<u8> argb;
    DialogPicture window;

    OpeningPicture(const char* file, unsigned seed)
        : argb(opaqueSmoothPicture(benchpics::PW, benchpics::PH, seed)),
          window(benchFilesFolder() + file, benchpics::PW, benchpics::PH, argb) {}
};

// The peer's side of an opening: the picture's bytes (A, R, G, B, taken
// from argb, which is emptied) as a libvips image of R, G, B, A bytes, and
// the shrink that brings it to the preview's size.
class OpeningFloor {
public:
    OpeningFloor(std::vector<u8>& argb, int w, int h, int preview_w, int preview_h) : rgba_(benchpics::toRgba(argb)) {
        argb.clear();
        argb.shrink_to_fit();
        source_ = vips_image_new_from_memory(rgba_.data(), rgba_.size(), w, h, 4, VIPS_FORMAT_UCHAR);
        benchpics::vipsEffectCheck(source_ != nullptr, "vips image");
        shrink_ = std::max(double(w) / preview_w, double(h) / preview_h);
    }
    ~OpeningFloor() { g_object_unref(source_); }
    OpeningFloor(const OpeningFloor&) = delete;
    OpeningFloor& operator=(const OpeningFloor&) = delete;

    VipsImage* source() const { return source_; }
    // Seconds of vips_shrink to the preview's size, written to memory.
    double shrinkSeconds() const {
        const Clock::time_point t0 = Clock::now();
        VipsImage* out = nullptr;
        benchpics::vipsEffectCheck(!vips_shrink(source_, &out, shrink_, shrink_, nullptr), "vips_shrink");
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(out, &size);
        const double took = secondsSince(t0);
        g_free(bytes);
        g_object_unref(out);
        return took;
    }
    // Seconds of a bare dialog of template_id built, shown and painted.
    static double bareDialogSeconds(int template_id, QWidget* parent) {
        const Clock::time_point t0 = Clock::now();
        platform::ui::Dialog dialog(app::effect_dialogs::effectDialogTemplate(template_id), parent);
        dialog.showModeless();
        dialog.repaint();
        const double took = secondsSince(t0);
        dialog.endDialog(2);
        return took;
    }

private:
    std::vector<u8> rgba_;
    VipsImage* source_ = nullptr;
    double shrink_ = 1.0;
};

// count rounds of every timing in sides, each round starting one further
// on, events processed between rounds; each side's seconds pushed to its
// own list.
inline std::vector<std::vector<double>> interleavedRounds(int count,
                                                          const std::vector<std::function<double()>>& sides) {
    const int n = int(sides.size());
    std::vector<std::vector<double>> seconds(sides.size());
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < n; ++k) {
            const int which = (k + r) % n;
            seconds[which].push_back(sides[which]());
        }
        QApplication::processEvents();
    }
    return seconds;
}

// The counters of an opening against its floor: `name` (ms), vips_ms,
// bare_dialog_ms, floor_ms, ratio, the 100 ms target and the preview's size.
inline void setOpeningCounters(benchmark::State& state, const char* name, double open_ms, double vips_ms,
                               double bare_ms, int preview_w, int preview_h) {
    state.counters[name] = open_ms;
    state.counters["vips_ms"] = vips_ms;
    state.counters["bare_dialog_ms"] = bare_ms;
    state.counters["floor_ms"] = vips_ms + bare_ms;
    state.counters["ratio"] = open_ms / (vips_ms + bare_ms);
    state.counters["target_ms"] = 100;
    state.counters["preview_w"] = preview_w;
    state.counters["preview_h"] = preview_h;
}

// The opening work does against the floor of a dialog of template_id over
// the picture's bytes, in interleaved rounds (GLIMMORA_BENCH_ROUNDS, default
// 7); the counters set as setOpeningCounters does under name.
inline void timeOpening(benchmark::State& state, const char* name, OpeningPicture& picture,
                        const std::function<void()>& work, int template_id, QSize preview) {
    OpeningFloor peer(picture.argb, benchpics::PW, benchpics::PH, preview.width(), preview.height());
    const std::vector<std::vector<double>> seconds =
        interleavedRounds(benchpics::rounds(7), {[&] { return secondsToOpen(work); },
                                                 [&] { return peer.shrinkSeconds(); },
                                                 [&] {
                                                     return OpeningFloor::bareDialogSeconds(template_id,
                                                                                            picture.window.view);
                                                 }});
    setOpeningCounters(state, name, benchpics::median(seconds[0]) * 1e3, benchpics::median(seconds[1]) * 1e3,
                       benchpics::median(seconds[2]) * 1e3, preview.width(), preview.height());
}

}  // namespace benchdlg
