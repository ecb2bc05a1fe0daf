/*
 * Checks how held Shift, Control and Alt keys turn into a pair of codes for the tools, on a press
 * and during a move. In the tables 16 stands for Shift, 17 for Control and 18 for Alt, while -1 is
 * a special first code that depends on the tool or on Shift and Alt together. Most calls are given
 * the keys as an argument; one press overload reads the installed key state, which its test
 * replaces and then restores.
 */
#include <gtest/gtest.h>

#include "engine/geometry/base/modifier_codes.h"
#include "platform/key_state.h"

namespace {

// One press: the keys held, the tool kind and whether an alternate tool is offered, then the codes
// and the alternate flag that must come out.
struct PressCase {
    bool shift, control, alt;
    std::int16_t kind;
    bool alternate;
    std::int16_t first, second;
    bool to_alternate;
};

TEST(ModifierCodesTest, PressCodesFollowTheKeysAndTheTool) {
    const PressCase cases[] = {
        {false, false, false, 98, false, 0, 0, false},
        {true, false, false, 98, false, 16, 0, false},
        {false, false, true, 98, false, -1, 0, false},
        {true, false, true, 98, false, -1, 0, false},   // Shift with Alt: -1 for a shape tool
        {true, false, true, 10, false, 16, 0, false},   // another tool keeps Shift
        {false, true, false, 10, false, 17, 17, false}, // Control without Shift
        {true, true, false, 10, false, 16, 17, false},
        {false, false, true, 10, true, 18, 0, true},    // Alt goes to the alternate tool
        {false, false, true, 62, true, -1, 0, true},    // a shape tool still reads -1
        {false, true, false, 98, false, 17, 17, false}, // Control stays for the Bezier tool
        {false, false, true, 5, false, 0, 0, false},    // Alt alone means nothing elsewhere
    };
    for (const PressCase& c : cases) {
        // Starts at TRUE so that the rows expecting false prove that the call writes the flag.
        Boolean to_alt = TRUE;
        const MODIFIER_CODES codes = pressModifierCodes(HELD_KEYS{c.shift, c.control, c.alt}, c.kind, c.alternate, &to_alt);
        EXPECT_EQ(codes.first, c.first) << c.shift << c.control << c.alt << " kind " << c.kind;
        EXPECT_EQ(codes.second, c.second) << c.shift << c.control << c.alt << " kind " << c.kind;
        EXPECT_EQ(to_alt == TRUE, c.to_alternate) << c.shift << c.control << c.alt << " kind " << c.kind;
    }
}

TEST(ModifierCodesTest, ShapeToolKinds) {
    // The kinds are not one continuous range, so the second list tests the gaps and the
    // neighbours, such as 58, 61 and 99.
    for (std::int16_t k : {57, 60, 62, 63, 64, 67, 68, 69, 70, 73, 98}) EXPECT_TRUE(isShapeToolKind(k)) << k;
    for (std::int16_t k : {0, 56, 58, 61, 65, 66, 71, 72, 74, 97, 99}) EXPECT_FALSE(isShapeToolKind(k)) << k;
}

TEST(ModifierCodesTest, MoveCodesOfBothPaths) {
    struct MoveCase {
        bool shift, control, alt, control_flags;
        std::int16_t first, second;
    };
    // The order differs from a press: Shift with Control gives 17, 16 here but 16, 17 there. Shift
    // with Alt gives -1 first and keeps Shift as the second code.
    const MoveCase moves[] = {
        {false, false, false, false, 0, 0},   {true, false, false, false, 16, 0},
        {false, false, true, false, 18, 0},   {true, false, true, false, -1, 16},
        {false, true, false, true, 17, 0},    {true, true, false, true, 17, 16},
    };
    for (const MoveCase& m : moves) {
        const MODIFIER_CODES codes = moveModifierCodes(HELD_KEYS{m.shift, m.control, m.alt}, m.control_flags);
        EXPECT_EQ(codes.first, m.first) << m.shift << m.control << m.alt;
        EXPECT_EQ(codes.second, m.second) << m.shift << m.control << m.alt;
    }
    MODIFIER_CODES flagged = flaggedMoveModifierCodes(HELD_KEYS{false, true, false}, 18);
    EXPECT_EQ(flagged.first, 18);  // the code the other path stored last
    EXPECT_EQ(flagged.second, 17);
    // Shift with Alt replaces the stored 18 with -1, so the stored code does not always survive.
    flagged = flaggedMoveModifierCodes(HELD_KEYS{true, false, true}, 18);
    EXPECT_EQ(flagged.first, -1);
    flagged = flaggedMoveModifierCodes(HELD_KEYS{true, false, false}, 0);
    EXPECT_EQ(flagged.first, 16);
}

// Answers for Shift and Alt only; Control is left to the base class.
class ShiftAltHeld : public platform::KeyState {
public:
    bool isShiftDown() const override { return true; }
    bool isAltDown() const override { return true; }
};

TEST(ModifierCodesTest, PressReadsTheInstalledKeyState) {
    Boolean to_alt = FALSE;
    EXPECT_EQ(pressModifierCodes(98, false, &to_alt).first, 0);
    const ShiftAltHeld held;
    // The key state is installed by pointer, so it has to stay alive until it is replaced.
    platform::setKeyState(&held);
    EXPECT_EQ(pressModifierCodes(98, false, &to_alt).first, -1);
    EXPECT_EQ(pressModifierCodes(20, false, &to_alt).first, 16);
    // Taken out before held goes out of scope, and so that later tests do not see these keys.
    platform::setKeyState(nullptr);
}

TEST(ModifierCodesTest, EventCodeQueries) {
    Q418_EVENT e;
    EXPECT_FALSE(hasShiftCode(e));
    // Shift counts in the second code too, even with the first one unset.
    e.second_key = 16;
    EXPECT_TRUE(hasShiftCode(e));
    e.first_key = -1;
    EXPECT_TRUE(hasAltCode(e));
    // Only -1 counts as the Alt code in this query; a plain 18 does not.
    e.first_key = 18;
    EXPECT_FALSE(hasAltCode(e));
}

}  // namespace
