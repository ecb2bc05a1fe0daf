// CTextDlg: "Define Text" (template 6110), the text dialog of the text tool
// and of the text edit, in its least form: the text, the face (the
// installed scalable families), the style, the size and a scale in percent,
// the alignment, the letter and line spacings, horizontal or vertical
// writing and, when an existing text is edited, "&Expand/Contract to fit".
//
// Texts cross the toolkit's edge here: the engine keeps them as bytes of the
// program's code page (Shift-JIS when the session's client language is 17,
// else Windows 1252), the dialog shows them as Unicode (iconv both ways;
// characters the code page lacks become '?').
//
// TextDialogRunner is the program's TextDialogService: a new text starts from
// "Times New Roman", size 48 and an empty text; an edit (the op's tracking
// flag set) from the selected text and the op's parameters. On OK the op
// gets the font (style, face, style name, size = the size x the scale
// percent x 0.01, rounded half up) and, through TEXT_OP::setParams, the
// text, angle 0, the alignment, the spacings, the session's antialias
// setting and the writing; an edit also gets the fit choice.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/text/text_ops.h"
#include "platform/fonts/font_outlines.h"
#include "platform/ui/dialog.h"

class QWidget;

namespace app::dialogs {

// The program's code page, and texts across the toolkit's edge.
platform::fonts::CodePage programCodePage();
QString textFromCodePage(const std::string& bytes);
std::string textToCodePage(const QString& text);

class CTextDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6110;
    static constexpr int ID_TEXT = 2270;
    static constexpr int ID_FACE = 2271;
    static constexpr int ID_STYLE = 2272;
    static constexpr int ID_SIZE = 2273;
    static constexpr int ID_HORIZONTAL = 2274;
    static constexpr int ID_VERTICAL = 2275;
    static constexpr int ID_SCALE = 2276;
    static constexpr int ID_ALIGNMENT = 2277;
    static constexpr int ID_LETTER_SPACING = 2278;
    static constexpr int ID_LINE_SPACING = 2279;
    static constexpr int ID_FIT = 2280;

    struct VALUES {
        std::string text;  // bytes of the program's code page
        std::string face = "Times New Roman";
        std::int32_t style = 0;  // 0 Regular, 1 Italic, 2 Bold, 3 Bold Italic
        std::int32_t size = 48;
        std::int32_t scale = 100;  // percent
        std::int32_t alignment = 0;
        std::int32_t letter_spacing = 0;
        std::int32_t line_spacing = 0;
        bool vertical = false;
        bool fit = false;
        bool editing = false;
    };

    explicit CTextDlg(const VALUES& values, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    const VALUES& values() const { return values_; }
    // The style names of the style list, in style order.
    static const char* styleName(std::int32_t style);
    // The size the font record takes: size x scale x 0.01, rounded half up.
    static std::int32_t scaledSize(std::int32_t size, std::int32_t scale);

    // An empty text keeps the dialog open.
    void ok() override;

protected:
    bool initDialog() override;

private:
    VALUES values_;
};

// The program's text dialog for the text operations.
class TextDialogRunner : public TextDialogService {
public:
    explicit TextDialogRunner(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    Boolean runTextDialog(TEXT_OP* op) override;

private:
    QWidget* parent_;
};

}  // namespace app::dialogs
