// CMainFrame: the filter plug-ins' side of the frame. The frame offers the
// plug-in host its "Plug-&ins" submenu (the items bound to the frame's
// router, so that the picture view's plug-in commands run them) and the
// services a running plug-in calls back into: the pixels it displays drawn
// with the painter it hands over as its platform context, the colour it
// asks for picked in the Colors dialog in its modal form, and the frame as
// the main window of the record's platform data.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <memory>

#include "app/dialogs/colors_dlg.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/command_routing.h"

namespace app::frame {

namespace {

// The submenu in the frame's menu bar.
class FramePlugInMenu : public PLUG_IN_MENU {
public:
    explicit FramePlugInMenu(CMainFrame& frame) : frame_(frame) {}

    bool find(const char* effects_text, const char* plug_ins_text) override {
        menu_ = nullptr;
        QMenuBar* bar = frame_.menuBar();
        if (!bar) return false;
        const QString effects = QString::fromUtf8(effects_text);
        const QString plug_ins = QString::fromUtf8(plug_ins_text);
        for (QAction* top : bar->actions()) {
            if (top->text() != effects || !top->menu()) continue;
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == plug_ins && item->menu()) {
                    menu_ = item->menu();
                    return true;
                }
            }
        }
        return false;
    }
    int count() override { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }
    std::string text(int position) override {
        if (!menu_ || position < 0 || position >= count()) return {};
        return menu_->actions().at(position)->text().toStdString();
    }
    void removeAll() override {
        if (menu_) menu_->clear();
    }
    void insert(int position, std::int32_t command_id, const std::string& text) override {
        if (!menu_) return;
        auto* action = new QAction(QString::fromStdString(text), menu_);
        frame_.router().bindAction(action, command_id);
        const QList<QAction*> items = menu_->actions();
        if (position >= 0 && position < items.size()) {
            menu_->insertAction(items.at(position), action);
        } else {
            menu_->addAction(action);
        }
    }
    void enable(bool on) override {
        if (menu_) menu_->menuAction()->setEnabled(on);
    }

private:
    CMainFrame& frame_;
    QMenu* menu_ = nullptr;
};

// What a running plug-in calls back into.
class FramePlugInServices : public PLUG_IN_HOST_SERVICES {
public:
    explicit FramePlugInServices(CMainFrame& frame) : frame_(frame) {}

    void drawPixels(const std::uint8_t* bgra, std::int32_t width, std::int32_t height, std::int32_t row,
                    std::int32_t column, void* platform_context) override {
        auto* painter = static_cast<QPainter*>(platform_context);
        if (!painter || !painter->isActive() || !bgra || width < 1 || height < 1) return;
        const QImage image(bgra, width, height, width * 4, QImage::Format_RGB32);
        painter->drawImage(QPoint(column, row), image);
    }
    bool pickColor(const float rgb[3], float chosen[3]) override {
        RGB_COLOR start;
        start.setRGB(rgb[0], rgb[1], rgb[2]);
        CColorsDlg dialog;
        dialog.SetColors(&start, nullptr, true);
        if (dialog.DoModal() != 1) return false;
        COLOR* result = dialog.foregroundResult();
        if (!result) return false;
        result->getRGB(&chosen[0], &chosen[1], &chosen[2]);
        return true;
    }
    void* viewMainWindow() override { return static_cast<QWidget*>(&frame_); }

private:
    CMainFrame& frame_;
};

}  // namespace

void CMainFrame::installPlugInHost() {
    plug_in_menu_ = std::make_unique<FramePlugInMenu>(*this);
    plug_in_services_ = std::make_unique<FramePlugInServices>(*this);
    setPlugInMenu(plug_in_menu_.get());
    setPlugInHostServices(plug_in_services_.get());
}

void CMainFrame::removePlugInHost() {
    if (viewPlugInMenu() == plug_in_menu_.get()) setPlugInMenu(nullptr);
    if (viewPlugInHostServices() == plug_in_services_.get()) setPlugInHostServices(nullptr);
}

void CMainFrame::UpdatePlugInMenu() {
    if (!plug_in_menu_) return;
    PLUG_IN_EFFECT_MANAGER* manager = session_ ? viewPlugInEffectManager() : nullptr;
    if (manager) {
        PLUG_IN_MENU* before = setPlugInMenu(plug_in_menu_.get());
        manager->viewPlugInManager()->updatePlugInMenu();
        setPlugInMenu(before);
    } else if (plug_in_menu_->find(TEXT_EFFECTS_MENU, TEXT_PLUG_INS_MENU)) {
        plug_in_menu_->enable(false);
    }
    if (statusFailed()) {
        try {
            endCommandIfEngineFailed();
        } catch (const platform::ui::UserException&) {
        }
    }
}

void CMainFrame::watchPlugInMenu() {
    QMenuBar* bar = menuBar();
    if (!bar) return;
    const QString effects = QString::fromUtf8(TEXT_EFFECTS_MENU);
    for (QAction* top : bar->actions()) {
        if (top->text() != effects || !top->menu()) continue;
        QObject::connect(top->menu(), &QMenu::aboutToShow, this, [this] {
            // The session's folder changed since the list was read: the
            // host's list is stale again.
            PLUG_IN_EFFECT_MANAGER* manager = session_ ? viewPlugInEffectManager() : nullptr;
            if (manager && manager->viewPlugInManager()->isStale()) UpdatePlugInMenu();
            if (statusFailed()) clearError();
        });
    }
}

}  // namespace app::frame
