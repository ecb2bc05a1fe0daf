// What the engine asks of the application's brush palette and of the
// Texture page of its library dialogs, as interfaces the application
// implements. Each is optional: where the session has none, the session
// answers a plain default (no brush, opacity 1.0, spacing 25, the texture
// switched off) and nothing is called through a null pointer.
//  - BrushPaletteService: the brush palette's table of brushes and its
//    current choice (stroke-shape index, shape row, size row), its opacity
//    and spacing.
//    The tool manager also asks it for option panes and hands it the
//    brush settings; HeadlessToolUi answers for the session without an
//    application.
//  - TexturePickService: the Texture page's texture switch.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class BRED_OP;
class BRUSH;

class BrushPaletteService {
public:
    virtual ~BrushPaletteService() = default;
    // The brush of the palette's table at those indices, or null.
    virtual BRUSH* viewBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row) = 0;
    // The current stroke-shape index, shape row and size row.
    virtual void viewCurrentBrush(std::uint8_t* index, std::uint8_t* shape_row, std::uint8_t* size_row) = 0;
    // The current opacity percent x 0.01.
    virtual float viewCurrentOpacity() = 0;
    // The current spacing percent.
    virtual std::int32_t viewCurrentSpacing() = 0;
    // The brush at the current indices, or null.
    virtual BRUSH* viewCurrentBrushPtr() = 0;
    // Whether this service answers the brush questions above (and takes the
    // brush settings below); a service that only hosts the option panes
    // answers FALSE, and the session asks its brush box instead.
    virtual Boolean answersBrushes() { return TRUE; }

    // ----- The tool UI: what the tool manager asks of the option-pane host,
    // the brush settings and the brush sheet. The answers here are a
    // headless host's: every pane answered TRUE, nothing kept.
    // A tool's option pane requested by name (bytes with a one-byte length
    // prefix), with the tool's operation or null.
    virtual Boolean requestOptionPane(const std::uint8_t* name, BRED_OP* op) {
        (void)name, (void)op;
        return TRUE;
    }
    // The brush settings' current brush, opacity and spacing.
    virtual void selectBrush(std::uint8_t index, std::uint8_t shape_row, std::uint8_t size_row) {
        (void)index, (void)shape_row, (void)size_row;
    }
    virtual void setCurrentOpacity(float opacity) { (void)opacity; }
    virtual void setCurrentSpacing(std::int32_t spacing) { (void)spacing; }
    // The brush sheet: whether it exists, its state (which controls are
    // enabled: 0 brush, opacity and spacing; 1 none; 2 brush and spacing;
    // 3 opacity; 4 opacity and spacing) and the refresh of its controls.
    virtual Boolean hasBrushSheet() { return FALSE; }
    virtual void setBrushSheetState(std::int16_t state) { (void)state; }
    virtual void refreshBrushSheet() {}
};

// The session's tool UI while the application gives none: every pane
// answered TRUE, the brush choice, opacity and spacing kept in memory
// ((4, 0, 2), 1.0 and 25 at start, as the session answers without a
// palette), no brush and no brush sheet. The last pane request is kept
// (its name bytes, prefix included, and its operation) with a count.
class HeadlessToolUi : public BrushPaletteService {
public:
    BRUSH* viewBrush(std::int16_t, std::int16_t, std::int16_t) override { return nullptr; }
    void viewCurrentBrush(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) override {
        *a = brush[0];
        *b = brush[1];
        *c = brush[2];
    }
    float viewCurrentOpacity() override { return opacity; }
    std::int32_t viewCurrentSpacing() override { return spacing; }
    BRUSH* viewCurrentBrushPtr() override { return nullptr; }
    Boolean answersBrushes() override { return FALSE; }
    Boolean requestOptionPane(const std::uint8_t* name, BRED_OP* op) override {
        for (int i = 0; i <= name[0]; ++i) last_pane[i] = name[i];
        last_pane_op = op;
        ++pane_requests;
        return TRUE;
    }
    void selectBrush(std::uint8_t a, std::uint8_t b, std::uint8_t c) override {
        brush[0] = a;
        brush[1] = b;
        brush[2] = c;
    }
    void setCurrentOpacity(float value) override { opacity = value; }
    void setCurrentSpacing(std::int32_t value) override { spacing = value; }

    std::uint8_t brush[3] = {4, 0, 2};
    float opacity = 1.0f;
    std::int32_t spacing = 25;
    std::uint8_t last_pane[256] = {};
    BRED_OP* last_pane_op = nullptr;
    std::int32_t pane_requests = 0;
};

class TexturePickService {
public:
    virtual ~TexturePickService() = default;
    // The Texture page's texture switch.
    virtual Boolean isTextureOn() = 0;
    // The switch turned off once an operation took the current texture.
    virtual void resetPick() {}
};
