// The command-state rules of the picture view: for every command the view
// has an update rule for, whether its menu entry or button is enabled,
// checked and what its text is.
//
// The rules read the picture's state through ViewStateInputs (gathered by
// CVitrelView::GatherStateInputs from the session, the picture, its
// selection and the windows around the view) and decide in
// evaluateViewCommandState, so that the decision can be checked against
// any state. "Editing" below is the process-wide source-editing flag (a
// global source image is edited in a window of its own): while it is set
// most lens commands are disabled in every picture window.
//
// Command groups:
// - effects (32952-32964, 32966-32995, 32997-33000, 33846, 33847) and the
//   fills 32945, 32948, 32949, 32950, 33845: enabled unless the Mask In/Out
//   toggle is pressed;
// - Fetch Image 32996: disabled while the main frame's source-edit context
//   is set, else a selection in a mode other than 0 and 5;
// - Border Fill, 3D Bevel, 3D Column, Pattern Fill, Reveal;
// - lens commands (Rasterize, Duplicate Shape, Remember Position, 32928,
//   Register Stencil, Inverse, Web Saver, Move, Scale, Rotate, Flip, Skew,
//   Expand/Contract), the arrange commands, Group and Ungroup, Return to
//   Position, Show Lens Selection;
// - the View menu's toggles (texts), the display modes (the current mode's
//   entry disabled), Revert, Full Screen and Close.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::ui {
struct CommandState;
}

namespace app::view {

// Selection modes: 0 nothing, 1 a region, 2 one lens, 3 one group, 4
// several lenses and groups, 5 RTOPs.
struct ViewStateInputs {
    bool editing = false;              // the source-editing flag
    bool source_edit_context = false;  // the main frame's source-edit context is set
    bool mask_toggle = false;          // Mask In/Out pressed
    bool mask_bar = false;             // the view is the mask scene's

    bool has_selection = false;  // the document picture's selection
    int mode = 0;
    int content_flags = 0;   // bit 8: a vertex-based shape; bit 16: a pixel shape
    int graphic_count = 0;   // members of the current op layer's graphic list
    // The arrange tests: the selection's end lens (last / first of its lens
    // list, else of the last / first selected group's lenses) is the graphic
    // list's last / first member; the first and last selected lenses are the
    // list's first and last members.
    bool top_is_last = false;
    bool bottom_is_first = false;
    bool first_lens_is_first = false;
    bool last_lens_is_last = false;
    // Every lens of the selection and of its groups has a vertex-based shape.
    bool all_lenses_vertex = false;

    bool has_patterns = false;  // a pattern library with a pattern is current
    // Reveal points defined, a reveal source set, the target is the current
    // picture.
    bool reveal_ready = false;
    bool scene_has_stencil = false;  // the mask scene's source picture has a stencil

    // Return to Position: the region (mode 1's, or the first lens's) exists
    // and its remembered centre differs from its box's centre.
    bool has_region = false;
    bool position_moved = false;

    // Show Lens Selection: the current picture's selection exists, its mode,
    // and the rubber-band layer's hidden flag.
    bool current_has_selection = false;
    int current_mode = 0;
    bool rband_hidden = false;

    bool has_bred = false;  // the session's current edit window
    bool grid_shown = false;
    bool mask_layer_active = false;
    bool reveal_layer_active = false;
    int display_mode = 1;  // of the current window's canvas

    bool ruler_visible = false;

    bool has_picture = false;  // the document has a picture
    bool can_revert = false;   // its file can step back
    bool at_latest = false;    // its file is at its latest checkpoint
};

// Strings the rules set as texts.
inline constexpr int STR_IMPORT_STENCIL = 5206;
inline constexpr int STR_REGISTER_STENCIL = 5205;
inline constexpr int STR_SHOW_LENS_SELECTION = 5307;
inline constexpr int STR_HIDE_LENS_SELECTION = 5308;
inline constexpr int STR_HIDE_GRID = 32933;
inline constexpr int STR_SHOW_GRID = 32929;
inline constexpr int STR_HIDE_MASKING = 32934;
inline constexpr int STR_SHOW_MASKING = 32930;
inline constexpr int STR_HIDE_REVEAL = 32935;
inline constexpr int STR_SHOW_REVEAL = 32931;
// The text of a string the rules use ("" for another id).
const char* viewStateString(int id) noexcept;

// Commands with a rule (in no particular order).
const std::vector<int>& viewStateCommandIds();
// True when id is one of the effect and fill commands of the first group.
bool isEffectOrFillCommand(int id) noexcept;

// The rule of state.id applied to in: enabled, checked and text set. False
// (state untouched) for a command without a rule.
bool evaluateViewCommandState(const ViewStateInputs& in, platform::ui::CommandState& state);

}  // namespace app::view
