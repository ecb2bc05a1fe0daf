// What the shapes and their tools use of the selection and the tool manager.
//
// This is a minimal interface until the session's selection and tools land.
// SELECTION: its mode (0 none, 1 region, 2 lenses, 3 groups, 4 and 5 raster
// operations), its region (mode 1) and its lens list with a cursor that can
// be pushed and popped; groups and RTOPs are not held yet (setMode stands
// for their selection). TOOL_MANAGER: the current tool code and operation,
// the knot-editing operation, and the tool change that first completes a lens
// the Bezier tool is designing.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/linked_list.h"

class BRED_OP;
class LENS;
class REGION;

inline constexpr std::int16_t SELECTION_NONE = 0;
inline constexpr std::int16_t SELECTION_REGION = 1;
inline constexpr std::int16_t SELECTION_LENSES = 2;
inline constexpr std::int16_t SELECTION_GROUPS = 3;
inline constexpr std::int16_t SELECTION_RTOPS = 5;

// Tool codes.
inline constexpr std::int32_t TOOL_LASSO = 153;
inline constexpr std::int32_t TOOL_BEZIER = 181;
inline constexpr std::int32_t TOOL_BEZIER_EDIT = 1181;

class SELECTION {
public:
    std::int16_t viewMode() const noexcept { return mode_; }
    REGION* viewRegion() const noexcept { return region_; }
    void setRegion(REGION* region) noexcept {
        region_ = region;
        mode_ = region ? SELECTION_REGION : SELECTION_NONE;
    }
    LINKED_LIST* viewLensList() noexcept { return &lenses_; }
    // Adds a lens; the mode becomes 2. notify is counted.
    void addLens(LENS* lens, Boolean notify);
    // Nothing selected. notify is counted.
    void clear(Boolean notify);
    // The first lens of the lens list (null: none), the list's cursor saved
    // and restored around the look-up.
    LENS* viewFirstLens();
    // Only the mode (groups and RTOPs until they are held).
    void setMode(std::int16_t mode) noexcept { mode_ = mode; }

    std::int32_t notifications = 0;

private:
    std::int16_t mode_ = SELECTION_NONE;
    REGION* region_ = nullptr;
    LINKED_LIST lenses_;
};

class TOOL_MANAGER {
public:
    std::int32_t viewCurrentTool() const noexcept { return tool_; }
    BRED_OP* viewCurrentOp() const noexcept { return op_; }
    BRED_OP* viewKnotOp() const noexcept { return knot_op_; }
    void setKnotOp(BRED_OP* op) noexcept { knot_op_ = op; }
    // Makes the tool current with its operation. When the current operation
    // is the Bezier tool designing a lens (isLensUnderDesign 1 or 2) and the
    // new one is not the pan or a zoom tool, the design is completed first.
    void selectTool(std::int32_t tool_code, BRED_OP* op);

private:
    std::int32_t tool_ = 0;
    BRED_OP* op_ = nullptr;
    BRED_OP* knot_op_ = nullptr;
};
