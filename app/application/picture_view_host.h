// The document view the child frames hold for a picture: a framework view
// (platform/ui) whose one child, filling it, is the picture view
// (CVitrelView). Document changes repaint the picture view.
//
// GUI thread only.
#pragma once

#include "platform/ui/documents.h"

namespace app::document {
class CVitrelDoc;
}
namespace app::view {
class CVitrelView;
}

namespace app::application {

class PictureViewHost : public platform::ui::View {
public:
    // A picture view of document, owned by this widget.
    explicit PictureViewHost(app::document::CVitrelDoc* document, QWidget* parent = nullptr);

    app::view::CVitrelView* pictureView() const { return view_; }
    void onUpdate(platform::ui::View* sender, std::intptr_t hint) override;

private:
    app::view::CVitrelView* view_;
};

}  // namespace app::application
