// VL_UTILITIES: any key of the keyboard, as the installed key state tells.
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/key_state.h"

Boolean VL_UTILITIES::isKeyDown(std::int32_t virtual_key) noexcept {
    return platform::keyState().isKeyDown(static_cast<int>(virtual_key)) ? TRUE : FALSE;
}

Boolean VL_UTILITIES::isEitherKeyDown(std::int32_t first_key, std::int32_t second_key) noexcept {
    return isKeyDown(first_key) || isKeyDown(second_key) ? TRUE : FALSE;
}
