// UNDO_OP: the Edit Undo command. Performed on an edit controller, it steps
// the controller's picture back by one level of its file's page caches: the
// root's two selections are stored and the modified objects written first,
// so that the level left holds the selections as they stand, then the
// picture's undo unloads the objects and steps every page cache and the
// store back. When the store cannot undo (its level is 1, or the highest),
// nothing happens and nothing is reported. Transient (class id 0, never
// stored).
#pragma once

#include "engine/model/ops/bred_op.h"

class UNDO_OP : public BRED_OP {
public:
    UNDO_OP();
    ~UNDO_OP() override = default;
    void performOn(BRED* bred) override;
};
