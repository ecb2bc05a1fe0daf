// SESSION: the engine's single top object, reached through one process-wide
// pointer that is null until a session exists.
//
// This holds what the lower layers call so far: the message display used by
// the status-stack contract and by the texts shown by string id, the progress
// reports of long file operations and the busy indicator, the undo level count
// (the command-line option "-u"), the program folder, the engine's cache
// manager with its page pool, the memory list of pages, and the scratch
// manager (engine/model/picture/scratch_manager.h), which owns the private scratch
// folder, names scratch files and hands out scratch stores. The session's
// other services (preferences, folders) join it as their layers are built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/session/brush_services.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/change_listeners.h"
#include "engine/model/session/file_system_service.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/model/session/progress_bar.h"
#include "engine/model/session/session_messages.h"
#include "engine/model/picture/snapshot.h"
#include "platform/profile.h"

class SESSION;
class SRC_PICTURE;
class PictureFileOpener;
class BRED;
class BRED_OP;
class CanvasDoc;
class CanvasPane;
class COLOR;
class PIX_STORE;
class PICTURE;
class PICTURE_DIRECTORY;
class PIX_VEC_LIST;
class ROTATE_PIC_OP;
class TOOL_MANAGER;
class CACHE_MANAGER;
class PAGE_MEMORY_LIST;
class OP_RASTER_MGR;
class SCRATCH_MANAGER;
class OpNameTable;
class ATTENUATOR;
class BRUSH;
class BrushPaletteService;
class PaletteColorService;
class FILL_INTERP;
class GEOM_COMP;
class GEOM_INTERP;
class MASK_MOVE_OP;
class TexturePickService;
class SELECTION;
struct BBOX;
struct OP_LIST_PLACEMENT;

// The question asked before a text lens is combined with a drawn shape.
inline constexpr std::int32_t STR_TEXT_LENS_CONVERSION = 3000;
// The question asked when a replay meets an operation whose plug-in is
// missing (%1: "Plug-in \"name\"").
inline constexpr std::int32_t STR_MISSING_PLUG_IN = 3044;
// The message shown when a brush-driven operation finds no brush.
inline constexpr std::int32_t STR_INVALID_BRUSH = 4030;
// The progress text of an operation-list import (also the name of the
// document kind a picture import is made under).
inline constexpr std::int32_t STR_IMPORT_IMAGE = 5118;

// The undo level count: 1 by default, at most this many.
inline constexpr std::int32_t SESSION_MAX_UNDO_LEVELS = 25;
// The byte budget of the memory list of pages.
inline constexpr std::int64_t SESSION_PAGE_MEMORY_BUDGET = 1500000;
// The bucket of the shared pixel-vector list, in pixels of its first type.
inline constexpr std::uint32_t SESSION_SHARED_LIST_BUCKET = 16384;

// The process-wide pointer: set by the constructor before anything else, null
// again once that session is destroyed. The constructor registers the session
// as the engine's host (engine/foundation/core/engine_host.h) in the same step.
extern SESSION* theSession;

class SESSION : public ENGINE_HOST, public PIXELS_HOST, public GEOMETRY_HOST {
public:
    // Registers the persistent classes (the families it sees, then those of
    // the layers above, engine/model/session/class_families.h), builds the cache
    // manager (with the undo level count of the command line) and the memory
    // list of pages. The arguments are the program's command
    // line (argv[0] the program); the undo level count comes from "-u" as
    // the first argument (see setUndoLevelsFromOption).
    SESSION();
    SESSION(int argc, const char* const* argv);
    ~SESSION() override;
    SESSION(const SESSION&) = delete;
    SESSION& operator=(const SESSION&) = delete;

    // ===== Messages, errors and progress (session_messages.cpp,
    // session_progress.cpp), and the cross hair =====
    // The user-interface services are injected (not owned; null: the
    // headless default, engine/model/session/session_messages.h and
    // progress_bar.h). The session keeps one PROGRESS_BAR of depth 50 for
    // its whole life; every progress call of the engine goes through it.

    void setMessageService(MessageService* service) noexcept { message_service_ = service; }
    // The injected service, else the headless one; never null.
    MessageService* viewMessageService() noexcept { return message_service_ ? message_service_ : &headless_messages_; }
    // The progress service the bar talks to (null: the headless one).
    void setProgressService(ProgressService* service) noexcept {
        if (progress_bar_) progress_bar_->setService(service);
    }
    // The session's bar; null when it could not be made.
    PROGRESS_BAR* viewProgressBar() const noexcept { return progress_bar_; }
    // The receiver of rendered frames while the host renders an animation
    // (not owned; null: none).
    void setRenderCallback(IRenderCallback* callback) noexcept { render_callback_ = callback; }
    IRenderCallback* viewRenderCallback() const noexcept { return render_callback_; }

    // TRUE only while the session has no progress bar (while it is being
    // built, or when the bar could not be made): failures are then not shown.
    bool isErrorDisplaySuppressed() const override { return progress_bar_ == nullptr; }

    // The message dialog made from a text; a null text shows nothing.
    void showMessage(const char* text) override;
    // The warning beep through the message service.
    void beep() { viewMessageService()->beep(); }
    // The beeps the headless service was asked for.
    int viewHeadlessBeeps() const noexcept { return headless_messages_.beeps; }
    // The headless service's display and prompt (see HeadlessMessageService).
    using MessageDisplay = HeadlessMessageService::Display;
    using PromptDisplay = HeadlessMessageService::Prompt;
    void setMessageDisplay(MessageDisplay display) { headless_messages_.display = std::move(display); }
    void setPromptDisplay(PromptDisplay display) { headless_messages_.prompt = std::move(display); }

    // The compiled-in string-table text of an id, or null when the table has
    // none.
    static const char* viewString(std::int32_t text_id);
    // Copies a string-table text into buffer (size bytes, cut there, always
    // ended); an id without a text gives an empty string.
    static void loadString(char* buffer, std::size_t size, std::int32_t text_id);

    // A string-table text shown: with a caption id above 0 and a non-zero
    // style, in the system box with the caption's text and that style;
    // otherwise in the message dialog (the file layer's form: text id, -1,
    // 0). An id without a text shows nothing. Reports nothing.
    void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) override;
    // The same as a question: *answer TRUE when the box or the dialog ended
    // with OK; FALSE for an id without a text. Reports nothing.
    void askUser(std::int32_t text_id, Boolean* answer, std::int32_t caption_id, std::uint32_t style);
    // A string-table text with %1 (and %2 when second is not null) filled
    // in, shown in the system box without a caption: the style given plus
    // system-modal, or system-modal, information and OK/Cancel for style 0.
    void showFormattedMessage(std::int32_t format_id, const char* first, const char* second, std::uint32_t style);

    // Hands the count texts of an error to the message service's log; keeps
    // nothing and answers -1.
    std::int32_t logError(std::int32_t count, const char* const* texts);
    // After a failed event or step: the pending error (unless display is
    // suppressed or it is a cancel, 10000) is logged as "Error (<code>)",
    // the UI text when there is one, its location and its message, except
    // codes 1 and 20000; every progress display is closed; the UI text and
    // the code are cleared; then, when it was not a cancel, the current
    // picture drops its selection, is refreshed and 'NOTc' is broadcast.
    // Nothing is shown.
    void recoverFromError();
    void endAllProgress();

    // Progress. The usage: beginProgressDisplay (kind, title); around each
    // step progressBegin, reports of fractions of the step, progressEnd;
    // finally endProgressDisplay. Nested work repeats it inside the step's
    // range. While the progress switch is off every call but the display's
    // begin, end and end-all and the busy tick does nothing.
    void beginProgressDisplay(std::int32_t kind, const char* title);
    void endProgressDisplay();
    // Opens a range and reports 1 % of it.
    void progressBegin() override;
    // Reports 99 % of the range and closes it.
    void progressEnd() override;
    // A fraction (0 to 1) of the current range.
    void progressReport(float fraction);
    void progressReportCount(std::int32_t done, std::int32_t total) override;
    void setProgressCount(std::int32_t a, std::int32_t b);
    void setProgressText(const char* text);
    // Names the op under way on the display (kept in progress_text_op,
    // null included, for the walks that read it back).
    void updateProgressBarText(BRED_OP* op);
    // The busy tick; a cancel there is 10000.
    void updateBeachBall() override;
    // Ranges open in the open display (0 without a display).
    std::int32_t viewProgressDepth() const noexcept {
        return progress_bar_ && progress_bar_->viewDisplayDepth() > 0 ? progress_bar_->viewRangeDepth() : 0;
    }
    // The progress switch (on at start); whoever switches it off puts it
    // back as it found it.
    Boolean isProgressDisplayOn() const noexcept { return progress_display_on_; }
    void setProgressDisplayOn(Boolean on) noexcept { progress_display_on_ = on; }
    // A display function on the headless progress service (the fraction
    // reached, false to stop), for embedders without a dialog: installing
    // one (or none) closes every open display, and a function opens one
    // display that lasts until the next installation.
    using ProgressDisplay = HeadlessProgressService::Display;
    void setProgressDisplay(ProgressDisplay display);
    // The headless service's busy tick (false to stop).
    using BeachBallDisplay = HeadlessProgressService::Busy;
    void setBeachBallDisplay(BeachBallDisplay display);
    // The displays the session's callers opened: counted, with the title of
    // the latest and the op it names.
    std::int32_t progress_displays_open = 0;
    std::int32_t progress_displays_begun = 0;
    std::string progress_display_name;
    BRED_OP* progress_text_op = nullptr;

    // Hands one rendered frame to the host's render callback as
    // device-independent rows at its depth: 24 or 32 bits per pixel, any
    // other depth -3 at "SESSION::renderFrameToHost( PIX_STORE *, int )" and
    // nothing handed. A failure is shown and cleared as in user-interface
    // code. Without a callback nothing.
    void renderFrameToHost(PIX_STORE* store, std::int32_t frame_value);
    // The main window's road: without a render callback renderFrameToHost
    // hands the store itself to this receiver (none: nothing).
    using FrameReceiver = std::function<void(PIX_STORE* frame)>;
    void setFrameReceiver(FrameReceiver receiver) { frame_receiver_ = std::move(receiver); }

    // The cross hair that marks a point on a picture (the clone source):
    // arms of 20 by 20, made with the session and deleted with it; null when
    // it could not be made.
    class CROSS_HAIR* viewCrossHair() const noexcept { return cross_hair_; }

