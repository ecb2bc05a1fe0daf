// CEffectMarkStrip: the effect page's strip of project clips, one row of
// CThumbGrid cells scrolling by columns, on which the user picks where an
// effect stands.
//
//  1. Places: slot 0 before clip i, slot 1 on it, slot 2 after it. The
//     canonical form names a transition by its earlier clip: (i, 0) with
//     i > 0 is (i - 1, 2). Category: slot 0 of clip 0 opening (0), slot 1
//     scene (1), slot 2 of the last clip ending (3), else transition (2).
//  2. Marks: 2n + 1 entries for n clips (2i before clip i, 2i + 1 on it, 2n
//     after the last), nonzero where an effect stands; empty without clips.
//     Adding clears the old ending entry and appends two zeros; replacing
//     clip i clears 2i, 2i + 1 and 2i + 2; removing clip i shifts the
//     entries from 2i + 2 down by two and clears 2i, and removing from a
//     strip of a single clip empties them.
//  3. Cell geometry (x from the cell's left edge after the frame-box x,
//     y from the top margin): slot zones from x -26, 28, 82 (a click picks
//     slot 0 below 28, slot 1 below 82, else slot 2); marks (11 x 10) at
//     x -6, 48, 102, y 120; bars (52 x 11) at y 0; highlights (50 x 118)
//     at the frame-box y. A click in the first 28 pixels of the cell after
//     the last clip is (last clip, slot 2), counted in the last cell.
//  4. A click on a place other than the selection sends WM_USER+206 (the
//     old selection, canonical) when there is one, moves the selection
//     (kept raw) and sends WM_USER+200 then WM_USER+207 (the raw place);
//     then a click on the mark picture sends WM_USER+205 (the selection,
//     canonical). wParam the strip's id, lParam clip << 16 | slot.
// Pictures: marks 4041 (an effect) and 4040 (empty); bars 4052 (selected),
// 4051 (normal); highlights 4046, 4043, 4044, 4045 (opening, scene,
// transition, ending; pure blue clear). GUI thread only.
#pragma once

#include <QPixmap>

#include <array>
#include <vector>

#include "moviemaker/controls/thumb_grid.h"

inline constexpr int STRIP_RELEASED = WM_USER + 200;
inline constexpr int STRIP_REMOVE = WM_USER + 205;
inline constexpr int STRIP_LEAVING = WM_USER + 206;
inline constexpr int STRIP_CHOSEN = WM_USER + 207;

// Draws bitmaps 4040, 4041, 4043 to 4046, 4051 and 4052 into the current
// module.
void RegisterMarkStripBitmaps();

class CEffectMarkStrip : public CThumbGrid {
public:
    static constexpr int MARK_Y = 120;
    static constexpr int MARK_WIDTH = 11;
    static constexpr int MARK_HEIGHT = 10;
    static constexpr int BAR_WIDTH = 52;
    static constexpr int BAR_HEIGHT = 11;
    static constexpr int HIGHLIGHT_WIDTH = 50;
    static constexpr int HIGHLIGHT_HEIGHT = 118;
    static constexpr int HIGHLIGHT_AREA = 54;
    static constexpr std::array<int, 3> MARK_X{-6, 48, 102};
    static constexpr std::array<int, 3> ZONE_X{-26, 28, 82};

    explicit CEffectMarkStrip(QWidget* parent = nullptr);

    // The grid's attach (one row), then the pictures.
    bool Create(int id, QWidget* parent, int orientation = 2);

    int InsertItem(int index, QImage* bitmap, const std::string& caption, int kind,
                   const std::string& path) override;
    int ReplaceItem(int index, QImage* bitmap, const std::string& caption, int kind,
                    const std::string& path) override;
    int RemoveItem(int index) override;
    void RemoveAll() override;

    // Entry 2n when clip is the count, else 2 x clip + slot; 0 when the
    // entry does not exist.
    int SetMark(int clip, int slot, int value);
    const std::vector<int>& Marks() const { return marks_; }
    // 0 when nothing is selected; else 1 and the canonical place.
    int GetSelection(int* clip, int* slot) const;
    // The raw selection (-1, -1 without one).
    int SelectedClip() const { return selected_clip_; }
    int SelectedSlot() const { return selected_slot_; }

    // The place a click at point falls on; false when it misses.
    bool HitPlace(const QPoint& point, int* clip, int* slot, bool* on_mark) const;
    static void Canonical(int clip, int slot, int* out_clip, int* out_slot);
    static int Category(int clip, int slot, int clips);
    // The highlight picture of a place.
    static int HighlightPicture(int clip, int slot, int clips);
    static std::intptr_t PlaceParam(int clip, int slot) {
        return static_cast<std::intptr_t>((static_cast<unsigned>(clip) & 0xFFFF) << 16 |
                                          (static_cast<unsigned>(slot) & 0xFFFF));
    }

protected:
    void PaintOver(QPainter& painter, const QRect& clip) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int CellLeft(int cell) const;
    void RepaintHighlight(int clip, int slot);

    std::vector<int> marks_;
    int selected_clip_ = -1;
    int selected_slot_ = -1;
    std::array<QPixmap, 2> mark_pictures_;  // empty, holding
    std::array<QPixmap, 2> bars_;           // selected, normal
    std::array<QPixmap, 4> highlights_;
};
