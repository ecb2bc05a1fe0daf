// CGalleryView, the gallery (the first page): its clips and the player.
// A page of the base's empty form until it is built; it
// answers its page index 0.
#pragma once

#include "moviemaker/pages/zephyra_view.h"

class CGalleryView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 0;

    explicit CGalleryView(QWidget* parent = nullptr) : CZephyraView(FORM_EMPTY, parent) {}
    int GetPageIndex() override { return PAGE_INDEX; }
};