private:
    void makeProgressBar();
    void makeCrossHair();
    CROSS_HAIR* cross_hair_ = nullptr;  // owned
    HeadlessMessageService headless_messages_;
    MessageService* message_service_ = nullptr;
    PROGRESS_BAR* progress_bar_ = nullptr;  // owned
    IRenderCallback* render_callback_ = nullptr;
    FrameReceiver frame_receiver_;
    Boolean progress_display_on_ = TRUE;

public:
    // ===== end of messages, errors and progress, and the cross hair =====

    // The folder that holds the program (ending with '/'); the session's
    // folders are built from it. *out points into the session.
    void viewProgramDir(VL_PATH** out) { *out = &program_dir_; }

    // Undo depth handed to page caches: 1 by default, 1 to 25.
    std::int32_t undo_levels = 1;
    std::int32_t viewUndoLevels() const noexcept override { return undo_levels; }
    // The "-u" rule for the text that follows the option (null: none), read
    // as "%d" reads it: 1 to 25 is taken; above 25 prints "error: undo
    // levels: %d provided exceeds the undo level limit: %d\nUsing default."
    // and takes 1; anything else takes 1. Then "\nUndo level set at: " and
    // the level are printed and flushed.
    void setUndoLevelsFromOption(const char* number);

    // The engine's cache manager and the memory list of pages (null when they
    // could not be made).
    void viewCacheManager(CACHE_MANAGER** out) const noexcept override { *out = cache_manager_; }
    void viewPageMemoryList(PAGE_MEMORY_LIST** out) const noexcept override { *out = page_memory_list_; }

    // The scratch folder (ending with '/'): private to this process, made on
    // first use under the scratch parent (setScratchParent; else
    // $XDG_RUNTIME_DIR or the system's temporary folder), and deleted with
    // what it holds when the session ends. Null when it cannot be made.
    void viewScratchPath(VL_PATH** out);
    // The folder under which the scratch folder is made (the "ScratchDir"
    // preference); only before the first scratch use.
    void setScratchParent(const std::string& parent) { scratch_parent_ = parent; }
    // The scratch manager over the scratch folder, made with the folder (it
    // sweeps the folders of ended runs and empties its own); null when the
    // folder cannot be made.
    void viewScratchManager(SCRATCH_MANAGER** out);
    // A new scratch file path "store_" + five digits in the scratch folder,
    // from the scratch manager's raster manager; the file is created empty in
    // the same step, so the name is this caller's. The path belongs to the
    // manager and is replaced by the next call.
    void genScratchPathName(VL_PATH** out) override;

    // The object file a raster manager was made for (null for none).
    PERS_OBJECT_FILE* viewObjectFileOf(OP_RASTER_MGR* manager) override;

    // What the pixel layer asks: the palette's background colour (null
    // until one is set, setBackgroundColor); scratch stores are the scratch manager's simple
    // stores; a picture is redrawn through its own broadcasts to the canvas
    // layers that show it (a tile as it is, or the picture's whole box).
    COLOR* viewBackgroundColor() override { return color_pair_[1]; }
    void newScratchStore(PIX_STORE** store_ptr) override;
    void removeScratchStore(PIX_STORE* store_ptr) override;
    // Temporary stores: the scratch manager's native raster files.
    void newTmpStore(PIX_STORE** store_ptr) override;
    void updateDisplay(PICTURE* picture, TILE* tile) override;
    void invalidateDisplay(PICTURE* picture) override;

    // ----- What the shapes and their tools use (session_shapes.cpp): the
    // session is the shapes' host (GEOMETRY_HOST) while it exists.

    // The current picture and edit window (set through setCurrentBred and
    // setCurrentPicture, below).
    void viewCurrentPicture(PICTURE** out) const noexcept { *out = current_picture_; }
    void viewCurrentBred(BRED** out) const noexcept { *out = current_bred_; }
    // The raster manager of the scratch folder (made with the first scratch
    // name); nothing is written when out is null.
    void viewScratchRasterMgr(OP_RASTER_MGR** out);
    // The "Antialias" preference.
    Boolean isAntialiasOn() const noexcept { return antialias_; }
    void setAntialias(Boolean on) noexcept { antialias_ = on; }
    // ----- Change notices to the application: a four-character code (such
    // as 'NOTc', the picture's structure changed) kept in order until the
    // application, or a test, reads and clears them.
    static constexpr std::uint32_t NOTICE_STRUCTURE_CHANGED = CHANGE_NOTICE;
    void notifyApplication(std::uint32_t code) {
        try {
            application_notices.push_back(code);
        } catch (const std::bad_alloc&) {
        }
    }
    std::vector<std::uint32_t> application_notices;
    // ----- end of the change notices
    // The op being handled at the moment (set by an edit window while it
    // forwards an event or performs an op; null otherwise).
    BRED_OP* viewCurrentOp() const noexcept { return current_op_; }
    void setCurrentOp(BRED_OP* op) noexcept { current_op_ = op; }
    // The operation of the current tool: the tool manager's, else the one
    // set here (null: none).
    BRED_OP* viewCurrentTool() const noexcept;
    void setCurrentTool(BRED_OP* op) noexcept { current_tool_ = op; }
    // The names the progress display shows for ops (not owned; null: each
    // op's own name), and the name of one op through it.
    void setOpNameTable(OpNameTable* table) noexcept { op_name_table_ = table; }
    const char* viewOpName(BRED_OP* op);
    // TRUE when the "Pressure" preference is on and the pressure-input word
    // is not 0.
    Boolean isPressureMode() const noexcept override {
        return pressure_preference && pressure_input != 0 ? TRUE : FALSE;
    }
    // The one pixel-vector list shared by the engine's area walks: a bucket
    // of SESSION_SHARED_LIST_BUCKET GRAY8 pixels, made on first use, deleted
    // with the session. Its users clear it and set its pixel type and scale
    // before each use; nothing locks it. Null with 1 reported when it cannot
    // be made.
    PIX_VEC_LIST* viewSharedPixVecList();
    TOOL_MANAGER* viewToolManager() const noexcept { return tool_manager_; }
    void setToolManager(TOOL_MANAGER* manager) noexcept { tool_manager_ = manager; }

    Boolean event_handled = FALSE;  // set by the operations' event dispatch
    Boolean pressure_preference = FALSE;
    std::int16_t pressure_input = 0;
    Boolean continuous = FALSE;  // copied from the current painting operation
    // The medium's transfer byte, handed on by the painting operations
    // (GRAPHIST_GI_OP::setMediumTransfer) for the tool's painting.
    void setMediumTransfer(char transfer) noexcept { medium_transfer_ = transfer; }
    char viewMediumTransfer() const noexcept { return medium_transfer_; }
    char medium_transfer_ = 0;

    // GEOMETRY_HOST (updateBeachBall is above).
    Boolean viewCurrentPictureState(Boolean* importing_animation) override;
    Boolean viewPictureRasterMgr(OP_RASTER_MGR** mgr) override;
    void viewTemporaryRasterMgr(OP_RASTER_MGR** mgr) override { viewScratchRasterMgr(mgr); }
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override;
    void redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) override;
    Boolean viewCurrentPictureSize(std::int32_t* width, std::int32_t* height) override;
    // The current picture is shown at full resolution (factor 1) until
    // pictures keep a fast mode of their own.
    Boolean viewCurrentFastModeFactor(std::int32_t* factor) override;
    // The current picture's updates are suspended (an interactive edit of
    // it is under way); FALSE without a current picture.
    Boolean areUpdatesSuspended() override;
    Boolean isSamplingContinuous() const override { return continuous; }
    // The tool manager's current tool (0 without a tool manager).
    std::int32_t viewCurrentToolCode() const override;
    void addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) override;
    void removeShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) override;
    void invertDot(RBAND_REND_LAYER* layer, const FLOAT_POINT& point) override;
    // The current edit window and its canvas.
    void viewCurrentEditWindow(BRED** bred, Q418_CANVAS** canvas) override;
    float viewZoomFactor(Q418_CANVAS* canvas) override;
    // The kind of the tool manager's current operation.
    std::int16_t viewCurrentToolKind() override;
    // The current operation performed on the current edit window.
    void performCurrentTool() override;
    // Presses, drags and releases to the current operation's handlers.
    void passEventToCurrentTool(Otype event_type, Q418_EVENT& event, BRED* bred) override;
    void refreshCanvas(Q418_CANVAS* canvas) override;
    // The "Antialias" preference, for the regions the geometry makes.
    Boolean viewAntialiasPreference() const override { return antialias_; }

    // The Bezier tool (the one instance the tool manager and the windows
    // reach too).
    BRED_OP* viewBezierToolOp();
    // The picture rotation the Rotate Image dialog performs, one for the
    // session's run: made on first request, deleted with the session. Out
    // of memory: 1 and *out null.
    void viewRotatePicOp(ROTATE_PIC_OP** out);
    // The display colour handed to the picture's overlay layers (the
    // palette's foreground colour, not owned; null until one is set).
    COLOR* viewForegroundColor() const noexcept { return foreground_color; }
    COLOR* foreground_color = nullptr;

    // ===== Brushes, fills and textures (session_brushes.cpp) =====
    // What the brush-driven operations read of the tool settings, the brush
    // palette and the Texture page. The palette and the page are reached
    // through optional interfaces (engine/model/session/brush_services.h);
    // without them, and without a setting made here, each answer is a plain
    // default. Nothing here is owned but the fill interpreter.

    // The palette and the Texture page (not owned; null: none).
    void setBrushPaletteService(BrushPaletteService* service) noexcept { brush_palette_ = service; }
    BrushPaletteService* viewBrushPaletteService() const noexcept { return brush_palette_; }
    void setTexturePickService(TexturePickService* service) noexcept { texture_pick_ = service; }
    TexturePickService* viewTexturePickService() const noexcept { return texture_pick_; }
    // The colour palettes a colour pick shows its colour in
    // (engine/model/session/palette_colors.h; not owned; null: none).
    void setPaletteColorService(PaletteColorService* service) noexcept { palette_colors_ = service; }
    PaletteColorService* viewPaletteColorService() const noexcept { return palette_colors_; }
    // The palette's current stroke shape (one of the process-wide stroke
    // shapes, set by whoever owns them; null: none).
    void viewCurrentStrokeShape(GEOM_COMP** out) const noexcept { *out = current_stroke_shape_; }
    void setCurrentStrokeShape(GEOM_COMP* shape) noexcept { current_stroke_shape_ = shape; }
    // The brush at the palette's current indices (null without a palette).
    void viewCurrentBrush(GEOM_INTERP** out);
    // The session's fill interpreter, made on first request (null with 1
    // reported when it cannot be made).
    void viewFillInterp(GEOM_INTERP** out);
    // The Line tool's line brush ("LineBrush"), made on first request (null
    // with 1 reported when it cannot be made).
    void viewLineBrush(GEOM_INTERP** out);
    // The host's use of its background image ("UseBackgroundFlag"), TRUE at
    // start; the image itself is the store in pointer slot 0.
    Boolean viewUseBackgroundFlag() const noexcept { return use_background_; }
    void setUseBackgroundFlag(Boolean on) noexcept { use_background_ = on; }
    // Another fill interpreter made the current one (not owned; null or the
    // session's own: the session's own again).
    void setFillInterp(GEOM_INTERP* interp) noexcept;
    // Whether the current picture's region layer is turned around (FALSE
    // without a picture).
    void viewRegionLayerFlag(Boolean* out) const noexcept;
    void setRegionLayerFlag(Boolean flag) noexcept { region_layer_flag_ = flag; }
    // The effect-scaling switch: set when the session is made and never
    // cleared; while it is on, the effect operations whose sizes follow the
    // object's scale rescale them in scaleBy.
    Boolean viewScaleEffects() const noexcept { return scale_effects_; }
    // The tool settings: the channel choice as a pixel type (1 all
    // channels), the spacing percent (kept as 100 minus it) and the fade
    // rate (0 when fading is off).
    void viewToolOption(std::int32_t* out) const noexcept { *out = tool_option_; }
    void setToolOption(std::int32_t pixel_type) noexcept { tool_option_ = pixel_type; }
    void viewInverseToolPercent(std::int32_t* out) const noexcept { *out = 100 - tool_spacing_percent_; }
    void setToolSpacingPercent(std::int32_t percent) noexcept { tool_spacing_percent_ = percent; }
    void viewFadeRate(std::int32_t* out) const noexcept { *out = fade_rate_; }
    void setFadeRate(std::int32_t rate) noexcept { fade_rate_ = rate; }
    // The fade getter the painting operations pass to their tip's setFade:
    // the tool settings' fade as the Fade page keeps it, 0 when fading is
    // off, else the rate 1..100 (a stored rate below 0 reads as off, one above
    // 100 as 100, so that a tip's fade step never runs below zero).
    void viewToolFade(int* out) const noexcept { *out = fade_rate_ < 0 ? 0 : fade_rate_ > 100 ? 100 : fade_rate_; }
    // The current texture (not owned; null: none). Setting one while the
    // current picture is a reduced copy first lets the registered texture
    // hook build the texture's offline store (TEXTURE::createOfflinePixStore).
    void viewCurrentTexture(ATTENUATOR** out) const noexcept { *out = current_texture_; }
    void setCurrentTexture(ATTENUATOR* texture);
    using TextureHook = void (*)(ATTENUATOR* texture);
    static void registerCurrentTextureHook(TextureHook hook) noexcept;
    // The current texture library (not owned; null: none).
    class TEXTURE_LIBRARY* viewCurrentTextureLib() const noexcept { return current_texture_lib_; }
    void setCurrentTextureLib(class TEXTURE_LIBRARY* library) noexcept { current_texture_lib_ = library; }
    // The current pattern library (not owned; null: none).
    class PATTERN_LIBRARY* viewCurrentPatternLib() const noexcept { return current_pattern_lib_; }
    void setCurrentPatternLib(class PATTERN_LIBRARY* library) noexcept { current_pattern_lib_ = library; }
    // The library caches and folders, the registered session parts made on
    // first request (null: none registered, or out of memory: 1 at
    // "SESSION::viewTextureLibCache( )", ...).
    class TEXTURE_LIB_CACHE* viewTextureLibCache();
    class PATTERN_LIB_CACHE* viewPatternLibCache();
    class BRUSH_LIB_CACHE* viewBrushLibCache();
    class TEXTURE_LIB_DIRECTORY* viewCurrentTextureLibDir();
    class PATTERN_LIB_DIRECTORY* viewCurrentPatternLibDir();
    class BRUSH_LIB_DIRECTORY* viewCurrentBrushLibDir();
    // The flag of the last brush preset applied.
    void setPresetFlag(Boolean flag) noexcept { preset_flag_ = flag; }
    Boolean viewPresetFlag() const noexcept { return preset_flag_; }
    // The session's mask-move op (made on first request, deleted with the
    // session); out of memory: 1 and *out null.
    void viewMaskMoveOp(MASK_MOVE_OP** out);
    // The palette's current indices, opacity and spacing (4, 0, 2; 1.0; 25
    // without a palette); the brush at given indices (null without one).
    void viewPaletteBrushIndices(std::uint8_t* index, std::uint8_t* shape_row, std::uint8_t* size_row);
    float viewPaletteOpacity();
    std::int32_t viewPaletteSpacing();
    BRUSH* viewPaletteBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row);
    // The Texture page's switch (FALSE without the page).
    Boolean isTextureOn();
    // ===== end of brushes, fills and textures =====

    // ----- The windows' cursors: set for an op or reset through the
    // application's cursor service (engine/model/session/canvas_services.h;
    // not owned; null: none, and no cursor is set).
    class CursorService* cursor_service_ = nullptr;  // declares ::CursorService
    void setCursorService(CursorService* service) noexcept { cursor_service_ = service; }
    CursorService* viewCursorService() const noexcept { return cursor_service_; }
    // ----- end of the windows' cursors

