// The message box: parsing, placeholders and layout.
//
// Geometry. The box works in pixels taken from its template's controls after
// they are built (dialog units through the fixed base units). The window here
// is the dialog's client area: the window system draws its frame outside.
//   m      the icon's left edge (its distance from the window's left edge)
//   iconW, iconH  the icon static (32 x 32 once its icon is set)
//   u      the width of the hidden unit button 2001
//   btnH   the height of button 1
//   minW = trunc(u * 3.5714285), pad = trunc(minW * 0.2)
//   wrapW = 5 * minW - 3 * u + 2 * m - iconW
#include "app/shell/message_dlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Built once, on first use, and shared by all boxes. Of these rectangles only the icon's position,
// the unit button's width and top and the OK button's height survive, because Layout reads them;
// it replaces the geometry of the texts and buttons it shows.
const DialogTemplate& messageTemplate() {
    static const DialogTemplate t{
        CMessageDlg::TEMPLATE_ID,
        "Dialog",
        268,
        103,
        {
            {CMessageDlg::ID_ICON, ControlKind::Icon, "", {3, 3, 20, 20}, 0},
            {CMessageDlg::ID_FIRST_TEXT, ControlKind::Text, "Static1", {50, 18, 163, 9}, 0},
            {CMessageDlg::ID_SECOND_TEXT, ControlKind::Text, "Static2", {50, 42, 163, 11}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {60, 86, 40, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {114, 86, 40, 14}, 0},
            {CMessageDlg::ID_THIRD_BUTTON, ControlKind::PushButton, "3rd Button", {168, 86, 40, 14}, 0},
            {CMessageDlg::ID_UNIT_BUTTON, ControlKind::PushButton, "Button9", {252, 3, 13, 13},
             platform::ui::Hidden | platform::ui::Disabled | platform::ui::BitmapButton},
        },
    };
    return t;
}

// The values text cut at each newline and at each backslash followed by n; an
// empty last piece (a text that ends with a cut) is not a value.
std::vector<std::string> splitValues(const char* values) {
    // An empty piece between two cuts is kept so that later values don't change number: "a\n\nb"
    // gives "a", "" and "b", while "a\n" gives only "a". A null pointer gives no values, which
    // makes Parse leave the placeholders as written.
    std::vector<std::string> out;
    if (!values) return out;
    const std::string text(values);
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.push_back(piece);
            piece.clear();
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back(piece);
            piece.clear();
            ++i;
        } else {
            piece += text[i];
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

// Drops backslashes wherever they stand, not only those before a newline. A backslash followed by
// n in such a text therefore becomes a plain n and no longer breaks the line in MeasureText.
std::string withoutBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\\') out += c;
    }
    return out;
}

}  // namespace

// Each public constructor delegates here first, so the button commands are in place before a
// message is parsed.
CMessageDlg::CMessageDlg(QWidget* parent) : platform::ui::Dialog(messageTemplate(), parent) {
    // Button 3 ends the box with 3; 1 and 2 are the base's ok and cancel.
    onCommand(ID_THIRD_BUTTON, [this] { endDialog(3); });
    // Button 2001 is there only to be measured, so its command does nothing.
    onCommand(ID_UNIT_BUTTON, [] {});
}

CMessageDlg::CMessageDlg(int messageId, const char* values, QWidget* parent) : CMessageDlg(parent) {
    // The values must be stored before SetMessage: it parses at once, and Parse fills the
    // placeholders from what values_ holds at that moment.
    setValues(splitValues(values));
    SetMessage(messageId);
}

CMessageDlg::CMessageDlg(int messageId, int count, const int* values, QWidget* parent) : CMessageDlg(parent) {
    std::vector<std::string> formatted;
    // A null array counts as no values, whatever count says. The buffer holds the longest 32-bit
    // int, "-2147483648", which takes 11 characters and the terminator.
    for (int i = 0; values && i < count; ++i) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", values[i]);
        formatted.emplace_back(buffer);
    }
    setValues(std::move(formatted));
    SetMessage(messageId);
}

