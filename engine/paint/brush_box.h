// CBrushBox: what the painting tools share: the table of 180 ready-made
// brush tips, the tip chosen in it, the stroke shape strokes are drawn with,
// and (through the tool settings, engine/paint/tool_settings.h) the opacity,
// spacing and fade.
//
//  1. The table: cells [tip shape 0..2][softness row 0..4][size index 0..11],
//     each {tip, alpha width, alpha height, alpha store}, the tip null when
//     the library held fewer tips than cells. The tips are ELLIPSE_BRUSHes
//     of the session's brush library (a BRUSH_LIBRARY file "Default" in the
//     data folder's "Brush Library/"), which the box keeps:
//       shape 0: roundness 1, angle 0;  shape 1: roundness 0.333, angle -45;
//       softness by row 0, 0.2, 0.5, 0.8, 1.0; size by index 1, 3, 4, 6, 9,
//       13, 18, 23, 30, 38, 46, 54; shape 2 (custom): size 6, softness 0.
//  2. initialize (the session's start of the part): softness row 2, tip
//     shape 0, size index 4, then the table is filled: from the library file
//     when there is one (its tips in list order, shape by shape, row by row,
//     size by size), else a new library is created with the 180 default tips
//     in that order and committed. A creation that fails leaves no file; the
//     table then stays empty and the tools find no tip (message 4030 on
//     use). On success: the row refreshed, GC index 0 (freehand) and spacing
//     70. A session without a data folder keeps an empty table. A session
//     whose application keeps the libraries (the media library service of
//     engine/libraries/media/media_library_service.h) lends its brush
//     library; when it has none, the box has the service make the default
//     one, which the service commits and closes at the session's end.
//  3. The stroke shapes by GC index: 0 FREEHAND_STR (12), 1 CONTROLLED_STR
//     (14), 2 CONTROLLED_CUR (17, open), 3 POLYPOINT (47); made with the box
//     (in no file) and deleted with it. The chosen one is also the session's
//     current stroke shape.
//  4. The current tip gets alphaUsers 1 whenever it becomes current, so that
//     a pass never frees its alphas.
//  5. The box answers the session's brush questions (BrushPaletteService)
//     while it holds a library; the option panes and the brush sheet stay
//     the application's.
//
// Failures: -48702 "Invalid opacity" at "CBrushBox::setCurrentOpacity( float
// )"; -48700 "Invalid GC index" at "CBrushBox::setCurrentGC( int )" (nothing
// stored); 1 "The process has run out of virtual memory" at
// "CBrushBox::_initializeBrushes(  )"; the library's and the tips' failures
// pass through. Engine thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/brush_services.h"

class BRUSH;
class BRUSH_LIBRARY;
class BRUSH_PREVIEW_STRIP;
class GEOM_COMP;
class PIX_STORE;
class SESSION;

inline constexpr Status_Code BRUSH_BOX_INVALID_OPACITY = -48702;
inline constexpr Status_Code BRUSH_BOX_INVALID_GC = -48700;

