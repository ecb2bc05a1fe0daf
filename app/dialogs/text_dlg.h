// Texts across the toolkit's edge: the engine keeps them as bytes of the
// program's code page (Shift-JIS when the session's client language is 17,
// else Windows 1252), the dialogs show them as Unicode (iconv both ways;
// characters the code page lacks become '?'). The text dialogs themselves:
// app/dialogs/text_dlg_base.h and define_text_dlg.h.
//
// GUI thread only.
#pragma once

#include <string>

#include <QString>

#include "platform/fonts/font_outlines.h"

namespace app::dialogs {

// The program's code page, and texts across the toolkit's edge.
platform::fonts::CodePage programCodePage();
QString textFromCodePage(const std::string& bytes);
std::string textToCodePage(const QString& text);

}  // namespace app::dialogs