CMessageDlg::CMessageDlg(int messageId, int count, const double* values, int precision, QWidget* parent)
    : CMessageDlg(parent) {
    std::vector<std::string> formatted;
    for (int i = 0; values && i < count; ++i) {
        // The first call only measures, since a large double can need over 300 digits. For 2.5 at
        // precision 2 it answers 4, so the string gets 5 bytes for "2.50" and its terminator, then
        // shrinks to 4. A failed format gives an empty value, which keeps the numbering of the
        // others.
        const int n = std::snprintf(nullptr, 0, "%.*f", precision, values[i]);
        std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
        std::snprintf(text.data(), text.size(), "%.*f", precision, values[i]);
        text.resize(static_cast<std::size_t>(std::max(n, 0)));
        formatted.push_back(std::move(text));
    }
    setValues(std::move(formatted));
    SetMessage(messageId);
}

CMessageDlg::CMessageDlg(const std::string& text, QWidget* parent) : CMessageDlg(parent) {
    SetMessageText(DIRECT_TEXT_ID, text);
    // Runs after the parse, which may have stored labels from the text itself. No values are set
    // on this path, so a "%1" in the text is shown as written.
    for (std::string& label : labels) label.clear();
    labels[0] = platform::ui::loadString(STR_OK).toStdString();
    labelCount = 1;
}

void CMessageDlg::setValues(std::vector<std::string> values) { values_ = std::move(values); }

// Leaves values_ alone, so values set earlier still fill the next message. With parsed_ false,
// Layout loads the string of messageId itself unless a parse comes first.
void CMessageDlg::clearMessage() {
    for (CMessageDlgText& t : texts) t = CMessageDlgText{};
    for (std::string& label : labels) label.clear();
    textCount = 0;
    labelCount = 0;
    parsed_ = false;
}

void CMessageDlg::SetMessage(int id) {
    clearMessage();
    messageId = id;
    if (id == 0) return;
    const char* text = platform::ui::findString(id);
    // An id without a string is parsed as empty text, which still sets parsed_, so Layout doesn't
    // look it up again.
    Parse(text ? text : "");
}

void CMessageDlg::SetMessageText(int id, const std::string& text) {
    clearMessage();
    messageId = id;
    // Parsing sets parsed_, which keeps Layout from replacing this text with the string stored
    // under the id.
    Parse(text);
}

int CMessageDlg::viewIconId() const {
    return messageId < FIRST_NOTE_ID ? platform::ui::ICON_EXCLAMATION : platform::ui::ICON_INFORMATION;
}

// Parts beyond the array limits are dropped here, so textCount and labelCount can be used as
// indexes bounds without further checks. Labels keep their backslashes.
void CMessageDlg::addPart(const std::string& part, bool is_label, bool continued) {
    if (is_label) {
        if (labelCount < MAX_LABELS) labels[labelCount++] = part;
        return;
    }
    if (textCount < MAX_TEXTS) texts[textCount++].text = continued ? withoutBackslashes(part) : part;
}

// "Save\nSave %1?\nYes\tNo\t" gives the texts "Save" and "Save %1?" and the labels "Yes" and "No".
// Scanning starts at index 1, so a cut character in first place stays in the first part, and a
// message shorter than two characters gives no parts.
void CMessageDlg::Parse(const std::string& message) {
    for (CMessageDlgText& t : texts) t = CMessageDlgText{};
    for (std::string& label : labels) label.clear();
    textCount = 0;
    labelCount = 0;
    parsed_ = true;
    const std::size_t n = message.size();
    std::size_t start = 0;
    bool continued = false;
    for (std::size_t i = 1; i < n; ++i) {
        const char c = message[i];
        if (c == '\t') {
            addPart(message.substr(start, i - start), true, false);
            start = i + 1;
        } else if (c == '\n' && message[i - 1] == '\\') {
            // start stays where it is, so the newline remains inside the part and MeasureText
            // later breaks the line there.
            continued = true;
        } else if (c == '\n') {
            addPart(message.substr(start, i - start), false, continued);
            continued = false;
            start = i + 1;
        } else if (i == n - 1) {
            // The last character belongs to the part, hence the one extra. A message that ends
            // with a tab or newline took an earlier branch and adds no empty text.
            addPart(message.substr(start, i + 1 - start), false, continued);
        }
    }

    // Placeholders: recorded per text, then filled when values were given.
    int smallest = 10;
    // This pass must cover all texts before any is filled, because the smallest digit may stand in
    // the last one. The starting value 10 lies above every digit.
    for (int t = 0; t < textCount; ++t) {
        CMessageDlgText& record = texts[t];
        const std::string& text = record.text;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '%' || text[i + 1] < '0' || text[i + 1] > '9') continue;
            if (record.placeholderCount < CMessageDlgText::MAX_PLACEHOLDERS) {
                record.placeholderPos[record.placeholderCount] = static_cast<short>(i);
                record.placeholderNum[record.placeholderCount] = static_cast<short>(text[i + 1] - '0');
                smallest = std::min(smallest, text[i + 1] - '0');
                ++record.placeholderCount;
            }
            ++i;  // a placeholder takes its two characters
        }
    }
    // The records stay filled in even without values, so viewTextRecord still reports the
    // placeholders.
    if (values_.empty()) return;
    for (int t = 0; t < textCount; ++t) {
        CMessageDlgText& record = texts[t];
        if (record.placeholderCount == 0) continue;
        // The recorded positions refer to the text before filling, so the result grows in a
        // separate string and replaces the text only at the end. In "Between %2 and %3" they are 8
        // and 15, and stay so after longer values go in.
        std::string rebuilt;
        std::size_t from = 0;
        for (int p = 0; p < record.placeholderCount; ++p) {
            const std::size_t at = static_cast<std::size_t>(record.placeholderPos[p]);
            rebuilt.append(record.text, from, at - from);
            // Never negative, as smallest is the minimum of the recorded digits. With digits 2, 3
            // and 4 the indexes are 0, 1 and 2; an index past the values puts the two original
            // characters back.
            const std::size_t value = static_cast<std::size_t>(record.placeholderNum[p] - smallest);
            rebuilt += value < values_.size() ? values_[value] : record.text.substr(at, 2);
            from = at + 2;
        }
        rebuilt.append(record.text, from, std::string::npos);
        record.text = std::move(rebuilt);
    }
}

