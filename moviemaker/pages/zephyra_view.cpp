/*
 * Holds what the movie pages share: the form set-up, one worker thread run with a process-wide
 * idle flag, one-time hint bubbles and bitmap helpers. StartPageWorker clears the flag and runs
 * the page's DoWorkerTask on a new thread; the flag is set again when the task returns.
 * WaitForPageWorker blocks on that flag, or keeps handling events when called on the GUI thread.
 * The site pointer must be set before the wait cursor or a hint can appear; without it both do
 * nothing.
 */
#include "moviemaker/pages/zephyra_view.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <string>

#include "moviemaker/dialogs/usher_dlg.h"
#include "moviemaker/entry/zephyra_module.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"

namespace {

IZephyraPageSite* the_site = nullptr;

// The idle event (3): set while no page job runs.
struct IdleEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = true;
};

// One event serves all pages, so it cannot tell two overlapping workers apart: the first to finish
// would mark both idle.
IdleEvent& idleEvent() {
    static IdleEvent event;
    return event;
}

// The flag changes under the lock, so a waiter cannot miss it between its test and its sleep.
// Notifying the condition does not reach a GUI thread sleeping in its event loop, hence the extra
// wake-up.
void setIdle(bool idle) {
    IdleEvent& event = idleEvent();
    {
        std::lock_guard<std::mutex> lock(event.mutex);
        event.set = idle;
    }
    if (!idle) return;
    event.changed.notify_all();
    // A GUI thread waiting in its event loop wakes to look again.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

const platform::ui::DialogTemplate& emptyForm() {
    // 800 x 578 pixels in dialog units.
    static const platform::ui::DialogTemplate form{CZephyraView::FORM_EMPTY, "", 533, 356, {}};
    return form;
}

}  // namespace

void SetZephyraPageSite(IZephyraPageSite* site) { the_site = site; }
IZephyraPageSite* GetZephyraPageSite() { return the_site; }

CZephyraView::CZephyraView(int form_id, QWidget* parent) : platform::ui::View(parent), form_id_(form_id) {
    if (form_id == FORM_EMPTY) platform::ui::buildControls(this, emptyForm());
    resize(FORM_WIDTH, FORM_HEIGHT);
}

CZephyraView::~CZephyraView() = default;

void CZephyraView::OnInitialUpdate() {
    scroll_size_ = QSize(FORM_WIDTH, FORM_HEIGHT);
    QWidget* parent = parentWidget();
    if (!parent) return;
    // The parent's own parts (beyond the page) stay; only a larger parent
    // shrinks.
    const QSize extra = parent->size() - size();
    // A parent 30 pixels wider than the page may keep at most the form's width plus 30.
    const QSize fit = extra + scroll_size_;
    parent->resize(std::min(parent->width(), fit.width()), std::min(parent->height(), fit.height()));
    resize(std::min(width(), scroll_size_.width()), std::min(height(), scroll_size_.height()));
}

std::thread CZephyraView::StartPageWorker(CZephyraView* page) {
    // Cleared before the thread exists, so a wait begun right after this call cannot see the
    // previous job's idle state.
    setIdle(false);
    return std::thread([page] { PageWorkerThread(page); });
}

int CZephyraView::PageWorkerThread(CZephyraView* page) {
    setIdle(false);
    page->DoWorkerTask();
    setIdle(true);
    return 0;
}

bool CZephyraView::IsPageIdle() {
    IdleEvent& event = idleEvent();
    std::lock_guard<std::mutex> lock(event.mutex);
    return event.set;
}

void CZephyraView::WaitForPageWorker() {
    QCoreApplication* app = QCoreApplication::instance();
    // Events keep running during this wait, so handlers can be entered before it returns.
    if (app && QThread::currentThread() == app->thread()) {
        while (!IsPageIdle()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    IdleEvent& event = idleEvent();
    std::unique_lock<std::mutex> lock(event.mutex);
    event.changed.wait(lock, [&] { return event.set; });
}

void CZephyraView::ShowWaitCursor() {
    if (the_site) the_site->SetWaitThreadCursor();
}

void CZephyraView::ShowUsher(QWidget* page, int string_id) {
    const std::string key = "Usher" + std::to_string(string_id);
    if (!QCoreApplication::instance() || !the_site) return;
    platform::Profile* profile = the_site->GetProfile();
    // A nonzero stored value means the user has turned this hint off.
    if (!profile || profile->readInt("ZephyraPref", key, 0) != 0 || !the_site->IsShowUsherOn()) return;
    QString text;
    {
        ZephyraResources scope;
        text = platform::ui::loadString(string_id);
    }
    CUsherDlg bubble(text, page);
    bubble.runModal();
    profile->writeInt("ZephyraPref", key, bubble.DontShowAgain() ? 1 : 0);
    int error = 0;
    profile->flush(&error);
}

void CZephyraView::EraseWithBitmap(QPainter& painter, const QRect& rect, const QPixmap& bitmap) {
    // The grey shows wherever the bitmap does not reach, or everywhere when it is null.
    painter.fillRect(rect, QColor(102, 102, 102));
    if (!bitmap.isNull()) painter.drawPixmap(0, 0, bitmap);
}

QPixmap CZephyraView::CreateBitmapFromBits(const void* pixels, int width, int height, int bytes_per_pixel) {
    QImage::Format format = QImage::Format_Invalid;
    switch (bytes_per_pixel) {
        case 2: format = QImage::Format_RGB555; break;
        case 3: format = QImage::Format_BGR888; break;
        case 4: format = QImage::Format_RGB32; break;
        default: break;
    }
    if (format == QImage::Format_Invalid || !pixels || width <= 0 || height <= 0) return {};
    // Rows are padded to 4 bytes: 5 pixels of 3 bytes give (120 + 31) / 32 * 4 = 16 bytes, not 15.
    const qsizetype stride = (static_cast<qsizetype>(width) * bytes_per_pixel * 8 + 31) / 32 * 4;
    const QImage rows(static_cast<const uchar*>(pixels), width, height, stride, format);
    // The rows are copied: the pixels need not outlive the call.
    return QPixmap::fromImage(rows.copy());
}