private:
    void makeServices();

    PICTURE* current_picture_ = nullptr;
    BRED* current_bred_ = nullptr;
    BRED_OP* current_op_ = nullptr;
    BRED_OP* current_tool_ = nullptr;
    OpNameTable* op_name_table_ = nullptr;
    TOOL_MANAGER* tool_manager_ = nullptr;
    Boolean antialias_ = TRUE;

    VL_PATH program_dir_{true};
    CACHE_MANAGER* cache_manager_ = nullptr;
    PAGE_MEMORY_LIST* page_memory_list_ = nullptr;
    VL_PATH* scratch_path_ = nullptr;
    std::string scratch_parent_;
    SCRATCH_MANAGER* scratch_manager_ = nullptr;
    PIX_VEC_LIST* shared_pix_vec_list_ = nullptr;
    // Brushes, fills and textures (see above).
    BrushPaletteService* brush_palette_ = nullptr;
    Boolean use_background_ = TRUE;
    PaletteColorService* palette_colors_ = nullptr;
    TexturePickService* texture_pick_ = nullptr;
    GEOM_COMP* current_stroke_shape_ = nullptr;
    FILL_INTERP* fill_interp_ = nullptr;  // owned
    GEOM_INTERP* lent_fill_interp_ = nullptr;  // set in its place; not owned
    Boolean region_layer_flag_ = FALSE;
    const Boolean scale_effects_ = TRUE;
    std::int32_t tool_option_ = 1;
    std::int32_t tool_spacing_percent_ = 25;
    std::int32_t fade_rate_ = 0;
    ATTENUATOR* current_texture_ = nullptr;
    class TEXTURE_LIBRARY* current_texture_lib_ = nullptr;
    class PATTERN_LIBRARY* current_pattern_lib_ = nullptr;
    Boolean preset_flag_ = FALSE;

    // ----- The picture folder and the pictures made in it
    // (session_pictures.cpp). A minimal form until the picture cache lands:
    // the pictures the whole-picture commands make are handed to the
    // session, which deletes them when it ends, before its cache manager.