QSize CMessageDlg::MeasureText(const QWidget* control, const std::string& text, int wrapW) {
    const QFontMetrics metrics(control->font());
    int width = 0;
    int height = 0;
    auto measureLine = [&](const std::string& line) {
        const int cx = metrics.horizontalAdvance(QString::fromStdString(line));
        const int cy = metrics.height();
        width = std::max(width, cx);
        // A wrapW of 0 or less turns wrapping off and keeps the division below from meeting zero.
        // Since width is cut back to wrapW after a wrap, only a line that is itself too long gets
        // here.
        if (wrapW > 0 && width > wrapW) {
            // With cy 16 and wrapW 300, a line of 700 counts as 3 lines and adds 16 * 3 * 1.25 =
            // 60. A line of exactly 600 also counts as 3, so one line's 20 is taken off again,
            // leaving 40.
            const int lines = width / wrapW + 1;
            const double factor = lines < 4 ? 1.25 : 1.1;
            height += static_cast<int>(cy * lines * factor);
            if (width % wrapW == 0) height -= static_cast<int>(cy * factor);
            width = wrapW;
        } else {
            height += static_cast<int>(cy * 1.5);
        }
    };
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            measureLine(line);
            line.clear();
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            measureLine(line);
            line.clear();
            ++i;
        } else {
            line += text[i];
        }
    }
    // The last line has no cut after it. An empty text is therefore still one line high, with
    // width 0.
    measureLine(line);
    return QSize(width, height);
}

bool CMessageDlg::initDialog() {
    ended_by_escape_ = false;
    auto* icon = controlAs<QLabel>(ID_ICON);
    const QPixmap pixmap = platform::ui::loadBitmap(viewIconId());
    icon->setPixmap(pixmap);
    // Must come before Layout, which takes the icon's width and height from the control.
    icon->resize(pixmap.size());  // an icon static takes its icon's size
    if (textCount > 0 && !texts[0].text.empty()) setWindowTitle(QString::fromStdString(texts[0].text));
    // Layout shows only the controls that have a text or label, so the template's sample captions
    // never appear.
    for (int id : {ID_FIRST_TEXT, ID_SECOND_TEXT, platform::ui::ID_OK, platform::ui::ID_CANCEL, ID_THIRD_BUTTON}) {
        control(id)->hide();
    }
    Layout();
    return true;
}

void CMessageDlg::keyPressEvent(QKeyEvent* event) {
    // Marked before the base handles the key, so the mark is already set if that ends the box.
    // Button 2 and Escape give the same answer, and this mark alone tells them apart.
    if (event->key() == Qt::Key_Escape) ended_by_escape_ = true;
    Dialog::keyPressEvent(event);
}

void CMessageDlg::closeEvent(QCloseEvent* event) {
    ended_by_escape_ = true;
    Dialog::closeEvent(event);
}

