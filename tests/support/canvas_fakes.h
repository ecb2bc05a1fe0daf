// Fakes of the application's window pane, document and op-name table, which
// remember what the engine handed them.
#pragma once

#include <string>

#include "engine/model/ops/bred_op.h"
#include "engine/model/session/canvas_services.h"

class FakeCanvasPane : public CanvasPane {
public:
    void setBred(BRED* b) override { bred = b; }
    void setOpCompleted(Boolean completed) override {
        op_completed = completed;
        ++completed_writes;
    }
    BRED* bred = nullptr;
    Boolean op_completed = FALSE;
    int completed_writes = 0;
};

class FakeCanvasDoc : public CanvasDoc {
public:
    explicit FakeCanvasDoc(PICTURE* p) : picture(p) {}
    PICTURE* viewPicture() override { return picture; }
    void setBred(BRED* b) override { bred = b; }
    PICTURE* picture;
    BRED* bred = nullptr;
};

// Names every op "<prefix><kind>".
class FakeOpNameTable : public OpNameTable {
public:
    explicit FakeOpNameTable(std::string p) : prefix(std::move(p)) {}
    const char* viewOpName(BRED_OP* op) override {
        last = prefix + std::to_string(op->viewKind());
        return last.c_str();
    }
    std::string prefix;
    std::string last;
};