public:
    // The session's picture folder "picture_folder" (path ending with '/',
    // compression mode 0: files written as they are), made on first use
    // inside the scratch folder, or inside the parent set by
    // setPictureFolderParent. The directory belongs to the session. Null
    // out: -3; the folder cannot be made: -1520 "Create directory error"
    // and *out null.
    void viewCurrentPicDir(PICTURE_DIRECTORY** out);
    // The folder under which the picture folder is made; only before its
    // first use. A folder made under the scratch folder goes with it;
    // one made under a parent given here stays, with the files in it.
    void setPictureFolderParent(const std::string& parent) { picture_folder_parent_ = parent; }
    // Takes over a picture (null: nothing): it is deleted with the session.
    // Out of memory: 1, the picture not taken.
    void adoptPicture(PICTURE* picture);
    const std::vector<PICTURE*>& viewAdoptedPictures() const noexcept { return adopted_pictures_; }
    // ----- The picture cache (session_pictures.cpp): the session's one
    // PICTURE_CACHE (engine/model/picture/picture_cache.h), made on first
    // request; every picture still in it is deleted with it when the
    // session ends, before the adopted pictures and the scratch manager.
    // Out of memory: 1 at "SESSION::viewPictureCache( PICTURE_CACHE ** )",
    // *out null.
    void viewPictureCache(class PICTURE_CACHE** out);

private:
    class PICTURE_CACHE* picture_file_cache_ = nullptr;

public:
    // ----- end of the picture cache

    // ===== Pictures handed to the session (session_src_pictures.cpp) =====
    // A minimal cache of pictures handed over under a name (a mask scene, a
    // picture made for a document), each with the store it shows. The cache
    // counts its users per picture. A picture stays for as long as its
    // name holds it: its users' releases never delete it; a picture the
    // cache does not hold is never touched by a release. (The source slots
    // the lens-transform ops read are SRC_PICTURE's, below.)
public:
    static constexpr std::int16_t HELD_PICTURE_COUNT = 10;
    // The source slots the key-frame notes below cover.
    static constexpr std::int16_t SRC_SLOT_COUNT = 10;
    // Names place 1..10 and hands its picture to the cache (with the store
    // it shows, owned from then on; either may be null). An empty name
    // clears the place; the previous picture leaves it and goes once its
    // last user has released it. Place outside 1..10: -3 at
    // "SESSION::setSrcSlotPicture( )", nothing taken; out of memory: 1.
    void setSrcSlotPicture(std::int32_t slot, const char* name, PICTURE* picture, PIX_STORE* store);
    // TRUE when place 1..10 names no picture; FALSE for other numbers.
    Boolean isHeldPlaceEmpty(std::int32_t slot) const noexcept;
    // The picture of place 1..10, with one user counted for the caller (who
    // releases it with releaseSlotPicture); keep is not read (a place keeps
    // its picture while it names it). A place without a picture and a place
    // outside 1..10: -3 at "SESSION::openSlotPicture( )"; out of memory: 1
    // there. *out null after a failure.
    void openSlotPicture(std::int32_t slot, Boolean keep, PICTURE** out);
    // The picture cache's removal of a picture for one user (see above).
    void releaseSlotPicture(PICTURE* picture);
    // Users counted now for a picture of the cache (-1: not in the cache).
    std::int32_t viewPictureCacheUsers(const PICTURE* picture) const noexcept;
    // A new store of newScratchStore, or null with the failure reported
    // (without a scratch folder: -3 at location).
    PIX_STORE* makeScratchStore(const char* location);
    // A store of newScratchStore (a slot's store, a render's scratch) let
    // go: its data freed, off the scratch manager's lists, deleted. Null:
    // nothing. Reports nothing; a pending failure stays as it was.
    void deleteScratchStore(PIX_STORE* store) noexcept;

private:
    struct CACHED_PICTURE {
        PICTURE* picture = nullptr;  // owned
        PIX_STORE* store = nullptr;  // owned (null: none)
        std::int32_t users = 0;
        std::int32_t slot = 0;       // the slot naming it (0: none)
    };
    // Deletes a cache entry's picture and store (the current picture is
    // unset when it is that picture).
    void deleteCachedPicture(CACHED_PICTURE& entry) noexcept;
    // Every place and slot emptied and every cached picture deleted
    // (session end).
    void releaseSrcPictures() noexcept;
    // The names of the places (empty: none) and their pictures.
    struct HELD_PLACE {
        std::string name;
        PICTURE* picture = nullptr;
    };
    HELD_PLACE held_places_[HELD_PICTURE_COUNT];
    std::vector<CACHED_PICTURE> picture_cache_;

    // ----- Key frames, a closed picture (session_src_pictures.cpp)
public:
    // Notes what every source slot (SRC_PICTURE) shows at a key frame (the
    // frame's open file object is the key; notes are replaced, and
    // forgotten with forgetKeyFrame before the file object goes).
    void noteSlotsAtKeyFrame(const class PERS_OBJECT_FILE* frame);
    void forgetKeyFrame(const PERS_OBJECT_FILE* frame) noexcept;
    // TRUE when source slot 1..10 showed another picture (another name, or
    // the slot was named or given a picture again) at the two noted key
    // frames; FALSE when either frame has no notes.
    Boolean isSlotChangedBetween(std::int32_t slot, const PERS_OBJECT_FILE* from, const PERS_OBJECT_FILE* to) const;
    // A picture closed for good: every place and every source slot showing
    // it is emptied, without the picture being touched (its cache entry
    // stays for its users).
    void releaseSrcPicture(PICTURE* picture);
    // Takes the picture out of the picture cache when nobody has it open
    // through the cache: the caller owns it from then on, and the store it
    // shows (*store, null when none) to be let go with deleteScratchStore once
    // the picture is gone. FALSE (nothing taken) when the cache does not
    // hold it or it still has users.
    Boolean takeCachedPicture(PICTURE* picture, PIX_STORE** store);
    // Hands an adopted picture back to the caller: TRUE when the session had
    // adopted it (the caller owns it now).
    Boolean disownPicture(PICTURE* picture) noexcept;

