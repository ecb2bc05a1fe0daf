// CPaneHolderLink: the main frame's option-pane holder (palette_windows.h)
// over the process-wide COptionPaneHolder: its "shown" flag and its pane
// window are the holder's own, so the frame's Options command, the tool
// selection message and the holder's users see one state.
//
// GUI thread only.
#pragma once

#include "app/frame/palette_windows.h"

class COptionPaneHolder;

namespace app::application {

class CPaneHolderLink : public app::frame::OptionPaneHolder {
public:
    explicit CPaneHolderLink(COptionPaneHolder* holder) : holder_(holder) {}

    bool isPaneShown() const override;
    void setPaneShown(bool shown) override;
    QWidget* paneWindow() const override;
    // The pane saves its state when it is a palette that keeps one (a tool
    // option pane its placement); then its window is deleted and the
    // holder keeps none.
    void destroyPane() override;
    void pictureChanged() override;

    COptionPaneHolder* holder() const { return holder_; }

private:
    COptionPaneHolder* holder_;
};

}  // namespace app::application