class CBrushBox : public BrushPaletteService {
public:
    static constexpr int TIP_SHAPES = 3;
    static constexpr int SOFTNESS_ROWS = 5;
    static constexpr int SIZES = 12;
    static constexpr int CELLS = TIP_SHAPES * SOFTNESS_ROWS * SIZES;
    static constexpr int GC_COUNT = 4;
    static constexpr float DEFAULT_SIZES[SIZES] = {1, 3, 4, 6, 9, 13, 18, 23, 30, 38, 46, 54};
    static constexpr float DEFAULT_SOFTNESS[SOFTNESS_ROWS] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};

    struct CELL {
        BRUSH* tip = nullptr;  // the library's
        std::int32_t alphaWidth = 0;
        std::int32_t alphaHeight = 0;
        PIX_STORE* alphaStore = nullptr;  // the tip's
    };

    // The stroke shapes are made here (1 at "CBrushBox::CBrushBox( )" when
    // they cannot be); the tool settings call this box back.
    CBrushBox();
    // The strips, the stroke shapes and the library (closed) go.
    ~CBrushBox() override;
    CBrushBox(const CBrushBox&) = delete;
    CBrushBox& operator=(const CBrushBox&) = delete;

    // Protocol 2; the tool settings are reset first.
    void initialize();
    void _initializeBrushes();

    // ----- The choice.
    void viewCurrentBrush(std::uint8_t* index, std::uint8_t* shape, std::uint8_t* row) override;
    void viewCurrentBrushPtr(BRUSH** out);
    void viewBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row, BRUSH** out);
    void viewCellAlphaSize(std::uint8_t index, std::uint8_t shape, std::uint8_t row, int& w, int& h);
    // The cell (null outside the table).
    const CELL* viewCell(int index, int shape, int row) const noexcept;
    // When cell [tip shape][row][index] holds a tip: the index chosen, the
    // tip's alphaUsers 1.
    void selectIndex(std::uint8_t index);
    // When cell [shape][row][index] holds a tip: shape and row chosen and the
    // tool settings told shape, row and index; in every case the row
    // refreshed.
    void selectBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row) override;
    // When the value differs: stored, the row refreshed.
    void setTipShape(std::uint8_t shape);
    void setSoftnessRow(std::uint8_t row);

    // ----- The tool settings, forwarded.
    void viewCurrentSpacing(int& out);
    // Outside 0..100 ignored, without an error.
    void setCurrentSpacing(std::int32_t spacing) override;
    void viewCurrentOpacity(float& out);
    // Outside -0.0001..1.0001: -48702; otherwise the percent trunc(x 100),
    // which the settings take only from 1 to 100.
    void setCurrentOpacity(float x) override;
    void viewCurrentGC(int& out) const noexcept { out = gcIndex_; }
    void setCurrentGC(int index);
    void viewCurrentShape(GEOM_COMP** out) const noexcept { *out = toolShape_; }
    void viewCurrentFade(int& out);
    void viewToolOption(int& out);
    GEOM_COMP* viewStrokeShape(int gc_index) const noexcept;

    // ----- Editing: the current tip replaced by a copy of tip made in the
    // library (the list, the table and the current strip follow; the library
    // committed). Null tip: only the shown index.
    void replaceCurrentBrush(BRUSH* tip, void* window);
    // The first cell (shape, row, size order) whose elliptic tip has tip's
    // width, height, softness, roundness and angle; FALSE without one or for
    // a tip that is no ELLIPSE_BRUSH.
    Boolean findBrush(BRUSH* tip, std::uint8_t* index, std::uint8_t* shape, std::uint8_t* row);

    // ----- The preview strips.
    // The strip of the current row, made on first use and refilled when the
    // row changed (null when it cannot be made).
    BRUSH_PREVIEW_STRIP* viewRowPreview(void* window);
    // A new strip of the given row replacing the previous one; shape 3
    // reads as shape 0, row 2.
    BRUSH_PREVIEW_STRIP* viewRowPreviewFor(void* window, std::uint8_t shape, std::uint8_t row);
    void releaseRowPreviewFor();

    // ----- State.
    BRUSH_LIBRARY* viewLibrary() const noexcept { return library_; }
    std::uint8_t viewShownIndex() const noexcept { return static_cast<std::uint8_t>(shownIndex_); }
    // TRUE while the box holds a library.
    Boolean answersBrushes() override;

    // ----- BrushPaletteService.
    BRUSH* viewBrush(std::int16_t index, std::int16_t shape, std::int16_t row) override;
    float viewCurrentOpacity() override;
    std::int32_t viewCurrentSpacing() override;
    BRUSH* viewCurrentBrushPtr() override;

    // The box of the current session (null: none).
    static CBrushBox* current() noexcept;

private:
    void _refreshRow();
    // The cells filled from the library's list, or (creating) with the
    // default tips made and added to it, then committed.
    void fillCells(bool creating);

    void fillRow(BRUSH_PREVIEW_STRIP* strip, void* window, int shape, int row);
    // Opens the library of the data folder, or creates it; FALSE when the
    // box goes without one.
    bool openOrCreateLibrary(SESSION* session, bool* created);
    void setCell(CELL& cell, BRUSH* tip);

    std::array<CELL, CELLS> cells_{};
    CELL* rowCells_ = nullptr;  // the 12 cells of the current row
    std::int32_t brushIndex_ = 4;
    GEOM_COMP* toolShape_ = nullptr;
    std::int32_t gcIndex_ = 0;
    std::int16_t softnessRow_ = 2;
    std::int16_t tipShape_ = 0;
    std::int32_t shownIndex_ = 4;
    std::unique_ptr<BRUSH_PREVIEW_STRIP> rowPreview_;
    std::int16_t previewShape_ = -1;  // the row the strip shows
    std::int16_t previewRow_ = -1;
    std::unique_ptr<BRUSH_PREVIEW_STRIP> otherRowPreview_;
    std::array<GEOM_COMP*, GC_COUNT> shapes_{};  // owned
    // The library in use: the box's own, or the session's media library
    // service's (borrowed).
    BRUSH_LIBRARY* library_ = nullptr;
    std::unique_ptr<BRUSH_LIBRARY> owned_;
};

// Registers the brush library's classes.
void registerBrushBoxClasses();
// Registers the brush box as the session's brush settings part (the
// program's start does, as for its other parts), unless a maker is
// registered already.
void registerBrushBoxPart() noexcept;