private:
    struct SLOT_STATE {
        std::string name;
        std::uint32_t version = 0;
    };
    struct KEY_FRAME_NOTE {
        const PERS_OBJECT_FILE* frame = nullptr;
        SLOT_STATE slots[SRC_SLOT_COUNT];
    };
    std::vector<KEY_FRAME_NOTE> key_frame_notes_;
    // ===== end of source pictures =====

private:
    // Deletes the adopted pictures (the current picture is unset when it is
    // one of them) and the directory; empties and removes the picture
    // folder when it lies in the scratch folder.
    void releasePictures();

    PICTURE_DIRECTORY* picture_folder_ = nullptr;
    std::string picture_folder_parent_;
    Boolean picture_folder_in_scratch_ = FALSE;
    std::vector<PICTURE*> adopted_pictures_;
    ROTATE_PIC_OP* rotate_pic_op_ = nullptr;  // owned, made on first request

    // ----- The build-up effect: what painting goes through while a tool's
    // build-up is on. The session makes its own BUILD_UP_EFFECT (class id
    // 170, no object file) at start through the class factory's maker of the
    // class (none made when no maker is registered) and deletes it at the
    // end; setBuildUpEffect hands out another one instead (borrowed). Live
    // raster ops take it when they paint with build-up.
public:
    static constexpr Otype BUILD_UP_EFFECT_CLASS_ID = 170;
    class EFFECT* viewBuildUpEffect() const noexcept { return build_up_effect_; }
    void setBuildUpEffect(EFFECT* effect) noexcept { build_up_effect_ = effect; }

private:
    // Out of memory: the start-up failure.
    void makeBuildUpEffect();
    EFFECT* build_up_effect_ = nullptr;
    EFFECT* own_build_up_effect_ = nullptr;

    // ===== The clip operation and the lens editor (session_clip.cpp) =====
    // The session's one live clip op (engine/model/ops/clip_op.h), the
    // cached object of its getter; and the application's lens editor, through
    // which the clip conversion removes a lens's ops
    // (engine/model/session/lens_editor_services.h).
public:
    // Out of memory: 1 at "SESSION::viewClipOp( CLIP_OP ** )" and *out null.
    void viewClipOp(class CLIP_OP** out);
    // The text tool's ops (DEFINE_TEXT_OP and MODIFY_TEXT_OP of the text
    // layer, its session parts): made on first request; null when the text
    // layer registered none, and after 1 at "SESSION::viewDefineTextOp( )"
    // (or ...ModifyTextOp) when one cannot be made.
    void viewDefineTextOp(BRED_OP** out);
    void viewModifyTextOp(BRED_OP** out);
    // The lens editor (not owned; null: none).
    void setLensEditorService(class LensEditorService* service) noexcept { lens_editor_ = service; }
    LensEditorService* viewLensEditorService() const noexcept { return lens_editor_; }
    // Removes an op of the lens through the lens editor, or, without one,
    // through the lens itself.
    void removeLensOp(class GRAPHIC* lens, BRED_OP* op);

private:
    LensEditorService* lens_editor_ = nullptr;
    // ===== end of the clip operation and the lens editor =====

    // ----- The transform ops' services (session_transforms.cpp). A minimal
    // form until the tool manager and the palettes land: the session's rotate
    // op (made on first request, deleted with the session) and the transform
    // centre handed to it, the snap-to-pixel switch, the alert asked before
    // lenses holding an image clip are transformed, and the change codes
    // broadcast to the tool windows, which are only kept.
public:
    // The session's rotate op; out of memory: 1 and *out null.
    void viewRotateOp(class ROTATE_OP** out);
    // The session's shear op; out of memory: 1 and *out null.
    void viewShearOp(class SHEAR_OP** out);
    // The session's perspective op; out of memory: 1 and *out null.
    void viewPerspectiveOp(class PERSPECTIVE_OP** out);
    // The session's scale op (the Scale tool's); out of memory: 1 and *out
    // null.
    void viewScaleOp(class SCALE_OP** out);
    // The scale op's two handle variants (kinds 79 and 91) the image view
    // hands over to on a handle; out of memory: 1 and *out null.
    void viewScaleHandleOp(class SCALE_OP** out);
    void viewMoveScaleHandleOp(class SCALE_OP** out);
    // The session's move op (the Select/Move tool's); out of memory: 1 and
    // *out null.
    void viewMoveOp(class MOVE_OP** out);
    // The session's source drag op (the lens-transform op's source); out of
    // memory: 1 and *out null.
    void viewDragOp(class SRC_MOVE_OP** out);
    // ----- The magic wand and the layout box (session_tool_services.cpp).
    // The magic wand's fast-mode refusal (message 4093).
    static constexpr std::int32_t STR_GROW_FAST_MODE = 4093;
    // The session's grow op, made on first request and kept while the
    // session lives; out of memory: 1 and *out null.
    void viewGrowOp(class GROW_OP** out);
    // The image view's handle box and the library areas the layout op
    // reads (engine/model/session/layout_services.h; null: none).
    void setHandleBoxView(class HandleBoxView* view) noexcept { handle_box_view_ = view; }
    HandleBoxView* viewHandleBoxView() const noexcept { return handle_box_view_; }
    void setLibraryAreaService(class LibraryAreaService* service) noexcept { library_areas_ = service; }
    LibraryAreaService* viewLibraryAreaService() const noexcept { return library_areas_; }
    HandleBoxView* handle_box_view_ = nullptr;         // not owned
    LibraryAreaService* library_areas_ = nullptr;      // not owned
    // ----- end of the magic wand and the layout box
    // With a point: the centre of the session's transform ops (made when
    // needed), their centre-set flags set; null: those flags cleared.
    void setTransformCenter(const FLOAT_POINT* centre);
    // The "Snap to Pixel" switch of the move tools (on at start).
    Boolean isSnapToPixel() const noexcept { return snap_to_pixel_; }
    void setSnapToPixel(Boolean on) noexcept { snap_to_pixel_ = on; }
    // The image-clip alert: asked through the user prompt while its "Show
    // This Alert Next Time" box is ticked (TRUE for Proceed), else answered
    // TRUE without asking. The box is ticked at start.
    Boolean askImageClipAlert();
    Boolean isImageClipAlertShown() const noexcept { return image_clip_alert_shown_; }
    void setImageClipAlertShown(Boolean shown) noexcept { image_clip_alert_shown_ = shown; }

private:
    // The ops, deleted with the holder (after the session's own clean-up).
    struct TransformOps;
    struct TransformOpsHolder {
        TransformOps* ops = nullptr;
        ~TransformOpsHolder();
    };
    TransformOpsHolder transform_ops_;
    Boolean snap_to_pixel_ = TRUE;
    Boolean image_clip_alert_shown_ = TRUE;
    // ----- end of the transform ops' services

    // ===== The engine's clipboards and the system clipboard
    // (session_clipboard.cpp) =====
    // The object clipboard is a SELECTION of the session's own (no
    // picture's): it owns the copies it holds, which belong to no picture,
    // and deletes them when it is emptied and when the session ends. The op
    // clipboard (engine/model/ops/transfer_op.h) is made with the first
    // request and deleted with the session. The system clipboard and the
    // Operation Mask dialog are reached through optional services
    // (engine/model/session/clipboard_services.h).
public:
    SELECTION* viewSelection();
    // Out of memory: 1 and *out null (see OP_CLIPBOARD's constructor).
    void viewOpClipboard(class OP_CLIPBOARD** out);
    // Deletes everything the object clipboard holds and empties it.
    void emptyObjectClipboard();
    void setClipboardService(class ClipboardService* service) noexcept { clipboard_service_ = service; }
    ClipboardService* viewClipboardService() const noexcept { return clipboard_service_; }
    void setOpMaskPickService(class OpMaskPickService* service) noexcept { op_mask_pick_ = service; }
    OpMaskPickService* viewOpMaskPickService() const noexcept { return op_mask_pick_; }
    // The clipboard export: the pixels of the box (clipped to the
    // picture's current store, or to its display store when it has no
    // current store) as ARGB rows into the service's buffer,
    // offered on the system clipboard with the private type. Nothing for an
    // empty box, without a store or without a service. Once an image has
    // gone out the own-format mark is set and stays set.
    void exportBoxToClipboard(PICTURE* picture, const BBOX& box);
    Boolean hasExportedImage() const noexcept { return own_clipboard_format_; }

