// The dialogs of the Image commands (Rotate, Resize, Canvas); the Lens
// Transform dialogs are in app/dialogs/lens_transform_dlgs.h. These forms
// stand in for the image dialogs until they are built: each is made as the
// real one is (with the view's document where the real one takes it), shows
// nothing and ends at once with Cancel, changing nothing. Every DoModal is counted by template
// id (shownCount), so that the commands that run them can be followed.
#pragma once

#include <map>

class QWidget;

namespace app::document {
class CVitrelDoc;
}

namespace app::dialogs {

// The dialogs' templates.
inline constexpr int IDD_ROTATE_IMAGE = 6129;
inline constexpr int IDD_RESIZE_IMAGE = 6115;
inline constexpr int IDD_CANVAS_SIZE = 6130;

class TransformDlgStandIn {
public:
    TransformDlgStandIn(int template_id, app::document::CVitrelDoc* document, QWidget* parent)
        : m_nTemplate(template_id), m_pDocument(document), m_pParent(parent) {}
    virtual ~TransformDlgStandIn() = default;
    // Shows nothing; the answer is Cancel (2).
    int DoModal() {
        ++shows()[m_nTemplate];
        return 2;
    }
    int GetTemplateId() const noexcept { return m_nTemplate; }
    QWidget* GetParent() const noexcept { return m_pParent; }
    app::document::CVitrelDoc* GetDocument() const noexcept { return m_pDocument; }
    // The DoModal calls of the dialogs of a template since the process began.
    static int shownCount(int template_id) {
        auto it = shows().find(template_id);
        return it == shows().end() ? 0 : it->second;
    }

private:
    static std::map<int, int>& shows() {
        static std::map<int, int> counts;
        return counts;
    }
    int m_nTemplate;
    app::document::CVitrelDoc* m_pDocument;
    QWidget* m_pParent;
};

class CRotateImageDlg : public TransformDlgStandIn {
public:
    explicit CRotateImageDlg(QWidget* parent = nullptr) : TransformDlgStandIn(IDD_ROTATE_IMAGE, nullptr, parent) {}
};
class CResizeImageDlg : public TransformDlgStandIn {
public:
    explicit CResizeImageDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr)
        : TransformDlgStandIn(IDD_RESIZE_IMAGE, document, parent) {}
};
class CCanvasSizeDlg : public TransformDlgStandIn {
public:
    explicit CCanvasSizeDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr)
        : TransformDlgStandIn(IDD_CANVAS_SIZE, document, parent) {}
};
}  // namespace app::dialogs
