// Opacity spreads for tests: a kind with a kind word and one opacity at
// both ends (0..255), so that every pixel the spread covers takes it.
#pragma once

#include <cstdint>

#include "engine/geometry/spreads/opacity_spread.h"

inline OPACITY_SPREAD* makeOpacitySpread(Otype kind_class, std::int16_t kind_word, std::uint8_t opacity) {
    OPACITY_SPREAD* s = OPACITY_SPREAD::create(kind_class, "test");
    if (!s) return nullptr;
    s->setKindWord(kind_word);
    const float o = (static_cast<float>(opacity) + 0.5f) / 255.0f;
    s->setOpacity(o, o);
    return s;
}

// The start opacity of a spread as a byte.
inline int opacityByteOf(OPACITY_SPREAD* s) {
    float start = 0.0f;
    s->viewOpacities(&start, nullptr);
    return static_cast<int>(start * 255.0f);
}