void CMessageDlg::Layout() {
    if (!parsed_) SetMessage(messageId);
    QWidget* icon = control(ID_ICON);
    QWidget* unit = control(ID_UNIT_BUTTON);
    QWidget* first = control(ID_FIRST_TEXT);
    QWidget* second = control(ID_SECOND_TEXT);
    const int m = icon->x();
    const int iconW = icon->width();
    const int iconH = icon->height();
    const int u = unit->width();
    const int btnH = control(platform::ui::ID_OK)->height();
    const int minW = static_cast<int>(u * 3.5714285);
    const int pad = static_cast<int>(minW * 0.2);
    // With u 26, m 6 and an icon 32 wide, minW is 92, pad 18 and wrapW 460 - 78 + 12 - 32 = 362. A
    // text that fills wrapW makes the box 5 * minW + 4 * m = 484 wide.
    const int wrapW = 5 * minW - 3 * u + 2 * m - iconW;

    QSize size1(0, 0), size2(0, 0);
    // The first text is the caption and isn't measured. Sizes of absent texts stay zero and drop
    // out of the maximum and the sum below.
    if (textCount >= 2) size1 = MeasureText(first, texts[1].text, wrapW);
    if (textCount >= 3) size2 = MeasureText(second, texts[2].text, wrapW);
    const int textW = std::max(size1.width(), size2.width());
    const int contentH = std::max(iconH, size1.height() + size2.height());
    const int ids[MAX_LABELS] = {platform::ui::ID_OK, platform::ui::ID_CANCEL, ID_THIRD_BUTTON};
    int widths[MAX_LABELS] = {};
    for (int i = 0; i < labelCount; ++i) {
        QWidget* button = control(ids[i]);
        const int labelW = QFontMetrics(button->font()).horizontalAdvance(QString::fromStdString(labels[i]));
        widths[i] = std::max(minW, labelW) + pad;
    }
    // The box is as wide as its texts need, and never narrower than its
    // centred buttons with a margin of m either side: a short text with two
    // or three buttons would otherwise leave buttons outside the box.
    int buttonsW = 0;
    if (labelCount == 1) buttonsW = widths[0];
    // Two buttons meet at the centre with 2 pixels either side, so the wider one decides both
    // halves: 110 and 130 need 2 * 132 = 264. With three, the middle one is centred and the wider
    // outer one decides.
    if (labelCount == 2) buttonsW = 2 * (std::max(widths[0], widths[1]) + 2);
    if (labelCount == 3) buttonsW = widths[1] + 2 * (std::max(widths[0], widths[2]) + 4);
    const int W = std::max(2 * m + iconW + 3 * u + textW, buttonsW > 0 ? buttonsW + 2 * m : 0);
    const int H = 3 * m + 2 * btnH + contentH;
    setFixedSize(W, H);
    unit->move(W - m - u, unit->y());

    if (textCount >= 2) {
        auto* label = static_cast<QLabel*>(first);
        label->setGeometry(m + iconW + u, 4 * m, size1.width(), size1.height());
        label->setText(QString::fromStdString(texts[1].text));
        label->show();
        if (textCount >= 3) {
            auto* below = static_cast<QLabel*>(second);
            below->setGeometry(m + iconW + u, 4 * m + size1.height(), size2.width(), size2.height());
            below->setText(QString::fromStdString(texts[2].text));
            below->show();
        }
    }

    // This equals 2 * m + btnH + contentH, while the texts begin at 4 * m.
    const int top = H - m - btnH;
    int lefts[MAX_LABELS] = {};
    const int centre = W / 2;
    if (labelCount == 1) {
        lefts[0] = (W - widths[0]) / 2;
    } else if (labelCount == 2) {
        // With W 484 and two widths of 110 the buttons start at 130 and 244, 4 pixels apart. Three
        // such buttons start at 73, 187 and 301.
        lefts[0] = centre - 2 - widths[0];
        lefts[1] = centre + 2;
    } else if (labelCount == 3) {
        lefts[1] = (W - widths[1]) / 2;
        lefts[0] = lefts[1] - 4 - widths[0];
        lefts[2] = lefts[1] + widths[1] + 4;
    }
    for (int i = 0; i < labelCount; ++i) {
        auto* button = static_cast<QPushButton*>(control(ids[i]));
        button->setGeometry(lefts[i], top, widths[i], btnH);
        button->setText(QString::fromStdString(labels[i]));
        button->show();
    }
}
