// CGalleryView, the gallery (the first page): its clips and the player.
// A page of the base's empty form until it is built; it answers its page
// index 0 and lists the project's clips plainly, one path a line, in movie
// order, from its initial update on and after every change of the project.
#pragma once

#include <QStringList>

#include "moviemaker/pages/zephyra_view.h"

class QListWidget;

class CGalleryView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 0;

    explicit CGalleryView(QWidget* parent = nullptr);
    int GetPageIndex() override { return PAGE_INDEX; }
    void OnInitialUpdate() override;
    void onUpdate(platform::ui::View* sender, std::intptr_t hint) override;
    // The lines shown.
    QStringList ListedClips() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void listClips();
    QListWidget* clips_ = nullptr;
};
