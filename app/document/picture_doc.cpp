/*
 * Opens, names, titles and sizes the document of one picture, to which it holds a pointer that its
 * destructor does not delete. The framework's open, new and save steps each run the document's own
 * step first and call MarkSaved when it succeeded, so later change checks count edits from that
 * moment. Opening fetches the picture through pictureFileRoad; the naming and sizing methods then
 * read it from m_pPicture and cope with null. m_nFileKind must be set before opening and before
 * UpdateTitle, since both branch on it.
 */
#include "app/document/picture_doc.h"

#include <algorithm>
#include <filesystem>

#include "app/document/document_services.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"

namespace app::document {

CVitrelDoc::CVitrelDoc() {
    AddDocumentCommands();
    AddPresentationCommands();
}

// Registers no commands, unlike the default constructor. The name and delay vectors are kept as
// pointers, so they must outlive the document.
CVitrelDoc::CVitrelDoc(PICTURE* picture, const std::vector<std::string>* frame_names,
                       const std::vector<int>* frame_delays, int frame_count)
    : m_bExportDoc(1),
      m_pFrameNames(frame_names),
      m_pFrameDelays(frame_delays),
      m_nFrameCount(frame_count),
      m_pPicture(picture) {}

CVitrelDoc::~CVitrelDoc() {
    releaseOpList();
    // Undo in another window no longer reaches a picture whose document has
    // closed (the last move between windows may have linked it).
    if (theSession && m_pPicture && theSession->viewLinkedPicture() == m_pPicture) theSession->setLinkedPicture(nullptr);
}

Boolean CVitrelDoc::OnOpenDocument(const std::string& path) {
    PICTURE* picture = nullptr;
    PictureFileRoad* road = pictureFileRoad();
    if (m_nFileKind == 1) {
        // The open dialog's preview opened the picture already.
        if (road) picture = road->previewPicture();
    } else if (road) {
        // A failed open leaves picture null, and the test below then returns before any member
        // changes.
        road->open(path, &picture);
    }
    if (!picture) return FALSE;
    m_szPath = path;
    opened_path_ = path;
    m_pPicture = picture;
    return TRUE;
}

bool CVitrelDoc::onOpenDocument(const std::string& path) {
    if (!OnOpenDocument(path)) return false;
    MarkSaved();
    return true;
}

bool CVitrelDoc::onNewDocument() {
    if (!OnNewDocument()) return false;
    MarkSaved();
    return true;
}

bool CVitrelDoc::onSaveDocument(const std::string& path) {
    if (!SaveDocument(path, m_nFileKind, TRUE, nullptr)) return false;
    MarkSaved();
    return true;
}

std::string CVitrelDoc::GetPictureName() const {
    if (!m_pPicture) return std::string();
    // A picture never saved carries the document's title.
    if (m_pPicture->isDiscardOnClose()) return title();
    const std::string path = PICTURE_CACHE::filePathOf(m_pPicture);
    return std::filesystem::path(path).filename().string();
}

float CVitrelDoc::GetResolution() const {
    if (!m_pPicture) return 72.0f;
    float resolution = 72.0f;
    m_pPicture->viewResolution(&resolution);
    return resolution;
}

// The first frame gets the picture's size, raised to the minimum and then cut to the main window's
// bounds. The maximized case skips all limits and leaves the maxima as they were.
void CVitrelDoc::ComputeInitialFrameSize() {
    std::int32_t w = 0, h = 0;
    if (applicationFlags().show_maximized && m_pPicture) {
        m_pPicture->viewRefSize(&w, &h);
        m_nInitialWidth = w;
        m_nInitialHeight = h;
        return;
    }
    MainWindowGeometry geometry;
    MainFrameCalls* frame = mainFrameCalls();
    const bool has_frame = frame && frame->viewGeometry(&geometry);
    if (!m_pPicture) return;
    if (has_frame) {
        // Half the height the window has beyond its client area: a window 800 high with a client
        // area of 780 gives a border of 10, and the width bound loses 20.
        const int border = (geometry.window_height - geometry.client_height) / 2;
        m_nMaxWidth = geometry.client_width - 2 * border;
        m_nMaxHeight = geometry.client_height - border - geometry.caption_button - 40;
    } else {
        // No main window: no bound but the picture's own size.
        m_nMaxWidth = m_nMaxHeight = 0;
    }
    m_pPicture->viewRefSize(&w, &h);
    int width = std::max<int>(w, m_nMinWidth);
    int height = std::max<int>(h, m_nMinHeight);
    if (has_frame) {
        width = std::min(width, m_nMaxWidth);
        height = std::min(height, m_nMaxHeight);
    }
    // Runs when a bound cut the picture's size; a size merely raised to the minimum is not scaled.
    if (width > 0 && height > 0 && (w > width || h > height)) {
        // The picture is divided by a whole number above the larger ratio, which keeps its
        // proportions. For 2000 x 1000 in bounds of 800 x 600, r is 2.5 and k is 3, giving 667 x
        // 334. An exact ratio of 2 also gives 3.
        const double r = std::max(static_cast<double>(w) / width, static_cast<double>(h) / height);
        const int k = static_cast<int>(r) + 1;
        width = w / k + 1;
        height = h / k + 1;
    }
    m_nInitialWidth = width;
    m_nInitialHeight = height;
}

void CVitrelDoc::UpdateTitle() {
    if (m_nFileKind == 1) {
        std::string text;
        if (applicationFlags().opening_named_file) {
            text = GetPictureName();
        } else {
            std::string current = m_szPath;
            const std::size_t slash = current.find_last_of("/\\");
            text = slash == std::string::npos ? current : current.substr(slash + 1);
        }
        // From here m_szPath holds the bare name; opened_path_ still has the full path.
        m_szPath = text;
        setTitle(text);
        return;
    }
    if (m_pPicture && m_pPicture->isDiscardOnClose()) {
        (void)nextUntitledNumber();
        const std::string unnamed(1, '?');
        m_szPath = unnamed;
        setTitle(unnamed);
        // Passing false keeps the placeholder out of the recent files.
        SetPathName(unnamed, false);
    }
}

void CVitrelDoc::SetPathName(const std::string& path, bool add_to_recent) {
    setPathName(path);
    if (add_to_recent && !applicationFlags().no_recent_files) {
        if (MainFrameCalls* frame = mainFrameCalls()) frame->addRecentFile(path);
    }
}

void CVitrelDoc::ReleaseEditWindow() {
    // The session closes the edit window it opened for the document's view;
    // the document only forgets it.
    m_pBred = nullptr;
}

}  // namespace app::document
