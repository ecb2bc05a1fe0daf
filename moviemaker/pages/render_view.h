// CRenderView, the render page (the third page): the movie made and sent.
// A page of the base's empty form until it is built; it
// answers its page index 2.
#pragma once

#include "moviemaker/pages/zephyra_view.h"

class CRenderView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 2;

    explicit CRenderView(QWidget* parent = nullptr) : CZephyraView(FORM_EMPTY, parent) {}
    int GetPageIndex() override { return PAGE_INDEX; }
};
