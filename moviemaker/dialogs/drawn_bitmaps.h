// The bitmaps of the movie maker's bubble, start dialog and about box,
// drawn by the library under their numbers in its resource module, and the
// texts those dialogs load. RegisterZephyraDialogResources runs once when
// the library is loaded (with the library's module current).
//
// Sizes the dialogs rely on: the bubble 4196 and its shape 4202 250 x 96
// (the shape's outside one colour, its bottom-left pixel outside); the
// start dialog's background 4070 500 x 430; the about box's background
// 4216 500 x 526 (its window 4 pixels larger each way: 504 x 530) and the
// credits' background 4241 500 x 245.
#pragma once

void RegisterZephyraDialogResources();
