// What the brush and fill panes share.
#include "app/dialogs/toolpanes/pane_support.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QTabBar>

#include <cstdint>

#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

// Gives option panes their percent conversions, brush thumbnails and edit-mode layout. A thumbnail
// comes from a store passed in or from one borrowed from the brush, and is copied into the
// button's icon. For the layout, makePaneTabs first swaps the placeholder for a real tab bar,
// which hideGroupBoxesUnderTabs then moves to the first group box found. No state is kept here
// between calls; it all lives in the pane's widgets and the brush.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The cast drops the fraction, so the added half does the rounding: 0.256 gives 26.1 and then 26,
// where truncatedPercentOf gives 25. This suits non-negative fractions only.
int percentOf(float fraction) { return static_cast<int>(fraction * 100.0f + 0.5f); }

int truncatedPercentOf(float fraction) { return static_cast<int>(fraction * 100.0f); }

void showBrushThumbnail(QAbstractButton* button, BRUSH* brush, PIX_STORE* reported, int width, int height,
                        bool keepComputed) {
    if (!button) return;
    PIX_STORE* store = reported;
    int w = width, h = height;
    bool release = false;
    // A reported store wins and is never released here; width and height count only with it, since
    // the brush supplies its own below.
    if (!store && brush) {
        // A brush that holds no alpha store (a recorded tip read back: its
        // flag may still say computed) gets its store made for the picture
        // and let go again: a scratch store left on its link could not be
        // written with the brush.
        release = brush->viewStoredAlphas() == nullptr && !(keepComputed && brush->isAlphasComputed());
        // The release decision must come before this call, because afterwards the brush may hold a
        // store it did not have.
        std::int32_t aw = 0, ah = 0;
        brush->viewAlphaStore(aw, ah, store);
        w = aw;
        h = ah;
    }
    // With no store or an empty size the button keeps its previous icon.
    if (store && w > 0 && h > 0) {
        const QSize room = button->size() - QSize(6, 6);
        app::controls::CThumbnailBitmap thumbnail(store, room.width(), room.height(), 0xFFFFFF, false, true);
        button->setIcon(QIcon(QPixmap::fromImage(thumbnail.image())));
        button->setIconSize(thumbnail.image().size());
    }
    // The pixmap holds its own copy of the pixels by now, so the store can go.
    if (release && brush) brush->releaseAlphas();
}

void showChosenBrushThumbnail(CToolOptionsDlg* pane, BRUSH* brush) {
    constexpr int ID_BRUSH = 1060;
    showBrushThumbnail(pane->controlAs<QAbstractButton>(ID_BRUSH), brush,
                       pane->m_bBrushChosen ? pane->m_pBrushPreview : nullptr, pane->m_nBrushPreviewWidth,
                       pane->m_nBrushPreviewHeight, true);
}

QTabBar* makePaneTabs(CToolOptionsDlg* pane, int count, std::function<void(int)> changed) {
    QWidget* place = pane->control(CToolOptionsDlg::ID_TAB);
    if (!place) return nullptr;
    // On a repeated call the id already belongs to the bar, which is returned as it stands; count
    // and changed are then ignored.
    if (auto* tabs = qobject_cast<QTabBar*>(place)) return tabs;
    auto* tabs = new QTabBar(pane);
    tabs->setDrawBase(true);
    QString page = platform::ui::loadString(STR_PAGE);
    if (page.isEmpty()) page = QStringLiteral("Page");
    for (int i = 1; i <= count; ++i) tabs->addTab(page + QString::number(i));
    // The tabs along the top of the place; the controls under them stay
    // reachable.
    const QRect at = place->geometry();
    tabs->setGeometry(at.x(), at.y(), at.width(), tabs->sizeHint().height());
    place->hide();
    // The id is taken off the placeholder first, so a lookup of ID_TAB finds only the new bar.
    platform::ui::setControlId(place, 0);
    platform::ui::setControlId(tabs, CToolOptionsDlg::ID_TAB);
    tabs->setEnabled(true);
    tabs->show();
    tabs->lower();
    // Connected after the tabs are added, because QTabBar emits currentChanged for the first one
    // and the handler should hear only later changes. With the pane as context, the connection
    // ends when the pane is destroyed.
    QObject::connect(tabs, &QTabBar::currentChanged, pane, [changed](int index) {
        if (changed) changed(index);
    });
    return tabs;
}

void shiftGroup(CToolOptionsDlg* pane, std::initializer_list<int> ids, short columns, bool out) {
    for (int id : ids) pane->ShiftControl(id, columns, out);
}

void narrowToFirstColumn(CToolOptionsDlg* pane, int add, int divisor, int extra) {
    const int w = pane->width(), h = pane->height();
    if (QWidget* button = pane->control(CToolOptionsDlg::ID_COLLAPSE)) button->setGeometry(w + 5, h + 5, 10, 10);
    // Integer division drops the remainder: w 500, add 0, divisor 3, extra 4 gives 170. The
    // divisor must not be zero.
    const int narrow = (w + add) / divisor + extra;
    pane->setFixedSize(narrow, h);
}

void hideGroupBoxesUnderTabs(CToolOptionsDlg* pane, QTabBar* tabs, std::initializer_list<int> boxes) {
    bool first = true;
    for (int id : boxes) {
        QWidget* box = pane->control(id);
        if (!box) continue;
        const QRect was = box->geometry();
        box->setGeometry(5 * was.left(), was.top(), 1, 1);
        // Uses the geometry read before the box shrank; a second call would make the bar 1 wide.
        if (first && tabs) tabs->setGeometry(was.x(), was.y(), was.width(), tabs->height());
        first = false;
    }
}

}  // namespace app::dialogs::toolpanes
