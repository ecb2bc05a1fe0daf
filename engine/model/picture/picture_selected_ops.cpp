// The picture's list of selected operations (see picture.h).
#include <algorithm>

#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"

void PICTURE::selectOp(BRED_OP* op) {
    if (!op) return;
    if (std::find(selected_ops_.begin(), selected_ops_.end(), op) == selected_ops_.end()) selected_ops_.push_back(op);
    op->selected = 1;
}

void PICTURE::deselectOp(BRED_OP* op) {
    const auto at = std::find(selected_ops_.begin(), selected_ops_.end(), op);
    if (at == selected_ops_.end()) return;
    selected_ops_.erase(at);
    op->selected = 0;
}

void PICTURE::deselectAllOperations(Boolean) {
    for (BRED_OP* op : selected_ops_) op->selected = 0;
    selected_ops_.clear();
}
