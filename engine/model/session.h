// SESSION: the engine's single top object, reached through one process-wide
// pointer that is null until a session exists.
//
// This holds what the lower layers call so far: the message display used by
// the status-stack contract and by the texts shown by string id, the progress
// reports of long file operations and the busy indicator, the undo level count
// (the command-line option "-u"), the program folder, the engine's cache
// manager with its page pool, the memory list of pages, and the scratch folder
// with the naming of scratch files. The session's other services
// (preferences, folders, the scratch manager) join it as their layers are
// built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/vl_path.h"
#include "engine/geometry/geometry_state.h"

class SESSION;
class BRED;
class BRED_OP;
class PICTURE;
class PIX_VEC_LIST;
class TOOL_MANAGER;
class CACHE_MANAGER;
class PAGE_MEMORY_LIST;
class OP_RASTER_MGR;

// Ids of the string-table texts the engine shows through showMessageBox.
inline constexpr std::int32_t STR_FILE_ALREADY_OPEN = 4014;    // open refused, no write permission
inline constexpr std::int32_t STR_VOLUME_FULL = 4068;          // the volume is full
inline constexpr std::int32_t STR_FILE_NOT_CLOSED = 4069;      // the file could not be closed
inline constexpr std::int32_t STR_FILE_NOT_READ = 4070;        // the file could not be read
inline constexpr std::int32_t STR_FILE_NOT_CREATED = 4071;     // the file has not been created
inline constexpr std::int32_t STR_VOLUME_GETTING_FULL = 4073;  // caution before a large store
inline constexpr std::int32_t STR_UNSUPPORTED_FILE = 4044;     // not a file of ours, or corrupted

// The undo level count: 1 by default, at most this many.
inline constexpr std::int32_t SESSION_MAX_UNDO_LEVELS = 25;
// The byte budget of the memory list of pages.
inline constexpr std::int64_t SESSION_PAGE_MEMORY_BUDGET = 1500000;

// The process-wide pointer: set by the constructor before anything else, null
// again once that session is destroyed.
extern SESSION* theSession;

class SESSION : public GEOMETRY_HOST {
public:
    using MessageDisplay = std::function<void(const std::string& text)>;

    // Builds the cache manager (with the undo level count of the command line)
    // and the memory list of pages. The arguments are the program's command
    // line (argv[0] the program); "-u" followed by a number (as the next
    // argument or attached) sets the undo level count when it is 1 to 25.
    SESSION();
    SESSION(int argc, const char* const* argv);
    virtual ~SESSION();
    SESSION(const SESSION&) = delete;
    SESSION& operator=(const SESSION&) = delete;

    // True while failures must not be shown to the user.
    bool isErrorDisplaySuppressed() const;

    // Shows a text in the program's message box and returns when it is closed;
    // a null text shows nothing. Without an installed display the text goes to
    // standard error.
    void showMessage(const char* text);

    // Where showMessage sends its text (the program installs its message box).
    void setMessageDisplay(MessageDisplay display) { message_display_ = std::move(display); }

    // The string-table text of an id, or null when the table has none.
    static const char* viewString(std::int32_t text_id);

