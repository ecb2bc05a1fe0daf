// CEffectView, the effect page (the second page): effects placed between clips.
// A page of the base's empty form until it is built; it
// answers its page index 1.
#pragma once

#include <string>
#include <vector>

#include "moviemaker/pages/zephyra_view.h"

class CEffectView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 1;

    explicit CEffectView(QWidget* parent = nullptr) : CZephyraView(FORM_EMPTY, parent) {}
    int GetPageIndex() override { return PAGE_INDEX; }
    // Adds a copied music file to the page's music list unless an entry
    // shows its name already.
    void AddMusicFile(const std::string& path) {
        const auto nameOf = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
        for (const std::string& p : music_)
            if (nameOf(p) == nameOf(path)) return;
        music_.push_back(path);
    }
    const std::vector<std::string>& viewMusicList() const noexcept { return music_; }

private:
    std::vector<std::string> music_;
};