private:
    // Called by the destructor before the scratch manager goes.
    void releaseClipboards() noexcept;
    SELECTION* object_clipboard_ = nullptr;  // owned
    OP_CLIPBOARD* op_clipboard_ = nullptr;   // owned
    ClipboardService* clipboard_service_ = nullptr;
    OpMaskPickService* op_mask_pick_ = nullptr;
    Boolean own_clipboard_format_ = FALSE;
    // ===== end of the clipboards =====

    // ===== Preferences and working folders (session_preferences.cpp) =====
    // The "General" section of the program's profile (platform/profile.h),
    // injected and not owned; without one nothing is read or written and
    // every preference keeps its start value. The seven working folders are
    // built under the data folder by initializePreferences; until then they
    // are empty texts. Library folders end with '/', the sound, export and
    // index paths do not.
public:
    void setProfile(platform::Profile* profile) noexcept { profile_ = profile; }
    platform::Profile* viewProfile() const noexcept { return profile_; }
    // Writes the program's own section ("Apps") after the session's keys.
    using AppsWriter = std::function<void(platform::Profile& profile)>;
    void setAppsWriter(AppsWriter writer) { apps_writer_ = std::move(writer); }
    // The profile section the session keeps its preferences in.
    static constexpr const char* PREFERENCES_SECTION = "General";
    // Builds the folders under data_folder (empty: the XDG data folder +
    // "Tallowin/"): "Temporary Items/" (made) + "QVX Cache Folder/" is the
    // scratch folder's parent, "Still TW Library/", "Animation TW Library/",
    // "Sound Clip Dir" and "Export Image" are made, "SoundIndex" is not, and
    // the plug-in folder is the data folder itself. Then reads the
    // preferences; the scratch files go under "ScratchDir" (made when
    // missing) unless the scratch folder is made already. A folder that
    // cannot be made: -1520 "Create directory error", the preferences not
    // read.
    void initializePreferences(const std::string& data_folder);
    // Reads the fourteen keys: the integers with their start values as
    // defaults ("GridWidth" and "GridHeight" as whole numbers); "PlugInDir"
    // and "ScratchDir" only when the path exists, the other folders as read.
    void loadPreferences();
    // Writes the fourteen keys in that order, then the "Apps" section, and
    // makes the profile lasting. A profile that cannot be saved: -1512
    // "File error" at "SESSION::savePreferences( )".
    void savePreferences();
    // The preferences dialog's values: a changed percent sets the opacity
    // of the current window's shown layers (only with a current edit window
    // and picture); then, with or without one, the values are kept (the
    // percents truncated; pressure only when pen pressure is offered; the
    // low bytes of the switches) and the preferences saved. The sixth
    // argument is not read.
    void setPreferences(float reveal_percent, float mask_percent, std::int32_t antialias, std::uint32_t pressure,
                        std::int32_t brush_preview, std::int32_t unused, const char* plug_in_folder,
                        const char* scratch_folder);

    std::int32_t reveal_layer_percent = 80;  // "RevealLayer"
    std::int32_t mask_layer_percent = 60;    // "MaskLayer"
    float grid_width = 64.0f;                // "GridWidth"
    float grid_height = 64.0f;               // "GridHeight"
    std::int32_t pressure = 0;               // "Pressure"
    std::uint8_t brush_preview = 0;          // "BrushPrev"
    // Pen pressure is offered and counts only when this and pressure are
    // both non-zero; the program sets it from its tablet (0: none).
    std::int16_t pressure_capable = 0;
    std::string data_dir;           // the folder the others are built in
    std::string plug_in_dir;        // "PlugInDir"
    std::string scratch_dir;        // "ScratchDir"
    std::string lens_lib_dir;       // "LensLibDir"
    std::string animation_lib_dir;  // "AnimationLibDir"
    std::string sound_clip_dir;     // "SoundClipDir"
    std::string sound_index_file;   // "SoundIndexFile"
    std::string export_image_dir;   // "ExportImageDir"

private:
    platform::Profile* profile_ = nullptr;
    AppsWriter apps_writer_;
    // ===== end of preferences and working folders =====

    // ===== Start-up in stages and the registered parts (session.cpp,
    // session_initialize.cpp) =====
    // The constructors run one start-up: the undo levels of the command
    // line, the progress bar (first, so that a failure of the start-up can
    // be shown), the fill interpreter and the border interpreter; with a
    // configuration, the working folders, the preferences and the scratch
    // manager; the object selection, the op clipboard and the cross hair;
    // then the second stage (initialize); with a configuration, finally the
    // default media library. A step that fails stops the start-up with its
    // failure on the status stack (out of memory: 1 at "SESSION::SESSION( )")
    // and everything made so far but the progress bar is deleted again; such
    // a session writes nothing to the profile and is only to be deleted. The
    // plain constructors touch no folder; createSession
    // (engine/model/session/session_startup.h) is the program's start-up.
    // The parts of higher or later subsystems are made through their
    // registered makers (engine/model/session/session_parts.h).
public:
    SESSION(const struct SessionConfig& config, const struct SessionServices& services);
    // The second stage: the cache manager, the memory list of pages, the
    // cursor manager, the default brush library (with a configuration), the
    // edit-window list, the tool manager, then the cached objects' start
    // values and the brush settings' reset. Out of memory in the first five
    // steps: 1 at "SESSION::initialize( )". On any failure the cached
    // objects made (they keep their buffers in the cache manager's pool),
    // the edit-window list, the tool manager, the cursor manager, the cache
    // manager and the page list are deleted, in that order, and the failure
    // stays.
    void initialize();
    // TRUE once the start-up has run to its end.
    Boolean isStarted() const noexcept { return started_; }
    // The open edit windows (null before the second stage or after a
    // failed start-up).
    class BRED_LIST* viewBredList() const noexcept { return bred_list_; }
    // The registered parts the session holds (null after a failed
    // start-up); viewSessionPart (engine/model/session/session_parts.h)
    // answers one.
    class SessionParts* viewParts() const noexcept { return parts_; }
    // The densitometer palette's reload of its profile section ("InfoBox"),
    // called after the preferences are read, and the service that keeps the
    // media and brush libraries (not owned; null: none).
    using InfoBoxReloader = std::function<void(platform::Profile& profile)>;
    void setInfoBoxReloader(InfoBoxReloader reloader) { info_box_reloader_ = std::move(reloader); }
    void setMediaLibraryService(class MediaLibraryService* service) noexcept { media_service_ = service; }
    MediaLibraryService* viewMediaLibraryService() const noexcept { return media_service_; }

private:
    void construct(int argc, const char* const* argv, const SessionConfig* config, const SessionServices* services);
    // Reports 1 at the constructor's location unless a failure is pending.
    static void reportStartFailure() noexcept;
    // Deletes what initialize made, in its order.
    void undoInitialize() noexcept;
    // Deletes every member but the progress bar, in the end-of-session
    // order, the libraries closed; save: the preferences are written and
    // the brush library committed first (only a session that started).
    void releaseMembers(bool save) noexcept;

    SessionParts* parts_ = nullptr;        // owned
    BRED_LIST* bred_list_ = nullptr;       // owned
    TOOL_MANAGER* owned_tool_manager_ = nullptr;  // the registered part's, when made
    MediaLibraryService* media_service_ = nullptr;
    InfoBoxReloader info_box_reloader_;
    Boolean started_ = FALSE;
    // ===== end of start-up in stages and the registered parts =====

    // ===== The tool manager (tool_manager.cpp) =====
    // The tool UI the tool manager asks for option panes and hands the brush
    // settings to: the brush palette service when one is set, else the
    // session's headless one (engine/model/session/brush_services.h).
public:
    BrushPaletteService* viewToolUi() noexcept {
        return brush_palette_ ? brush_palette_ : static_cast<BrushPaletteService*>(&headless_tool_ui_);
    }
    // Who answers the brush questions (table, choice, opacity, spacing) and
    // takes the brush settings: the application's service when it answers
    // brushes, else the brush box (the BRUSH_SETTINGS part) while it holds a
    // library, else the tool UI above.
    BrushPaletteService* viewBrushSettings() noexcept;
    HeadlessToolUi* viewHeadlessToolUi() noexcept { return &headless_tool_ui_; }

private:
    HeadlessToolUi headless_tool_ui_;
    // ===== end of the tool manager =====

    // ===== The cursor manager, zoom and pan (cursor_manager.cpp, zoom_ops.cpp) =====
    // The cursor manager is the session part SessionPart::CURSOR_MANAGER
    // (engine/model/session/cursor_manager.h): updateCursors hands its
    // current cursor to every open window, and each window entered or left
    // gets the cursor of its op from it. The main window's client area is
    // what a zoom to a dragged box measures against: the application's
    // answer, else a fixed headless size.
