// PICTURE: which of its pixel stores a caller gets.
#include "engine/model/picture/picture.h"

// Callers get a store that depends on the picture's state: the work store is the fast store if
// there is one, else the snapshot, else the current one, and a replay puts its own store first.
void PICTURE::_viewWorkPixStore(PIX_STORE** out) const noexcept {
    *out = fast_curr_store_ ? fast_curr_store_ : snapshot_store_ ? snapshot_store_ : curr_store_;
}

void PICTURE::viewWorkPixStore(PIX_STORE** out) const noexcept {
    if (replaying_) *out = replay_store_;
    else _viewWorkPixStore(out);
}

void PICTURE::viewDisplayPixStore(PIX_STORE** out) const noexcept {
    if (store_choice_ == 1) _viewWorkPixStore(out);
    else *out = activePixStore();
}

void PICTURE::viewSupplyPixStore(PIX_STORE** out) {
    if (isAtLatestCkpt() || fast_mode_factor_ != 0) viewWorkPixStore(out);
    else *out = snapshot_store_;
}
