// CLensBar: the lens bar of a child frame (the first of its two lens bars;
// the second has the same form). Its enabling is switched around source-image
// editing, and it reads the picture pending for source editing.
//
// The recording form the shell works against until the lens editor proper
// arrives: an empty bar that keeps its enabling switches and the pending
// picture it was told of.
//
// GUI thread only.
#pragma once

#include <QWidget>
#include <vector>

class PICTURE;

namespace app::lenses {

class CLensBar : public QWidget {
public:
    // The bar of a child frame (bar id 1 or 2).
    explicit CLensBar(int bar, QWidget* parent = nullptr) : QWidget(parent), bar_(bar) {}

    int bar() const { return bar_; }
    // Enables or disables the bar's controls (kept in switches, in order).
    void enableControls(bool enable) {
        switches.push_back(enable);
        setEnabled(enable);
    }
    // The picture pending for source editing (null: none).
    void setPendingPicture(PICTURE* picture) { pending_picture = picture; }

    std::vector<bool> switches;
    PICTURE* pending_picture = nullptr;

private:
    int bar_;
};

}  // namespace app::lenses
