// Fakes of the application's window pane, document, op-name table and
// cursor service, which remember what the engine handed them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/model/ops/bred_op.h"
#include "engine/model/session/canvas_services.h"

class FakeCanvasPane : public CanvasPane {
public:
    void setBred(BRED* b) override { bred = b; }
    // Answers the canvas set here (null: none) and keeps the picture shown.
    Q418_CANVAS* attachPicture(PICTURE* p) override {
        attached = p;
        return canvas;
    }
    Q418_CANVAS* canvas = nullptr;
    PICTURE* attached = nullptr;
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

// Keeps every cursor choice as (window, op).
class FakeCursorService : public CursorService {
public:
    void setCursorFor(BRED* bred, BRED_OP* op) override { calls.emplace_back(bred, op); }
    std::vector<std::pair<BRED*, BRED_OP*>> calls;
};
