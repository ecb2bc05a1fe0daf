// CDisableItemCombo: a drop-down list whose items may be shown but never
// chosen. It takes over a combo box of a dialog template (same widget, same
// id, so the dialog's message map keeps working) and draws its items itself.
//
// Protocol:
//  1. An item whose text begins with the marker U+00A5 (the byte 0xA5 of
//     the dialogs' Latin-1 strings) is drawn without the marker, in grey
//     (128, 128, 128) on the window colour, and is never highlighted; it
//     cannot be picked with the mouse or the keys (its list entry is not
//     enabled), though the dialog may select it itself. The marker stays in
//     the stored text. The last such item drawn is remembered.
//  2. Every other item: window text on the window colour, or, selected,
//     highlighted text on the highlight colour.
//  3. An item's text is drawn at its rectangle's left edge, (item height -
//     8) / 2 pixels below its top (0 when negative), clipped to the rectangle.
//  4. EnableWindow keeps the enabled flag (1 at construction) and enables or
//     disables the combo; with the flag 0 the closed combo draws its text
//     again in grey (127, 127, 127) on the button-face colour.
//  5. The marked choice: the index a dialog marks as the current greyed
//     choice (the Replace What lists' "Custom"); kept, not drawn otherwise.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QPainter;
class QRect;
class QStyledItemDelegate;
class QWidget;

class CDisableItemCombo : public QObject {
public:
    // The marker that greys an item.
    static constexpr char16_t MARKER = 0x00A5;
    static inline const QColor ITEM_GREY{128, 128, 128};
    static inline const QColor DISABLED_GREY{127, 127, 127};

    CDisableItemCombo();
    ~CDisableItemCombo() override;
    CDisableItemCombo(const CDisableItemCombo&) = delete;
    CDisableItemCombo& operator=(const CDisableItemCombo&) = delete;

    // Takes over parent's combo box id (false when there is none). The items
    // it holds, and those added later, are drawn as the protocol says.
    bool SubclassDlgItem(int id, QWidget* parent);
    // The combo taken over (null before SubclassDlgItem).
    QComboBox* combo() const { return combo_.data(); }

    // Protocol 4.
    void EnableWindow(bool enable);
    bool isEnabledFlag() const { return enabled_ != 0; }
    // Protocol 5.
    void SetMarkedChoice(int index) { marked_choice_ = index; }
    int markedChoice() const { return marked_choice_; }
    // Protocol 1: the index of the last greyed item drawn (-1: none yet).
    int lastDisabledItem() const { return last_disabled_; }

    // True when text begins with the marker; the text without it.
    static bool isMarked(const QString& text);
    static QString shownText(const QString& text);
    // Draws item index into rect as the list does (protocols 1 to 3).
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool has_focus);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The marked items' list entries made unchoosable.
    void markItems();
    void paintClosed();

    QPointer<QComboBox> combo_;
    QStyledItemDelegate* delegate_ = nullptr;
    int last_disabled_ = -1;
    int enabled_ = 1;
    int marked_choice_ = -1;
};
