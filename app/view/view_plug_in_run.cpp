// The plain host's plug-in run: a plug-in effect operation made for the
// command and destroyed with the run.
#include <memory>

#include "app/view/view_effect_commands.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/foundation/core/status_stack.h"

namespace app::view {

namespace {

class PlugInEffectOpRun : public PlugInEffectRun {
public:
    void setName(const char* name) override { op_.setName(name); }
    void beginPlugIn() override { op_.beginPlugIn(); }
    void acquireParams(bool* cancelled) override {
        std::int16_t result = 0;
        op_.acquireParams(&result);
        *cancelled = result != 0;
        // A cancelled dialog leaves the silent code, which shows nothing:
        // taken off so that the run is still ended.
        if (*cancelled && statusCode() == STATUS_SILENT) clearError();
    }
    BRED_OP* viewOp() override { return &op_; }
    void endPlugIn() override { op_.endPlugIn(); }

private:
    PLUG_IN_EFFECT_OP op_;
};

}  // namespace

std::unique_ptr<PlugInEffectRun> EffectCommandHost::MakePlugInRun() { return std::make_unique<PlugInEffectOpRun>(); }

}  // namespace app::view
