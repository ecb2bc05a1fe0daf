// Texts across the toolkit's edge.
#include "app/dialogs/text_dlg.h"

#include "engine/model/session/session.h"

namespace app::dialogs {

// Converts text between the toolkit and the engine's bytes, asking the session for its language on
// each call; with no session the language stays 0, so Windows 1252 applies.
platform::fonts::CodePage programCodePage() {
    std::uint16_t language = 0, sub = 0;
    if (theSession) theSession->viewClientMode(&language, &sub);
    return language == 17 ? platform::fonts::CodePage::SHIFT_JIS : platform::fonts::CodePage::WINDOWS_1252;
}

QString textFromCodePage(const std::string& bytes) {
    return QString::fromStdString(platform::fonts::toUtf8(bytes, programCodePage()));
}

std::string textToCodePage(const QString& text) {
    return platform::fonts::fromUtf8(text.toStdString(), programCodePage());
}

}  // namespace app::dialogs
