// The dialog bar's zoom list (1011): its selection change, routed to the
// view as a command, zooms by the row the list shows; no selection zooms
// out by 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>

#include "app/document/picture_doc.h"
#include "app/view/view_display_commands.h"
#include "app/view/view_surroundings.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

using namespace app::view;

namespace {

class ZoomListSurroundings : public ViewSurroundings {
public:
    int row = -1;
    int ZoomListRow() override { return row; }
};

}  // namespace

TEST_F(SessionScratchTest, ZoomListRowsZoomTheView) {
    ZoomListSurroundings around;
    CVitrelView::SetSurroundings(&around);
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(400, 300, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
    auto picture = std::make_unique<PICTURE>(400, 300);
    picture->setDisplayStore(store.get());
    app::document::CVitrelDoc document;
    document.m_pPicture = picture.get();
    {
        QWidget host;
        host.resize(300, 200);
        auto* view = new CVitrelView(&document, &host);
        view->setGeometry(0, 0, 300, 200);
        host.show();
        QApplication::processEvents();
        ASSERT_TRUE(view->OnInitialUpdate());
        view->OnActivateView(true);
        platform::ui::CommandTarget target;
        view->AddZoomListCommand(target);
        // From level 3 each time: rows 0-8 are the ladder, a larger row
        // zooms in by 1 and no row out by 1 (both actual size).
        const struct {
            int row;
            std::int32_t level;
        } cases[] = {{0, -15}, {3, -1}, {4, 0}, {5, 1}, {8, 15}, {9, 0}, {-1, 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.row);
            view->GetBred()->setZoom(3);
            ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 3);
            around.row = c.row;
            EXPECT_TRUE(platform::ui::runAbsorbingUserException([&] { target.runCommand(CTRL_ZOOM_LIST); }));
            EXPECT_EQ(view->GetCanvas()->viewZoomLevel(), c.level);
        }
        view->OnDestroy();
    }
    picture->setDisplayStore(nullptr);
    CVitrelView::SetSurroundings(nullptr);
}
