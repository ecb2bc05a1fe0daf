// CZephyraView: the base of the movie maker's three wizard pages (the
// gallery, the effect page and the render page). It fixes a page's size,
// the operations the frame, the view manager, the document and the render
// callback call on a page, the way a page runs a job on a worker thread,
// and the drawing helpers the pages share.
//
//  1. A page is built from its form template (FORM_EMPTY, 4036, unless the
//     page passes its own); its form is 800 x 578 pixels. OnInitialUpdate
//     sets that size as the scroll size and shrinks the parent window, when
//     it is larger, so that the page fits (never grows it).
//  2. The nine page operations are virtual, in this order, with the base
//     answers: GetPageIndex 0; OnActivatePage, DoWorkerTask, OnClipChanged,
//     OnClipRemoved and CleanUp nothing; OnRenderProgress and OnRenderFrame
//     1 (go on, frame taken); CanClose true.
//  3. The idle event: one flag for the process, set while no page job runs.
//     PageWorkerThread clears it, runs DoWorkerTask, sets it. StartPageWorker
//     clears it before the thread starts, so that a wait right after the
//     start cannot pass before the job began. WaitForPageWorker waits for it
//     without a time limit; on the GUI thread it keeps running the event
//     loop while it waits (the host's calls of a job run on the GUI thread,
//     and the job's posted result must reach its page).
//  4. Help tips (ShowUsher): the key is "Usher<string id>" in section
//     "ZephyraPref". With a page site, its profile's key 0 or missing and the
//     site's "ShowUsher" preference on, the bubble (CUsherDlg) runs modally
//     over the page with the library's string; the key is then written 1
//     when the user set "do not show again", else 0. Otherwise nothing is
//     shown and nothing written.
//
// What a page needs of the frame and the program is the page site
// (IZephyraPageSite), which the frame implements and sets. GUI thread
// only, except PageWorkerThread and DoWorkerTask.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <cstdint>
#include <thread>

#include "moviemaker/pages/page_render_callback.h"
#include "platform/ui/documents.h"

class QPainter;
class CMediaItem;

namespace platform {
class Profile;
}

// What the pages reach of the frame and the program.
class IZephyraPageSite {
public:
    // The program's profile; null: none (no tip is shown).
    virtual platform::Profile* GetProfile() = 0;
    // The frame's "ShowUsher" preference.
    virtual bool IsShowUsherOn() = 0;
    // The frame's wait cursor while a page's job runs.
    virtual void SetWaitThreadCursor() = 0;

protected:
    ~IZephyraPageSite() = default;
};

// The site the pages use (null: none; the frame sets itself).
void SetZephyraPageSite(IZephyraPageSite* site);
IZephyraPageSite* GetZephyraPageSite();

class CZephyraView : public platform::ui::View, public CRenderPageHandlers {
public:
    static constexpr int FORM_EMPTY = 4036;
    static constexpr int FORM_WIDTH = 800;
    static constexpr int FORM_HEIGHT = 578;

    explicit CZephyraView(int form_id = FORM_EMPTY, QWidget* parent = nullptr);
    ~CZephyraView() override;

    int FormId() const noexcept { return form_id_; }
    // 1: the scroll size, the parent shrunk to fit.
    virtual void OnInitialUpdate();
    QSize ScrollSize() const noexcept { return scroll_size_; }
    QSize sizeHint() const override { return {FORM_WIDTH, FORM_HEIGHT}; }

    // 2: the page operations.
    virtual int GetPageIndex() { return 0; }
    virtual void OnActivatePage(bool activate, CZephyraView* activated, CZephyraView* deactivated) {
        (void)activate;
        (void)activated;
        (void)deactivated;
    }
    virtual void DoWorkerTask() {}
    virtual void OnClipChanged(int clip, CMediaItem* item) {
        (void)clip;
        (void)item;
    }
    virtual void OnClipRemoved(int clip) { (void)clip; }
    std::int32_t OnRenderProgress(float done, float total) override {
        (void)done;
        (void)total;
        return 1;
    }
    std::int32_t OnRenderFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t bytes_per_pixel, std::int32_t sound_cue) override {
        (void)pixels, (void)width, (void)height, (void)bytes_per_pixel, (void)sound_cue;
        return 1;
    }
    virtual void CleanUp() {}
    virtual bool CanClose() { return true; }

    // 3: the page's job on a worker thread (the idle flag cleared first);
    // the thread is the caller's to join.
    static std::thread StartPageWorker(CZephyraView* page);
    static int PageWorkerThread(CZephyraView* page);
    static void WaitForPageWorker();
    // True while no page job runs.
    static bool IsPageIdle();
    // The frame's wait cursor (the site's).
    static void ShowWaitCursor();

    // 4: the tip of string id, once per tip.
    static void ShowUsher(QWidget* page, int string_id);

    // Fills rect with RGB 102, 102, 102, then draws bitmap at the top-left
    // corner in its own size.
    static void EraseWithBitmap(QPainter& painter, const QRect& rect, const QPixmap& bitmap);
    // A picture of top-down rows (each padded to 4 bytes) of 2 (5-5-5),
    // 3 (B, G, R) or 4 (B, G, R, unused) bytes a pixel; a null picture for
    // other sizes or no pixels.
    static QPixmap CreateBitmapFromBits(const void* pixels, int width, int height, int bytes_per_pixel);

private:
    int form_id_;
    QSize scroll_size_;
};
