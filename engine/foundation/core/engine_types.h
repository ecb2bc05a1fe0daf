// Small value types shared by the engine's interfaces.
#pragma once

#include <cstdint>

// One byte, 0 or 1.
using Boolean = std::uint8_t;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A 0-based position in a list, compared as unsigned.
using Ordinal = std::uint32_t;

// The engine's integer type code (pixel types and persistent class ids).
using Otype = std::int32_t;
