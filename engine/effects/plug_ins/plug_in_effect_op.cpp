// PLUG_IN_EFFECT_OP: a recorded filter application (the protocol is in the
// header).
#include "engine/effects/plug_ins/plug_in_effect_op.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"

namespace {

// Keeps a filter's name and parameter block in two persistent byte arrays and plays the filter
// back through the session's manager. The arrays and the block's size belong to the stored object,
// while manager_ and live_params_ exist in memory alone, so a loaded op starts without a manager
// and with nothing live. beginPlugIn has to come first because it sets manager_; restoreParams
// then pushes the stored block to the manager, and updateParams pulls the manager's block back
// into the op. live_params_ links acquireParams to the next replayOn, telling it that the caller's
// run is still open.
constexpr const char* LOC_SET_NAME = "PLUG_IN_EFFECT_OP::setName( char* the_name )";
constexpr const char* LOC_UPDATE_PARAMS = "PLUG_IN_EFFECT_OP::updateParams()";
constexpr const char* LOC_COPY = "PLUG_IN_EFFECT_OP::_copyTo(PLUG_IN_EFFECT_OP*)";
constexpr const char* LOC_DUPLICATE = "PLUG_IN_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_BEGIN = "PLUG_IN_EFFECT_OP::beginPlugIn( )";

}  // namespace

PLUG_IN_EFFECT_MANAGER* viewPlugInEffectManager() {
    auto* manager =
        static_cast<PLUG_IN_EFFECT_MANAGER*>(viewSessionPart(theSession, SessionPart::PLUG_IN_EFFECT_MANAGER));
    // Applied on every request, not just when the manager is made, so a changed folder reaches a
    // manager that already exists.
    followSessionPlugInDir(manager);
    return manager;
}

PLUG_IN_EFFECT_OP::PLUG_IN_EFFECT_OP(const ImplConstr& ic) : EFFECT_OP(TRUE, TRUE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    // Only a detached op has its links emptied. An attached one belongs to a file, and clearing
    // its links here would lose the recorded name and parameters.
    if (!isAttached()) {
        setEffectLink(nullptr);
        setLinkAt(NAME_LINK, nullptr);
        setLinkAt(PARAMS_LINK, nullptr);
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PLUG_IN_EFFECT_OP::~PLUG_IN_EFFECT_OP() {
    manager_ = nullptr;
    if (isUnloaded() || !viewBody()) return;
    delete nameArray();
    delete paramArray();
    // Base destructors run after this body, so the links are emptied and the size zeroed to leave
    // them no pointer to a deleted array.
    setLinkAt(NAME_LINK, nullptr);
    setLinkAt(PARAMS_LINK, nullptr);
    setBodyInt32(PARAM_SIZE_OFFSET, 0);
}

PERSD_ARRAY* PLUG_IN_EFFECT_OP::nameArray() const noexcept {
    // The cast gives null for an empty link and for an object of another class alike, so callers
    // need a single test.
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(NAME_LINK).object);
}

PERSD_ARRAY* PLUG_IN_EFFECT_OP::paramArray() const noexcept {
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(PARAMS_LINK).object);
}

const std::uint8_t* PLUG_IN_EFFECT_OP::viewParams() const noexcept {
    const PERSD_ARRAY* array = paramArray();
    return array ? array->viewElements() : nullptr;
}

EFFECT* PLUG_IN_EFFECT_OP::viewEffect() const noexcept { return manager_; }

std::string PLUG_IN_EFFECT_OP::viewPlugInName() const {
    const PERSD_ARRAY* array = nameArray();
    if (!array || !array->viewElements()) return {};
    const auto* text = reinterpret_cast<const char*>(array->viewElements());
    // A negative count would become a huge size_t, hence the floor of 0. The count also bounds
    // strnlen, so an array without a closing zero is not read past its end: the bytes of "Blur", a
    // zero and one more byte give "Blur".
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(array->viewElementCount(), 0));
    return std::string(text, strnlen(text, count));
}

