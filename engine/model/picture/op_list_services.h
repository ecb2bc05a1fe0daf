// What an operation-list import asks of the subsystems above the model: the
// text lenses (reading and replacing their text), the source images of the
// ops that use them, and the bevel and column settings of 3D ops. Those
// subsystems implement the interface and set it on the picture
// (PICTURE::setOpListServices); without one, texts, sources and settings are
// left as they were stored.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class GRAPHIC;
class LENS;
class OP_LAYER_LIST;
class PICTURE;
class SOURCE_INFO_LIST;
struct TEXT_RECORD;

// The replacements applied throughout the op layers after an import layer
// (bit 9 of flags: the bevel setting; bit 10: the three column settings).
struct OP_LIST_REPLACEMENTS {
    static constexpr std::uint32_t BEVEL_FLAG = 1u << 9;
    static constexpr std::uint32_t COLUMN_FLAG = 1u << 10;
    std::uint32_t flags = 0;
    std::int16_t bevel_value = 0;
    std::int16_t column_values[3] = {};
};

class OP_LIST_SERVICES {
public:
    virtual ~OP_LIST_SERVICES() = default;
    // TRUE when the lens's region is a text region; its current text
    // settings then go to *out (face name, attribute, size, angle, settings,
    // flags, text).
    virtual Boolean viewTextLens(LENS* lens, TEXT_RECORD* out) = 0;
    // The record's text, font and settings applied to the lens copy.
    virtual void applyText(PICTURE* picture, LENS* copy, const std::uint8_t* record) = 0;
    // The source images of the copy's ops replaced from the records.
    virtual void replaceSources(PICTURE* picture, GRAPHIC* copy, SOURCE_INFO_LIST* sources) = 0;
    // The settings replaced in every op of the layers.
    virtual void replaceSettings(PICTURE* picture, OP_LAYER_LIST* layers, const OP_LIST_REPLACEMENTS& set,
                                 Boolean has_overlay) = 0;
};
