// CEffectView, the effect page (the second page): effects placed between clips.
// A page of the base's empty form until it is built; it
// answers its page index 1.
#pragma once

#include "moviemaker/pages/zephyra_view.h"

class CEffectView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 1;

    explicit CEffectView(QWidget* parent = nullptr) : CZephyraView(FORM_EMPTY, parent) {}
    int GetPageIndex() override { return PAGE_INDEX; }
};
