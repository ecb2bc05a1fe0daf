// Send to PowerPoint (command 33819): the picture goes to the clipboard, then
// the presentation program would be found through its automation class and
// told to run the menu item "Add Image From Clipboard" of its "Slide Show"
// menu. This system has no automation registry for that program: the class
// lookup answers nothing and the command ends there, silently, with the
// image on the clipboard for the user to paste.
#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/shell/desktop_clipboard.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::document {

namespace {

constexpr int ID_SEND_TO_POWERPOINT = 33819;

constexpr platform::ui::StringEntry PRESENTATION_STRINGS[] = {
    {ID_SEND_TO_POWERPOINT, "Send the image to Powerpoint\nToPowerPoint"},
};

// The class of the presentation program's automation object by its name;
// false when none is registered (always, on this system).
bool findAutomationClass(const char* program_id) {
    (void)program_id;
    return false;
}

}  // namespace

void CVitrelDoc::AddPresentationCommands() {
    platform::ui::addStrings(PRESENTATION_STRINGS);
    addCommand(ID_SEND_TO_POWERPOINT, [this] { OnSendToPowerPoint(); });
    addUpdate(ID_SEND_TO_POWERPOINT,
              [this](platform::ui::CommandState& state) { state.enable(m_bPowerPointClient != 0); });
}

void CVitrelDoc::OnSendToPowerPoint() {
    // The picture's current store (a picture painted into a store it was
    // given has only that one).
    PIX_STORE* store = nullptr;
    if (m_pPicture) m_pPicture->viewCurrPixStore(&store);
    if (!store && m_pPicture) store = m_pPicture->viewDisplayStore();
    if (!store) return;
    BBOX box;
    store->viewBBox(&box);
    app::shell::PutPictureOnClipboard(m_pPicture, box);
    endCommandIfEngineFailed();
    // Without the automation class the command ends here, silently; the
    // running instance, its command bars and the menu item lie beyond it.
    if (!findAutomationClass("PowerPoint.Application")) return;
}

}  // namespace app::document
