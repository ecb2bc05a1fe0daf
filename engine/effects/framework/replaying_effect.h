// REPLAYING_EFFECT: the recorded generator state the random effects share
// (Photo Grain, Diffuse, Pointillize, Crystallize).
//
// Such an effect draws from its generator (EFFECT::nextRandom, or one of its
// own seeded from that state) and keeps a 32-bit word of its body at
// SELF::STATE_OFFSET:
//  1. A new (detached) effect records 0 and does not replay: each pass
//     records the state it starts from, and the session's operation carries
//     the generator on from pass to pass.
//  2. A loaded effect, and the duplicate of any effect (the copy a recorded
//     operation owns), replays: every pass starts from the recorded state,
//     so a recorded random effect gives the same pixels every time it
//     replays, before and after its picture is saved and opened again.
//
// SELF names the effect class (its STATE_OFFSET and DUPLICATE_LOCATION);
// BASE is the class it derives from (EFFECT or one of its families).
#pragma once

#include <cstdint>

#include "engine/model/effects/effect.h"

template <class SELF, class BASE>
class REPLAYING_EFFECT : public BASE {
public:
    using BASE::BASE;

    // The state the last pass started from.
    std::uint32_t viewRecordedState() const noexcept {
        return static_cast<std::uint32_t>(this->viewBodyInt32(SELF::STATE_OFFSET));
    }
    void setRecordedState(std::uint32_t state) noexcept {
        this->setBodyInt32(SELF::STATE_OFFSET, static_cast<std::int32_t>(state));
    }
    // TRUE: every pass starts from the recorded state; FALSE: the pass
    // records the state it starts from and the generator carries on.
    Boolean isReplaying() const noexcept { return replaying_; }
    void setReplaying(Boolean on) noexcept { replaying_ = on; }

    // A new SELF with this one's parameters and recorded state
    // (copyParametersTo), replaying. Out of memory is reported at
    // SELF::DUPLICATE_LOCATION; on a failure *copy is left as it was.
    void duplicate(EFFECT** copy) override {
        ENGINE_ROUTINE;
        EFFECT* made = nullptr;
        duplicateEffectAs<SELF>(this, &made, SELF::DUPLICATE_LOCATION);
        if (statusFailed() || !made) return;
        static_cast<SELF*>(made)->setReplaying(TRUE);
        if (copy) {
            *copy = made;
        } else {
            delete made;
        }
    }

protected:
    // For the constructor, once its body is there: a loaded effect replays
    // (true); a new one records 0 (false: the caller sets its new
    // parameters).
    bool startsReplaying() noexcept {
        if (this->isAttached()) {
            replaying_ = TRUE;
            return true;
        }
        setRecordedState(0);
        return false;
    }
    // The state a pass starts from: the recorded one when the effect
    // replays; otherwise the generator's, which is recorded.
    std::uint32_t passStartState() noexcept {
        if (replaying_) return viewRecordedState();
        const std::uint32_t state = this->viewRandomState();
        setRecordedState(state);
        return state;
    }
    // The generator set to the pass's start state (passStartState).
    void startPassGenerator() noexcept { this->setRandomState(passStartState()); }

private:
    Boolean replaying_ = FALSE;
};
