// Colour swatches: CColorSwatch, the small colour field that dialogs put
// beside a colour setting, and CColorPairSwatch, a window showing the
// session's foreground square over its background square with a swap arrow.
//
// CColorSwatch:
// 1. It shows one colour (ColorRef) with a sunken edge. Disabled it shows
//    0xC0C0C0 and keeps the colour it showed (a second disable keeps the
//    first saved colour); enabled again it shows the saved colour.
// 2. It stands for the session's foreground colour (background FALSE) or
//    background colour (TRUE). PickColor runs the modal Colors dialog on its
//    own colour; while it runs a visible Colors palette is hidden, and shown
//    again afterwards.
// 3. Normal mode (no colour table): the other colour is the one given or the
//    session's colour of the other kind; the own colour the one given or the
//    session's colour of the swatch's kind. On OK the own and other colours
//    take the dialog's results; a linked swatch then makes them the session's
//    colours through the Colors palette (or directly without one), and the
//    Tools palette shows them. An unlinked swatch changes nothing outside.
//    An engine failure while the session's colours are read is shown by the
//    error display rule and ends the pick (user exception); the swatch stays
//    as it was.
// 4. Palette mode (a colour table is set): with an initial colour the own
//    colour becomes it; without one the table entry at the index (4 bytes at
//    4 + 4 x index: unused, red, green, blue) is shown; an index outside the
//    table's entries shows the own colour instead. On OK the own colour
//    takes the result of the swatch's kind; the session is not changed.
// 5. After OK the swatch shows its own colour; it repaints in every case.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "app/controls/color_controls.h"

class COLOR;
class RGB_COLOR;

class CColorSwatch : public QWidget {
public:
    static constexpr ColorRef DISABLED_COLOR = 0xC0C0C0;

    CColorSwatch();
    ~CColorSwatch() override;

    // Takes the place and id of the parent's control id (which is hidden),
    // stores the flags and shows the Colors palette's colour of its kind.
    // False when the parent has no such control.
    bool Attach(QWidget* parent, int id, bool background, bool linked);
    // Shows the colour (black for null); the own colour is kept.
    void SetColor(const COLOR* color);
    // Protocol 1.
    void EnableSwatch(bool enable);
    // Protocols 2 to 5; answers the own colour.
    COLOR* PickColor(const COLOR* initial, const COLOR* other);

    ColorRef shownColor() const { return shown_; }
    ColorRef savedColor() const { return saved_; }
    COLOR* ownColor() const;
    COLOR* otherColor() const;
    // The colour table (entries 4 bytes each after a 4-byte head; count
    // entries), the entry shown and the view the dialog opens in.
    void setColorTable(const std::uint8_t* table, int count, int index, bool tableView) {
        table_ = table;
        table_count_ = count;
        table_index_ = index;
        table_view_ = tableView;
    }
    // The two flags of Attach, for a swatch without a control to take.
    void setKind(bool background, bool linked) {
        background_ = background;
        linked_ = linked ? 1 : 0;
    }
    bool isBackground() const { return background_; }
    bool isLinked() const { return linked_ != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLOR* pickInPalette(const COLOR* initial);
    COLOR* pickNormal(const COLOR* initial, const COLOR* other);

    ColorRef shown_ = 0;
    ColorRef saved_ = 0;
    bool background_ = false;
    std::unique_ptr<RGB_COLOR> own_;
    std::unique_ptr<RGB_COLOR> other_;
    const std::uint8_t* table_ = nullptr;
    int table_count_ = 0;
    int table_index_ = 0;
    bool table_view_ = false;
    std::uint8_t linked_ = 1;
};

// The foreground square (inset 8 left, 6 top, 17 right, 14 bottom) over the
// background square (18, 11, 7, 6) with a swap arrow in (8..16, 28..35). A
// release on a square picks that colour (the session's colours follow on
// OK); a release on the arrow swaps the session's colours and updates both
// palettes.
class CColorPairSwatch : public QWidget {
public:
    explicit CColorPairSwatch(QWidget* parent = nullptr);
    QRect foregroundSquare() const;
    QRect backgroundSquare() const;
    static QRect arrowArea() { return QRect(8, 28, 9, 8); }
    // Swaps the session's foreground and background colours and tells the
    // palettes and the holder.
    void swapColors();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Makes fore and back the session's colours (through the Colors palette when
// there is one), shows them in the Tools palette and tells the holder.
void publishSessionColors(COLOR* fore, COLOR* back);
