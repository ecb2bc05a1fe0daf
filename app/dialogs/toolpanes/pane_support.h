// What the brush and fill panes share: percents of fractions, the brush
// thumbnail on a button, the edit-mode tab bar and the column moves.
//
//  1. percentOf rounds a fraction to a percent (x 100 + 0.5, truncated);
//     truncatedPercentOf only truncates (the Neon pane's way).
//  2. showBrushThumbnail draws an alpha store (the reported one, else the
//     brush's own, released again when the brush held none before) on
//     white, shrunk to the button's client area when larger; with
//     keepComputed a brush whose alphas say computed keeps its store.
//     showChosenBrushThumbnail does it on a pane's brush button (1060):
//     the Brush Change dialog's chosen preview, else the brush's own, a
//     computed store kept.
//  3. makePaneTabs puts a tab bar with id 239 in the place of the
//     template's tab control: tabs "Page1".."PageN" (string 5497 followed
//     by the number); its selection changes call the handler.
//  4. shiftGroup moves every control of ids one or more columns out or in
//     (CToolOptionsDlg::ShiftControl: a control already in place stays).
//
// GUI thread only.
#pragma once

#include <functional>
#include <initializer_list>

class BRUSH;
class PICTURE;
class PIX_STORE;
class QAbstractButton;
class QTabBar;

namespace app::dialogs::toolpanes {

class CToolOptionsDlg;

inline constexpr int STR_PAGE = 5497;

// The session's current picture (null without a session or a picture).
PICTURE* currentPicture();

int percentOf(float fraction);
int truncatedPercentOf(float fraction);

void showBrushThumbnail(QAbstractButton* button, BRUSH* brush, PIX_STORE* reported, int width, int height,
                        bool keepComputed = false);
void showChosenBrushThumbnail(CToolOptionsDlg* pane, BRUSH* brush);

QTabBar* makePaneTabs(CToolOptionsDlg* pane, int count, std::function<void(int)> changed);

void shiftGroup(CToolOptionsDlg* pane, std::initializer_list<int> ids, short columns, bool out);

// The edit-mode opening of the tabbed panes: the collapse button out of
// sight, the width cut to (w + add) / divisor + extra, the group boxes out
// of sight (five times their left edge, 1 by 1) and the tab bar on the
// first group box's place.
void narrowToFirstColumn(CToolOptionsDlg* pane, int add, int divisor, int extra);
void hideGroupBoxesUnderTabs(CToolOptionsDlg* pane, QTabBar* tabs, std::initializer_list<int> boxes);

}  // namespace app::dialogs::toolpanes
