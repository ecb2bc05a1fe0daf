// The picture window and the command run the effect dialog benches share
// (offscreen Qt): a view on a picture on its own file, current in the
// session, with the effect commands; a command's dialog run until its after
// preview has painted, then cancelled.
#pragma once

#include <QApplication>
#include <QTimer>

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
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"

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

// Runs command id; once its dialog's loop runs, its after static is painted
// and `opened` is called with the dialog (which is then cancelled). False
// when no effect dialog came.
inline bool runDialogCommand(DialogPicture& window, int id, const std::function<void(CEffectDlg&)>& opened) {
    bool came = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || came) return;
        came = true;
        if (QWidget* after = dialog->previewPair().after().widget()) after->repaint();
        opened(*dialog);
        dialog->command(platform::ui::ID_CANCEL);
    });
    watch.start();
    platform::ui::runAbsorbingUserException([&] { window.target.runCommand(id); });
    clearError();
    return came;
}

}  // namespace benchdlg
