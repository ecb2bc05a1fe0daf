// The application's command states: which of its commands (and the file and
// image commands it watches) are enabled for the active picture window.
#include <string>

#include "app/application/picture_view_host.h"
#include "app/application/vitrel_app.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace app::application {

namespace {

constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_ROTATE = 32909;
constexpr int ID_RESIZE = 32910;
constexpr int ID_CANVAS = 32911;
constexpr int ID_CROP = 32912;
// The automation client's command: there is no automation object yet.
constexpr int ID_AUTOMATION_CLIENT = 33850;
constexpr Otype GREY_TYPE = 13;
constexpr Otype RGB_TYPE = 1;

}  // namespace

app::view::CVitrelView* CVitrelApp::activeImageView() const {
    if (!main_frame_) return nullptr;
    app::frame::CChildFrame* child = main_frame_->activeChildFrame();
    auto* host = child ? dynamic_cast<PictureViewHost*>(child->view()) : nullptr;
    return host ? host->pictureView() : nullptr;
}

void CVitrelApp::addCommandStates() {
    // Page Setup: refused while a lens mask is edited (no view edits one yet).
    addUpdate(ID_FILE_PAGE_SETUP, [](platform::ui::CommandState& state) { state.enable(true); });
    const int watched[] = {ID_FILE_NEW,    ID_FILE_OPEN,  ID_FILE_SAVE,          ID_FILE_SAVE_AS,
                           ID_FILE_PRINT,  ID_FILE_PRINT_PREVIEW, ID_ROTATE,      ID_RESIZE,
                           ID_CANVAS,      ID_CROP,       ID_COMPUTE,            ID_BATCH,
                           ID_PREFS_GENERAL, ID_PREFS_MEASUREMENTS, ID_MONITOR_SETUP, ID_PRINTER_SETUP};
    for (int id : watched) {
        addUpdate(id, [this, id](platform::ui::CommandState& state) {
            app::view::CVitrelView* view = activeImageView();
            if (!view) {
                state.enable(id < ID_ROTATE || id > ID_CROP);
                return;
            }
            app::document::CVitrelDoc* document = view->GetDocument();
            PICTURE* picture = document ? document->m_pPicture : nullptr;
            const bool latest = !picture || picture->isAtLatestCkpt();
            state.enable(latest || id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS);
        });
    }
    addUpdate(ID_AUTOMATION_CLIENT, [](platform::ui::CommandState& state) { state.enable(false); });
    // The recent-file item: the newest file, greyed while there is none.
    addUpdate(ID_FILE_MRU_FIRST, [this](platform::ui::CommandState& state) {
        state.enable(!recent_files_.empty());
        if (recent_files_.empty()) {
            state.setText("Recent File");
            return;
        }
        std::string shown = "&1 ";
        for (const char c : recent_files_.front()) shown += c == '&' ? std::string("&&") : std::string(1, c);
        state.setText(shown);
    });
    for (int id : {ID_GRAYSCALE, ID_RGB_MODE}) {
        addUpdate(id, [this, id](platform::ui::CommandState& state) {
            PICTURE* picture = nullptr;
            if (session_) session_->viewCurrentPicture(&picture);
            // The picture's pixels (the display store while a replay paints
            // into one of its own).
            PIX_STORE* store = nullptr;
            if (picture) picture->viewWorkPixStore(&store);
            if (!store && picture) store = picture->viewDisplayStore();
            if (!store) {
                state.enable(false);
                return;
            }
            const Otype target = id == ID_GRAYSCALE ? GREY_TYPE : RGB_TYPE;
            state.enable(store->pixelType() != target);
            endCommandIfEngineFailedQuietly();
        });
    }
}

}  // namespace app::application
