// What the engine asks of the application's colour palettes when it sets
// the foreground colour itself (the colour pick): the Tools palette's
// swatch and the Colors palette, as an interface the application
// implements. Optional: without one the session's colours change and
// nothing is shown.
#pragma once

#include <cstdint>

class COLOR;

class PaletteColorService {
public:
    virtual ~PaletteColorService() = default;
    // The Tools palette's swatch shows both colours (each packed red |
    // green << 8 | blue << 16) and is repainted.
    virtual void setSwatchColors(std::uint32_t foreground, std::uint32_t background) = 0;
    // The Colors palette makes the colour its current one (the session's
    // foreground) and moves its sliders and readouts to it.
    virtual void setCurrentColor(COLOR* colour) = 0;
};