// Builds and fills the new array before it touches the old one, so every failure returns with the
// link and its array as they were. A size of 0 skips the building and simply empties the link.
bool PLUG_IN_EFFECT_OP::replaceArray(int link, const void* bytes, std::int32_t size, const char* location) {
    ENGINE_ROUTINE;
    PERSD_ARRAY* made = nullptr;
    if (size > 0) {
        made = new (std::nothrow)
            PERSD_ARRAY(1, size, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE,
                                                      PERSD_ARRAY::LINK_SIZE));
        // A constructor cannot return a failure, so the status and the element pointer are both
        // checked. The array's own error is cleared so that the caller sees one out-of-memory
        // failure at its own location.
        if (made && (statusFailed() || !made->viewElements())) {
            delete made;
            made = nullptr;
            clearError();
        }
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return false;
        }
        std::memcpy(made->viewElements(), bytes, static_cast<std::size_t>(size));
        if (isAttached()) {
            // An op in a file links only to objects of that file: the file
            // owns the new array from now on and unloads it with the op.
            viewFile()->addObject(made);
            if (statusFailed()) {
                delete made;
                return false;
            }
        }
    }
    // The bytes were copied before this delete, so they may even come from the array being
    // replaced.
    delete dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(link).object);
    setLinkAt(link, made);
    return true;
}

void PLUG_IN_EFFECT_OP::setName(const char* the_name) {
    const char* name = the_name ? the_name : "";
    // A null name is stored like an empty one, as a single zero byte. The added 1 keeps the
    // closing zero: "Blur" takes 5 bytes.
    replaceArray(NAME_LINK, name, static_cast<std::int32_t>(std::strlen(name) + 1), LOC_SET_NAME);
}

void PLUG_IN_EFFECT_OP::beginPlugIn() {
    ENGINE_ROUTINE;
    manager_ = viewPlugInEffectManager();
    if (statusFailed()) return;
    if (!manager_) {
        reportError(PLUG_IN_NOT_FOUND, MSG_PLUG_IN_NOT_FOUND, LOC_BEGIN);
        return;
    }
    // The temporary string lives until this call returns, so the pointer is good for the length of
    // the call.
    manager_->beginPlugIn(viewPlugInName().c_str());
}

void PLUG_IN_EFFECT_OP::endPlugIn() {
    if (manager_) manager_->endPlugIn();
}

void PLUG_IN_EFFECT_OP::restoreParams() {
    // Without a recorded block the manager's own parameters are left as they are.
    if (!manager_ || !paramArray()) return;
    manager_->setParamBlock(reinterpret_cast<const char*>(viewParams()), viewParamSize());
}

// Needs a pending failure: its message and location are copied out before clearError and raised
// again under the silent code. Without a session the code still changes, but nothing is shown.
void PLUG_IN_EFFECT_OP::showNotFound() {
    // The failure stays where it was raised, silent from now on.
    const std::string message = statusMessage();
    const std::string location = statusLocation();
    clearError();
    reportError(STATUS_SILENT, message.c_str(), location.c_str());
    if (theSession) {
        const std::string text = fillMessageText(TEXT_PLUG_IN_NOT_FOUND, {viewPlugInName()});
        theSession->showMessage(text.c_str());
    }
}

void PLUG_IN_EFFECT_OP::acquireParams(std::int16_t* result) {
    ENGINE_ROUTINE;
    std::int16_t answer = 0;
    if (!manager_) {
        reportError(PLUG_IN_NOT_FOUND, MSG_PLUG_IN_NOT_FOUND, LOC_BEGIN);
        if (result) *result = PLUG_IN_RESULT_MISSING;
        return;
    }
    restoreParams();
    if (!statusFailed()) manager_->acquireParam(&answer);
    // Written on failure too, so the caller can tell a missing filter from other answers.
    if (result) *result = answer;
    if (!statusFailed()) {
        // Any other answer leaves the recorded block and live_params_ unchanged, so a cancelled
        // dialog does not alter the op.
        if (answer == 0) {
            updateParams();
            if (!statusFailed()) live_params_ = TRUE;
        }
        return;
    }
    // Both the answer and the status code must say the filter is missing; other failures keep
    // their own code and are left to the caller.
    if (answer == PLUG_IN_RESULT_MISSING && statusCode() == PLUG_IN_LOOKUP_FAILED) showNotFound();
}

void PLUG_IN_EFFECT_OP::updateParams() {
    ENGINE_ROUTINE;
    if (!manager_) return;
    const std::int32_t size = manager_->viewParamSize();
    if (statusFailed()) return;
    if (size > 0) {
        std::vector<char> block(static_cast<std::size_t>(size));
        manager_->copyParamBlock(block.data());
        if (statusFailed()) return;
        if (!replaceArray(PARAMS_LINK, block.data(), size, LOC_UPDATE_PARAMS)) return;
    } else {
        // Nothing is allocated for size 0, so this call cannot fail and its result needs no check.
        replaceArray(PARAMS_LINK, nullptr, 0, LOC_UPDATE_PARAMS);
    }
    // Written last, after the array is in place, so a failed update keeps the old size beside the
    // old array.
    setBodyInt32(PARAM_SIZE_OFFSET, size);
}