    // Shows a string-table text. With caption_id -1 (the form the file layer
    // uses: text id, -1, 0) the text goes to showMessage as it stands; with a
    // caption id above 0 and a style, the caption text, a newline and the text.
    // An id without a text shows nothing. Reports nothing.
    void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style);

    // Progress of long operations. A progress display, when installed, gets
    // every report as (done, total) and answers false when the user stopped
    // the operation; the report is then status 10000 with an empty message.
    // Without a display the reports do nothing.
    using ProgressDisplay = std::function<bool(std::int32_t done, std::int32_t total)>;
    void setProgressDisplay(ProgressDisplay display) { progress_display_ = std::move(display); }
    void progressBegin();
    void progressEnd();
    void progressReportCount(std::int32_t done, std::int32_t total);

    // The folder that holds the program (ending with '/'); the session's
    // folders are built from it. *out points into the session.
    void viewProgramDir(VL_PATH** out) { *out = &program_dir_; }

    // Advances the busy indicator when one is installed; a stop asked for by
    // the user there is status 10000 with an empty message.
    using BeachBallDisplay = std::function<bool()>;
    void setBeachBallDisplay(BeachBallDisplay display) { beach_ball_display_ = std::move(display); }
    void updateBeachBall() override;

    // Undo depth handed to page caches: 1 by default, 1 to 25.
    std::int32_t undo_levels = 1;
    std::int32_t viewUndoLevels() const noexcept { return undo_levels; }
    // The "-u" rule for the number that follows the option: 1 to 25 is taken;
    // above 25 prints "error: undo levels: %d provided exceeds the undo level
    // limit: %d\nUsing default." and keeps 1; anything else keeps 1.
    void setUndoLevelsFromOption(const char* number);

    // The engine's cache manager and the memory list of pages (null when they
    // could not be made).
    void viewCacheManager(CACHE_MANAGER** out) const noexcept { *out = cache_manager_; }
    void viewPageMemoryList(PAGE_MEMORY_LIST** out) const noexcept { *out = page_memory_list_; }

    // The scratch folder (ending with '/'): private to this process, made on
    // first use under $XDG_RUNTIME_DIR or else the system's temporary folder,
    // and deleted with what it holds when the session ends. Null when it
    // cannot be made.
    void viewScratchPath(VL_PATH** out);
    // A new scratch file path "store_" + five digits in the scratch folder; the
    // file is created empty in the same step, so the name is this caller's.
    // The path belongs to the session and is replaced by the next call.
    void genScratchPathName(VL_PATH** out);

    // ----- What the shapes and their tools use (session_shapes.cpp). A
    // minimal interface until the picture model, the canvas and the tools
    // land: the current picture and edit window are set by their owners; the
    // session is the shapes' host (GEOMETRY_HOST) while it exists.

    void viewCurrentPicture(PICTURE** out) const noexcept { *out = current_picture_; }
    void setCurrentPicture(PICTURE* picture) noexcept { current_picture_ = picture; }
    void viewCurrentBred(BRED** out) const noexcept { *out = current_bred_; }
    void setCurrentBred(BRED* bred) noexcept { current_bred_ = bred; }
    // The raster manager of the scratch folder (made with the first scratch
    // name); nothing is written when out is null.
    void viewScratchRasterMgr(OP_RASTER_MGR** out);
    // A fraction (0 to 1) of the current progress range.
    void progressReport(float fraction);
    // The "Antialias" preference.
    Boolean isAntialiasOn() const noexcept { return antialias_; }
    void setAntialias(Boolean on) noexcept { antialias_ = on; }
    // Performs an operation through the current edit window, then updates
    // the cursors; nothing without a window.
    void performOnCurrentBred(BRED_OP* op);
    // Shows a pending engine error (unless suppressed or a cancel), ends the
    // progress display and clears the status.
    void recoverFromError();
    // Refreshes the cursors of the open edit windows (counted).
    void updateCursors() noexcept { ++cursor_updates; }
    // TRUE when the "Pressure" preference is on and the pressure-input word
    // is not 0.
    Boolean isPressureMode() const noexcept { return pressure_preference && pressure_input != 0 ? TRUE : FALSE; }
    // The shared pixel-vector list (null until the pixel-vector lists land).
    PIX_VEC_LIST* viewSharedPixVecList() noexcept { return nullptr; }
    TOOL_MANAGER* viewToolManager() const noexcept { return tool_manager_; }
    void setToolManager(TOOL_MANAGER* manager) noexcept { tool_manager_ = manager; }

    Boolean event_handled = FALSE;  // set by the operations' event dispatch
    Boolean pressure_preference = FALSE;
    std::int16_t pressure_input = 0;
    Boolean continuous = FALSE;  // copied from the current painting operation
    std::int32_t cursor_updates = 0;

    // GEOMETRY_HOST (updateBeachBall is above).
    Boolean viewCurrentPictureState(Boolean* importing_animation) override;
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override;
    void redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) override;

private:
    void makeServices();

    PICTURE* current_picture_ = nullptr;
    BRED* current_bred_ = nullptr;
    TOOL_MANAGER* tool_manager_ = nullptr;
    Boolean antialias_ = TRUE;

    VL_PATH program_dir_{true};
    MessageDisplay message_display_;
    ProgressDisplay progress_display_;
    BeachBallDisplay beach_ball_display_;
    std::int32_t progress_depth_ = 0;
    CACHE_MANAGER* cache_manager_ = nullptr;
    PAGE_MEMORY_LIST* page_memory_list_ = nullptr;
    VL_PATH* scratch_path_ = nullptr;
    OP_RASTER_MGR* scratch_namer_ = nullptr;
};
