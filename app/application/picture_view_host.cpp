/*
 * Wraps a picture view in the framework's view type so that a child frame can hold it. The
 * constructor fills the host with the picture view and registers the commands on the host, while
 * the handlers it installs are given the picture view to work with.
 */
#include "app/application/picture_view_host.h"

#include <QVBoxLayout>

#include "app/document/picture_doc.h"
#include "app/frame/unbuilt_commands.h"
#include "app/view/view_effect_commands.h"
#include "app/view/view_print.h"
#include "app/view/view_transform_commands.h"
#include "app/view/vitrel_view.h"

namespace app::application {

PictureViewHost::PictureViewHost(app::document::CVitrelDoc* document, QWidget* parent)
    : platform::ui::View(parent), view_(new app::view::CVitrelView(document, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    // Focus given to the host goes to the picture view.
    setFocusProxy(view_);
    app::view::AddEffectCommands(*view_, *this);
    view_->AddDisplayCommands(*this);
    view_->AddCommandStates(*this);
    app::view::addTransformCommands(view_, *this);
    app::view::addPrintCommands(view_, *this);
    view_->AddWebSaverCommand(*this);
    view_->AddZoomListCommand(*this);
    // Commands whose dialogs are not built yet are greyed in every window.
    app::frame::greyUnbuiltCommands(*this);
}

void PictureViewHost::onUpdate(platform::ui::View* sender, std::intptr_t hint) {
    (void)sender;
    (void)hint;
    // Repaints the viewport because in a Qt scroll area that is the widget showing the content;
    // any hint repaints all of it.
    view_->viewport()->update();
}

}  // namespace app::application