void PLUG_IN_EFFECT_OP::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    // The caller's run is already open with the confirmed parameters, so the name is set without
    // beginPlugIn or restoreParams. The flag serves one replay: after a confirmed dialog the first
    // replay comes here, and a second one opens its own run below.
    if (live_params_ && manager_) {
        manager_->setName(viewPlugInName().c_str());
        if (statusFailed()) return;
        GRAPHIST_GI_OP::replayOn(picture);
        live_params_ = FALSE;
        return;
    }
    live_params_ = FALSE;
    beginPlugIn();
    if (statusFailed()) return;
    restoreParams();
    if (statusFailed()) return;
    GRAPHIST_GI_OP::replayOn(picture);
    if (statusFailed()) return;
    endPlugIn();
}

void PLUG_IN_EFFECT_OP::beginStrokeEffect() {
    ENGINE_ROUTINE;
    beginPlugIn();
    if (statusFailed()) return;
    restoreParams();
    if (statusFailed()) return;
    EFFECT_OP::beginStrokeEffect();
}

void PLUG_IN_EFFECT_OP::endStrokeEffect() {
    // The reverse of the beginning: the base class finishes while the filter's run is still open.
    EFFECT_OP::endStrokeEffect();
    endPlugIn();
}

void PLUG_IN_EFFECT_OP::_perform() {
    ENGINE_ROUTINE;
    _performOverSelection();
    if (statusFailed() && statusCode() == PLUG_IN_NOT_FOUND) showNotFound();
}

Boolean PLUG_IN_EFFECT_OP::isPlugInAvailable() {
    ENGINE_ROUTINE;
    if (!manager_) {
        beginPlugIn();
        // A missing manager answers FALSE with the failure left standing, unlike the failed
        // look-up below, which is cleared.
        if (statusFailed()) return FALSE;
        restoreParams();
        if (statusFailed()) return FALSE;
    }
    const Boolean found = manager_->findPlugIn();
    // A plug-in whose file went since the scan is as missing as one never
    // listed: the replay asks whether to skip it.
    if (statusFailed() && statusCode() == PLUG_IN_LOOKUP_FAILED) clearError();
    return found;
}

void PLUG_IN_EFFECT_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    GRAPHIST_GI_OP::viewRenderedBBox(box, border, margin, extra);
    // Replaces the margin the base call gave with the fixed 64; border and extra stay as the base
    // set them.
    if (margin) *margin = MARGIN;
}

void PLUG_IN_EFFECT_OP::_copyTo(PLUG_IN_EFFECT_OP* target) {
    ENGINE_ROUTINE;
    if (!target || target == this) return;
    const std::string name = viewPlugInName();
    if (!target->replaceArray(NAME_LINK, name.c_str(), static_cast<std::int32_t>(name.size() + 1), LOC_COPY)) return;
    // The size counts only when there are bytes behind it, so the copy never records a length
    // without a block.
    const std::int32_t size = viewParams() ? viewParamSize() : 0;
    if (!target->replaceArray(PARAMS_LINK, viewParams(), size, LOC_COPY)) return;
    target->setBodyInt32(PARAM_SIZE_OFFSET, size);
    EFFECT_OP::_copyTo(target);
}

void PLUG_IN_EFFECT_OP::copyTo(BRED_OP* other) {
    if (other && other->viewKind() == KIND) {
        if (auto* target = dynamic_cast<PLUG_IN_EFFECT_OP*>(other)) _copyTo(target);
    }
}

Boolean PLUG_IN_EFFECT_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    return GRAPHIST_GI_OP::interpolateObjects(from, to, t);
}

void PLUG_IN_EFFECT_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // _copyTo does not carry over manager_ or live_params_, so a newly made copy replays in a run
    // of its own from the recorded block.
    duplicateOp<PLUG_IN_EFFECT_OP>(mgr, out, is_new, LOC_DUPLICATE,
                                   [] { return new (std::nothrow) PLUG_IN_EFFECT_OP; },
                                   [this](PLUG_IN_EFFECT_OP* copy, Boolean) { _copyTo(copy); });
}

void registerPlugInEffectOpClass() {
    PERS_CLASS_FACTORY::registerClass(PLUG_IN_EFFECT_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) PLUG_IN_EFFECT_OP(ic);
                                      });
}