public:
    class VL_CURSOR_MANAGER* viewCursorManager() const noexcept;
    using MainClientArea = std::function<void(std::int32_t* width, std::int32_t* height)>;
    void setMainClientArea(MainClientArea area) { main_client_area_ = std::move(area); }
    void viewMainClientSize(std::int32_t* width, std::int32_t* height) const;
    static constexpr std::int32_t HEADLESS_CLIENT_WIDTH = 1024;
    static constexpr std::int32_t HEADLESS_CLIENT_HEIGHT = 768;

private:
    MainClientArea main_client_area_;
    // ===== end of the cursor manager, zoom and pan =====

    // ===== The colour-distance filter and the brush-trace selection =====
public:
    // The session's brush-trace selection tool (session_area_op.cpp), made
    // on first request and kept while the session lives; out of memory: 1
    // and *out null.
    void viewAreaOp(class AREA_OP** out);

private:
    // ===== end of the colour-distance filter and the brush-trace selection =====

    // ===== Snapshots as the session sees them =====
    // The functions every move of a picture to a named snapshot runs (the
    // program's one list; empty when the session starts).
public:
    SNAPSHOT_SHIFT_HOOKS& viewSnapshotShiftHooks() noexcept { return snapshot_shift_hooks_; }

private:
    SNAPSHOT_SHIFT_HOOKS snapshot_shift_hooks_;

public:
    // ===== end of snapshots as the session sees them =====

    // ===== Source-picture slots (src_picture.cpp) =====
    // The ten slots of engine/model/picture/src_picture.h, made on first
    // request and let go (their pictures released) before the picture cache
    // at the end of the session; and the program's opener of the files they
    // name (not owned; null: picture files are opened through the cache).
public:
    // The slot of index 0..9 (null for another index, or when the slots
    // cannot be made: out of memory, 1 at "SESSION::viewSrcSlot( )").
    ::SRC_PICTURE* viewSrcSlot(std::int16_t index);
    void setPictureFileOpener(PictureFileOpener* opener) noexcept { picture_file_opener_ = opener; }
    PictureFileOpener* viewPictureFileOpener() const noexcept { return picture_file_opener_; }

private:
    // Every slot cleared and the slots deleted (the end of the session's
    // source pictures, releaseSrcPictures).
    void releaseSrcSlots() noexcept;
    ::SRC_PICTURE* src_slots_ = nullptr;  // owned: an array of ten
    PictureFileOpener* picture_file_opener_ = nullptr;
    // ===== end of source-picture slots =====

    // ===== Animation import and rendering as the session sees them =====
public:
    // The host's render of a picture's animation (session_anim_render.cpp):
    // the callback installed for the render (the one before put back after
    // it), then PICTURE::renderAnimation; its answer (0: done; a failure was
    // shown and cleared). A null picture renders nothing.
    Status_Code renderPictureAnimation(PICTURE* picture, IRenderCallback* callback, Boolean fast);
    // The host's import of an animation library into an open picture
    // (session_anim_import.cpp), the packed form of
    // PICTURE::importAnimationFile with every frame and the replacements
    // made frame by frame. A large picture is imported at a reduced display
    // resolution: with L the longer side of the picture and o the zoom level
    // of the current edit window showing it, when L / 128 >= 1 and L / 128 +
    // o != 0 the window zooms to -(L / 128) and the picture enters fast
    // mode; afterwards (also after a failure, which stays) it leaves fast
    // mode (the layers changed are replayed at full resolution), the window
    // goes back to level o and the update-suspended flag is cleared. Without
    // a current window showing the picture nothing is zoomed.
    void importAnimationLibrary(PICTURE* picture, VL_PATH* path, OP_LIST_PLACEMENT* placement,
                                std::uint32_t text_count, unsigned char* text_records, std::size_t text_area_length,
                                std::uint32_t source_count, unsigned char* source_records,
                                std::size_t source_area_length);

private:
    // ===== end of animation import and rendering as the session sees them =====

    // ===== Fast mode, previews and picture copies =====
    // ----- The new edit window of a copy (picture copies, colour-mode
    // conversion): through the application's service (not owned; null:
    // none, and openNewBred does nothing).
public:
    void setNewBredService(class NewBredService* service) noexcept { new_bred_service_ = service; }
    void openNewBred(PICTURE* picture);

private:
    NewBredService* new_bred_service_ = nullptr;
    // ===== end of fast mode, previews and picture copies =====

    // ===== Mask scenes =====
public:
    // A new mask scene for the lens the editor edits: in the scratch
    // folder's picture directory under a fresh raster file name, made inside
    // a progress display, held by the session (adopted) until its last
    // window closes. *out null after a failure, which stays reported.
    void createMaskScene(class LensEditorService* editor, class LENS* lens, class MASK_SCENE** out);
    // ===== end of mask scenes =====

    // ===== Current state, sources and change broadcasts
    // (session_current.cpp) =====
    // The session knows the current edit window and its picture, the clone
    // and reveal sources, the host's colours and the five pointer slots, and
    // announces every change the tool windows follow through broadcastChange
    // (engine/model/session/change_listeners.h).
    //  1. current_bred follows window activation: set when a view is
    //     attached or a window activated, cleared when its window closes.
    //     The current picture follows it but can also be set alone.
    //  2. The clone and reveal sources last until redefined or until their
    //     picture is released (releaseSrcPicture).
    //  3. Every operation returns at once after a failed call, leaving its
    //     later steps undone; the failure stays for the caller.
