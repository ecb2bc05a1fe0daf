// The view's command-state rules: one table of selection states (modes 0
// to 5, a lens at the top, at the bottom, one graphic in the layer, source
// editing on, the Mask In/Out toggle pressed...) against the enabled,
// checked and text result of the rules; every command with a rule answers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/view/view_command_states.h"
#include "app/view/view_display_commands.h"
#include "platform/ui/command_routing.h"

using namespace app::view;

namespace {

// A state: one lens selected (mode 2) among three graphics, in the middle.
ViewStateInputs statesOneLens() {
    // Fields not assigned below keep what ViewStateInputs gives them, and the rows that change
    // nothing depend on that: 33016, for instance, is expected disabled from this state because
    // has_region is not set.
    ViewStateInputs in;
    in.has_selection = true;
    // has_selection and mode describe the same selection, so a change that removes the selection
    // has to reset both.
    in.mode = 2;
    // With three graphics and no top or bottom flag raised, the lens has neighbours on both sides,
    // so an Arrange row that expects a disabled command must bring its own reason.
    in.graphic_count = 3;
    // 33006 is expected enabled with 16 alone and disabled once 8 is added (16 | 8 = 24), so
    // adding that bit here would turn the plain Expand row round.
    in.content_flags = 16;
    // 33848 is expected enabled in mode 4 only because this is true; the pixel lens row clears it
    // and expects the command disabled.
    in.all_lenses_vertex = true;
    return in;
}

// One case: a change made to the one-lens state, the command asked about, and the full result
// expected. The defaulted members let a short row leave out text and checked, but both are still
// compared.
struct StatesRow {
    const char* name;
    // A std::function, because the rows mix plain lambdas with those returned by mode(m), which
    // carry a captured number and have a different type.
    std::function<void(ViewStateInputs&)> change;
    int id;
    bool enabled;
    // Left out, this means the rule must set no text at all; a rule that starts to supply a text
    // fails each row for its command that does not name it.
    std::optional<std::string> text = std::nullopt;
    bool checked = false;
};

// Runs the rule for one command on a fresh state and returns what the rule wrote. It also checks
// that a rule exists, so it suits only ids that must have one.
platform::ui::CommandState statesEvaluate(const ViewStateInputs& in, int id) {
    platform::ui::CommandState state;
    // The id has to be in place before the call, since the state is the only argument that tells
    // the rules which command is meant.
    state.id = id;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot stand in a function that returns a state. After a failure the caller still gets the
    // state and goes on comparing.
    EXPECT_TRUE(evaluateViewCommandState(in, state)) << id;
    return state;
}

TEST(ViewCommandStates, RulesAgainstSelectionStates) {
    // Builds a change for a given mode. m is captured by value because the returned lambda
    // outlives this call. Only the mode changes: mode(0) leaves has_selection true, so it is a
    // different state from noSelection.
    const auto mode = [](int m) { return [m](ViewStateInputs& in) { in.mode = m; }; };
    const auto none = [](ViewStateInputs&) {};
    const auto noSelection = [](ViewStateInputs& in) {
        in.has_selection = false;
        in.mode = 0;
    };
    const auto editing = [](ViewStateInputs& in) { in.editing = true; };
    const auto mask = [](ViewStateInputs& in) { in.mask_toggle = true; };
    // Both flags go up together, so the rows do not show which one 33012 or 33013 reads.
    // graphic_count stays 3, so the disabled result comes from the position and not from the
    // count.
    const auto atTop = [](ViewStateInputs& in) {
        in.top_is_last = true;
        in.last_lens_is_last = true;
    };
    // The mirror of atTop: now 33014 and 33015 are expected disabled while 33012 stays enabled.
    const auto atBottom = [](ViewStateInputs& in) {
        in.bottom_is_first = true;
        in.first_lens_is_first = true;
    };
    // Leaves the top and bottom flags alone, so the count by itself must disable 33012 and 33014.
    const auto oneGraphic = [](ViewStateInputs& in) { in.graphic_count = 1; };
    // Rows are independent and may stand in any order. For example, {atTop, 33012, false} raises
    // the two top flags on the one-lens state and expects disabled, no text and unchecked. A row
    // that expects checked without a text must write std::nullopt to reach the last member, as the
    // shown ruler does.
    const StatesRow rows[] = {
        // Effects and fills: only the Mask In/Out toggle counts.
        {"effect", none, 32952, true},
        {"effect masked", mask, 32975, false},
        {"fill masked", mask, 33845, false},
        {"effect no selection", noSelection, 33000, true},
        {"Fetch Image mode 2", none, 32996, true},
        {"Fetch Image mode 5", mode(5), 32996, false},
        {"Fetch Image mode 0", mode(0), 32996, false},
        {"Fetch Image in source edit", [](ViewStateInputs& in) { in.source_edit_context = true; }, 32996, false},
        {"Border Fill mode 3", mode(3), 32946, true},
        {"Border Fill mode 1", mode(1), 32946, false},
        {"Border Fill masked", mask, 32946, false},
        {"3D Bevel vertex lenses", mode(4), 33848, true},
        {"3D Bevel a pixel lens", [](ViewStateInputs& in) { in.all_lenses_vertex = false; }, 33848, false},
        {"3D Column no selection", noSelection, 33857, false},
        {"3D Column masked", mask, 33857, false},
        {"Pattern Fill without patterns", none, 32947, false},
        {"Pattern Fill", [](ViewStateInputs& in) { in.has_patterns = true; }, 32947, true},
        {"Reveal not ready", none, 32951, false},
        {"Reveal ready", [](ViewStateInputs& in) { in.reveal_ready = true; }, 32951, true},
        {"Reveal ready mode 1", [](ViewStateInputs& in) { in.reveal_ready = true; in.mode = 1; }, 32951, false},
        // Lens commands.
        {"Duplicate Shape", none, 33004, true},
        {"Duplicate Shape editing", editing, 33004, false},
        {"Duplicate Shape mode 4", mode(4), 33004, false},
        {"32928 single lens", none, 32928, true},
        {"Register Stencil", none, 33018, true, "Register Stencil"},
        {"Register Stencil mask scene", [](ViewStateInputs& in) { in.mask_bar = true; }, 33018, false,
         "Import stencil"},
        {"Import stencil with a stencil",
         [](ViewStateInputs& in) { in.mask_bar = true; in.scene_has_stencil = true; in.mode = 0; }, 33018, true,
         "Import stencil"},
        {"Inverse mode 3", mode(3), 33011, false},
        {"Inverse editing", editing, 33011, false},
        {"Web Saver mode 1", mode(1), 33816, true},
        {"Web Saver mode 5", mode(5), 33816, false},
        {"Move editing", editing, 33005, true},
        {"Move mode 0", mode(0), 33005, false},
        {"Flip editing", editing, 33008, false},
        {"Skew mode 3", mode(3), 33010, true},
        {"Expand pixel lens", none, 33006, true},
        {"Expand one vector lens", [](ViewStateInputs& in) { in.content_flags = 16 | 8; }, 33006, false},
        {"Expand editing", editing, 33006, false},
        // Arrange: a lens at the top and at the bottom; one graphic.
        {"Bring to Top at top", atTop, 33012, false},
        {"Jump Forward at top", atTop, 33013, false},
        {"Send to Bottom at top", atTop, 33015, true},
        {"Send Backward at top", atTop, 33014, true},
        {"Send Backward at bottom", atBottom, 33014, false},
        {"Send to Bottom at bottom", atBottom, 33015, false},
        {"Bring to Top at bottom", atBottom, 33012, true},
        {"Bring to Top one graphic", oneGraphic, 33012, false},
        {"Send Backward one graphic", oneGraphic, 33014, false},
        {"Jump Forward mode 4", mode(4), 33013, false},
        {"Bring to Top mode 5", mode(5), 33012, false},
        {"Group mode 4", mode(4), 32890, true},
        {"Group one graphic", [](ViewStateInputs& in) { in.mode = 4; in.graphic_count = 1; }, 32890, false},
        {"Ungroup mode 3", mode(3), 32891, true},
        {"Ungroup mode 4", mode(4), 32891, false},
        // Return to Position: only when the centre moved.
        {"Return without region", none, 33016, false},
        {"Return not moved", [](ViewStateInputs& in) { in.has_region = true; }, 33016, false},
        {"Return moved", [](ViewStateInputs& in) { in.has_region = true; in.position_moved = true; }, 33016, true},
        {"Return moved editing",
         [](ViewStateInputs& in) { in.has_region = true; in.position_moved = true; in.editing = true; }, 33016,
         false},
        // Show Lens Selection: the text follows the rubber-band layer.
        {"Lens Selection shown", [](ViewStateInputs& in) { in.current_has_selection = true; in.current_mode = 2; },
         33017, true, "Hide Lens &Selection"},
        {"Lens Selection hidden", [](ViewStateInputs& in) { in.rband_hidden = true; }, 33017, true,
         "Show Lens &Selection"},
        {"Lens Selection mode 0", [](ViewStateInputs& in) { in.current_has_selection = true; }, 33017, false},
        {"Lens Selection editing", editing, 33017, false},
        // View toggles.
        {"Grid shown", [](ViewStateInputs& in) { in.has_bred = true; in.grid_shown = true; }, 33032, true,
         "Hide &Grid"},
        {"Grid hidden", [](ViewStateInputs& in) { in.has_bred = true; }, 33032, true, "Show &Grid"},
        {"Grid without window", none, 33032, true},
        {"Masking active", [](ViewStateInputs& in) { in.has_bred = true; in.mask_layer_active = true; }, 32930,
         true, "Hide &Masking"},
        {"Reveal layer not ready", [](ViewStateInputs& in) { in.has_bred = true; }, 32931, false,
         "Show Reveal &Layer"},
        {"Reveal layer active",
         [](ViewStateInputs& in) { in.has_bred = true; in.reveal_layer_active = true; in.reveal_ready = true; },
         32931, true, "Hide Reveal &Layer"},
        {"Ruler shown", [](ViewStateInputs& in) { in.ruler_visible = true; }, 33033, true, std::nullopt, true},
        {"Ruler hidden", none, 33033, true},
        // Display modes: the current one disabled; outside 1..12 all enabled.
        {"Normal current", [](ViewStateInputs& in) { in.display_mode = 1; }, 32936, false},
        {"Gray not current", [](ViewStateInputs& in) { in.display_mode = 1; }, 32938, true},
        {"Mode 12 current", [](ViewStateInputs& in) { in.display_mode = 12; }, 32937, false},
        {"Mode out of range", [](ViewStateInputs& in) { in.display_mode = 13; }, 32936, true},
        // Revert, Full Screen, Close.
        {"Revert without steps", [](ViewStateInputs& in) { in.has_picture = true; }, 32908, false},
        {"Revert", [](ViewStateInputs& in) { in.has_picture = true; in.can_revert = true; }, 32908, true},
        {"Full Screen", noSelection, 32906, true},
        {"Close at latest", [](ViewStateInputs& in) { in.has_picture = true; in.at_latest = true; }, 57602, true},
        {"Close in the mask scene",
         [](ViewStateInputs& in) { in.has_picture = true; in.at_latest = true; in.mask_bar = true; }, 57602, false},
        {"Close behind the latest", [](ViewStateInputs& in) { in.has_picture = true; }, 57602, false},
    };
    for (const StatesRow& row : rows) {
        // The checks below do not stop the loop, so one run can report several rows; the trace
        // names the row each failure belongs to.
        SCOPED_TRACE(row.name);
        // Built anew for each row, so a change made by one row cannot leak into the next.
        ViewStateInputs in = statesOneLens();
        row.change(in);
        const platform::ui::CommandState state = statesEvaluate(in, row.id);
        EXPECT_EQ(state.enabled, row.enabled);
        // Compares optionals: no text and an empty text are different results here.
        EXPECT_EQ(state.text, row.text);
        EXPECT_EQ(state.checked, row.checked);
    }
}

// The toggle disables every effect and fill at once; releasing it enables
// them again. Every command of the list has a rule; others have none.
TEST(ViewCommandStates, MaskToggleAndRuleCoverage) {
    // One state serves the whole loop; only mask_toggle is changed, and each pass writes it before
    // both evaluations, so the order of the ids does not matter.
    ViewStateInputs in = statesOneLens();
    // Counted so that the loop cannot pass by finding nothing to check. Adding or removing an
    // effect or fill command changes the total and must be matched in the sum below.
    int effects = 0;
    for (const int id : viewStateCommandIds()) {
        // Other commands are skipped because their rules may need more than a released toggle:
        // 32947, for instance, is disabled in the one-lens state until has_patterns is set.
        if (!isEffectOrFillCommand(id)) continue;
        ++effects;
        // Pressed and then released on the same state, so the toggle alone accounts for the
        // difference; a command disabled for another reason would fail the second check.
        in.mask_toggle = true;
        EXPECT_FALSE(statesEvaluate(in, id).enabled) << id;
        in.mask_toggle = false;
        EXPECT_TRUE(statesEvaluate(in, id).enabled) << id;
    }
    // 13 + 30 + 4 + 2 effects and 5 fills.
    EXPECT_EQ(effects, 54);
    // Built by hand because statesEvaluate would report a failure for an id without a rule, which
    // is the expected answer here.
    platform::ui::CommandState other;
    other.id = 57635;
    EXPECT_FALSE(evaluateViewCommandState(in, other));
    EXPECT_FALSE(isEffectOrFillCommand(32965));
    // 32996 does have a rule, as the table shows, yet it does not count as an effect or fill, so
    // having a rule is not enough to be in the group counted above.
    EXPECT_FALSE(isEffectOrFillCommand(32996));
}

}  // namespace