public:
    // The change listener of a role (not owned; null: none), and the
    // broadcast: every listening listener in role order is told the code,
    // the first failure stopping the walk. The codes broadcast are also kept
    // in broadcast_changes, in order, for those who watch the session.
    void setChangeListener(CHANGE_LISTENER_ROLE role, ChangeListener* listener) noexcept {
        change_listeners_[static_cast<std::size_t>(role)] = listener;
    }
    ChangeListener* viewChangeListener(CHANGE_LISTENER_ROLE role) const noexcept {
        return change_listeners_[static_cast<std::size_t>(role)];
    }
    void broadcastChange(CHANGE_CODE code);
    std::vector<CHANGE_CODE> broadcast_changes;
    // The application's notification entry (notifyApplication): 'NOTc' for
    // notifyApp and noteGraphicChange, 'INOc' for noteFrameRequest.
    void notifyApp() noexcept { notifyApplication(CHANGE_NOTICE); }
    void noteGraphicChange() noexcept { notifyApplication(CHANGE_NOTICE); }
    void noteFrameRequest() noexcept { notifyApplication(CHANGE_FRAME_REQUEST); }

    // Nothing when the window is current already. Otherwise, when both the
    // old and the new window exist, the old window's open picture ends its
    // partial replay and the old window's current flag is cleared; the
    // window becomes current: its flag set, its picture the current picture
    // and the current tool refreshes that picture's region layer. Null
    // clears the current picture (the old window keeps its flag).
    void setCurrentBred(BRED* bred);
    // The current picture; the tool manager is told of it.
    void setCurrentPicture(PICTURE* picture);
    // A new edit window for the pane and document (browse-only as given)
    // made current and listed in the open windows. A failure makes the old
    // window current again (its own failures dropped) and deletes the new
    // one; the first failure stays. Out of memory: 1 at
    // "SESSION::openBredByDocument( ICanvasPane* the_pane_ptr,CCanvasClassDoc*
    // theDocument, for_browsing_only)".
    void openBredByDocument(CanvasPane* pane, CanvasDoc* document, Boolean for_browsing_only);
    // The view's first update: openBredByDocument on the view's document
    // (its browse-only flag); then the document refreshes its title, and
    // 'PICc' is broadcast, or, when that refresh failed, the session
    // recovers from the failure.
    void attachView(CanvasPane* view);
    // An edit window goes: the current tool finishes the shape it was
    // building, the window's open picture ends its partial replay and
    // deselects its operations, and the list of open windows closes the
    // window (deleted; the picture closed with its last window). Then, for
    // any argument, a current window closed leaves no window current, and
    // 'PICc' is broadcast.
    void closeBred(BRED* bred);
    // The picture's selection display rebuilt (PICTURE::refreshRubberBand),
    // then with a current window the selection's box recomputed and the
    // window redrawn; the picture's refreshes are counted in
    // picture_refreshes for those who watch them.
    void refreshPicture(PICTURE* picture);
    std::int32_t picture_refreshes = 0;
    // With a current picture: with notify, unless the op under way is
    // recordable, the tool options palette is told 'SELc' (listening or
    // not); the current window is redrawn. In every case the transform
    // centre is cleared. Counted in selection_change_notes.
    void noteSelectionChange(Boolean notify);
    std::int32_t selection_change_notes = 0;
    // The locator shows the current window's view when the picture is the
    // current one and there is a current window.
    void updateLocator(PICTURE* picture);
    // The current picture's outlines hidden when shown, shown when hidden
    // (the view's "Show Lens Selection" command); nothing without a picture.
    void toggleSelectionDisplay();
    // The main window repaints itself when its redraw flag is set (the
    // application's; none: nothing).
    using MainWindowRepaint = std::function<void()>;
    void setMainWindowRepaint(MainWindowRepaint repaint) { main_window_repaint_ = std::move(repaint); }
    void repaintMainWindow();
    // Every open window gets the cursor manager's current cursor (the plain
    // cursor after an op; nothing without a manager); counted in
    // cursor_updates.
    void updateCursors();
    std::int32_t cursor_updates = 0;
    // With a current window, the op performed through it; the cursors are
    // updated then, also after a failure (which stays for the caller).
    void performOnCurrentBred(BRED_OP* op);

    // The current picture saved (the document's Save command): refused with
    // message 4025 when the volume of the picture's folder has no more room
    // than the picture's spare file bytes (a volume that cannot be asked has
    // none); on an older snapshot question 3004 (Latest: the picture shifts
    // to its latest snapshot; Cancel: nothing saved); while updates are
    // suspended question 3005 (Update: resumed, then saved; Cancel: nothing
    // saved); otherwise saved. The cursors are updated at the end unless a
    // resume or the save failed.
    void savePicture(PICTURE* picture);
    static constexpr std::int32_t STR_NO_ROOM_TO_SAVE = 4025;
    static constexpr std::int32_t STR_SAVE_OLDER_SNAPSHOT = 3004;
    static constexpr std::int32_t STR_SAVE_SUSPENDED = 3005;
    static constexpr std::int32_t STR_CURRENT_SNAPSHOT = 1019;
    static constexpr std::int32_t STR_SUSPEND_UPDATE = 10006;
    // The file system the free space is asked of (not owned; null: the
    // platform's).
    void setFileSystemService(FileSystemService* service) noexcept { file_system_ = service; }
    FileSystemService* viewFileSystemService() noexcept {
        return file_system_ ? file_system_ : &platform_file_system_;
    }
    // Who chooses another video compressor when the AVI writer's is refused
    // (not owned; null: none, the choice cancelled).
    void setAviCompressorChooser(class AviCompressorChooser* chooser) noexcept { avi_chooser_ = chooser; }
    AviCompressorChooser* viewAviCompressorChooser() const noexcept { return avi_chooser_; }

    // The clone source: a point, the picture and the window it was set in.
    void setCloneSource(const LONG_POINT& point, PICTURE* picture, BRED* window);
    void viewCloneSource(LONG_POINT* point, PICTURE** picture, BRED** window) const noexcept;
    // The reveal source and target. A new source picture deactivates the
    // reveal layer of every window that has it active; a new target
    // picture (not null) moves the active reveal layers from the old
    // target's windows to the new target's.
    void setRevealSrcTgt(const LONG_POINT& source, const LONG_POINT& target, PICTURE* source_picture,
                         std::int16_t mode, PICTURE* target_picture);
    void viewRevealSrcTgt(LONG_POINT* source, LONG_POINT* target, PICTURE** source_picture, std::int16_t* mode,
                          PICTURE** target_picture) const noexcept;
    // The source store and the fill interpreter set by their users (not
    // owned).
    void setSrcPixStore(PIX_STORE* store) noexcept { src_pix_store_ = store; }
    void viewSrcPixStore(PIX_STORE** out) const noexcept { *out = src_pix_store_; }

    // The palette's foreground and background colours: copied into the
    // application's colour pair (first and second); read back as copies in
    // the process-wide colour of each (made on first use, null when memory
    // runs out).
    void setForegroundColor(COLOR* color);
    void setBackgroundColor(COLOR* color);
    void viewForegroundColor(COLOR** out);
    void viewBackgroundColor(COLOR** out);
    // The host's background colour: a duplicate of the one given (null
    // clears it); the previous one is deleted.
    void setHostBgColor(COLOR* color);
    void viewHostBgColor(COLOR** out) const noexcept { *out = host_bg_color_; }
    // The five pointer slots (0 the automation object's host background);
    // other indexes: nothing set, null read.
    static constexpr std::int32_t SLOT_COUNT = 5;
    void setSlot(std::int32_t index, void* pointer) noexcept {
        if (index >= 0 && index < SLOT_COUNT) slots_[index] = pointer;
    }
    void* viewSlot(std::int32_t index) const noexcept {
        return index >= 0 && index < SLOT_COUNT ? slots_[index] : nullptr;
    }
    // The next document serial (16 bits, wrapping).
    std::uint16_t nextSerial() noexcept { return ++serial_counter_; }
    // The client mode: a in the high half, b in the low half.
    void setClientMode(std::uint16_t a, std::uint16_t b) noexcept {
        client_mode_ = (static_cast<std::uint32_t>(a) << 16) | b;
    }
    void viewClientMode(std::uint16_t* a, std::uint16_t* b) const noexcept {
        *a = static_cast<std::uint16_t>(client_mode_ >> 16);
        *b = static_cast<std::uint16_t>(client_mode_ & 0xFFFF);
    }
    // A temporary store let go: its geometry reset, off the scratch
    // manager's temporary stores, deleted, and the pointer cleared. A null
    // store: nothing.
    void releaseTmpStore(PIX_STORE** store);
    void setToolFlag(std::uint8_t flag) noexcept { tool_flag_ = flag; }
    std::uint8_t viewToolFlag() const noexcept { return tool_flag_; }

private:
    // The text of a string-table message with %1 and %2 filled, shown in
    // the message dialog.
    void showFilledMessage(std::int32_t text_id, const char* first, const char* second);
    // An OK/Cancel question by string id: TRUE for OK.
    Boolean askOkCancel(std::int32_t text_id);
    // Whether the volume of the picture's folder has more room than the
    // picture's spare bytes (4025 shown when not).
    Boolean hasRoomToSave(PICTURE* picture);
    // The colour pair and the host colour deleted (session end).
    void releaseColors() noexcept;

    ChangeListener* change_listeners_[CHANGE_LISTENER_ROLE_COUNT] = {};
    MainWindowRepaint main_window_repaint_;
    FileSystemService* file_system_ = nullptr;
    PlatformFileSystemService platform_file_system_;
    AviCompressorChooser* avi_chooser_ = nullptr;
    PIX_STORE* src_pix_store_ = nullptr;
    COLOR* host_bg_color_ = nullptr;  // owned
    COLOR* color_pair_[2] = {};       // owned: foreground, background
    void* slots_[SLOT_COUNT] = {};
    std::uint16_t serial_counter_ = 0;
    std::uint32_t client_mode_ = 0;
    std::uint8_t tool_flag_ = 0;
    // ===== end of current state, sources and change broadcasts =====

    // ===== The movie frame reader (engine/model/session/movie_frame_source.h)
public:
    // Not owned; null: none (movies then open through the generic reader).
    void setMovieFrameSource(class MovieFrameSource* source) noexcept { movie_frames_ = source; }
    MovieFrameSource* viewMovieFrameSource() const noexcept { return movie_frames_; }

private:
    MovieFrameSource* movie_frames_ = nullptr;
    // ===== end of the movie frame reader =====

    // ===== The file formats' questions to the user
    // (engine/model/session/file_format_prompts.h)
public:
    // Not owned; null: none (every question answered yes with defaults).
    void setFileFormatPrompts(class FileFormatPrompts* prompts) noexcept { file_format_prompts_ = prompts; }
    FileFormatPrompts* viewFileFormatPrompts() const noexcept { return file_format_prompts_; }

private:
    FileFormatPrompts* file_format_prompts_ = nullptr;
    // ===== end of the file formats' questions =====

    // ===== The linked picture
public:
    // A second picture the last cross-window move changed too (recorded by
    // the move's transfer; Undo takes it back with the window's picture).
    // Not owned; a picture that goes stops being the linked one.
    void setLinkedPicture(PICTURE* picture) noexcept { linked_picture_ = picture; }
    PICTURE* viewLinkedPicture() const noexcept { return linked_picture_; }

private:
    PICTURE* linked_picture_ = nullptr;
    // ===== end of the linked picture =====
};
