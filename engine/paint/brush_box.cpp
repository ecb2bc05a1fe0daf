/*
 * Holds the painting tools' table of brush tips and the current choice of tip and stroke shape.
 * initialize finds or makes a library and fills the cells from its list; lookups then read the
 * cells, which point at tips the library holds. Shape, row and index together name the current
 * cell, and _refreshRow must follow a change of shape or row so that the cached row pointer agrees
 * with them. Opacity, spacing and fade are kept by the tool settings and only passed through here.
 * Failures travel through the status stack, so a step that depends on an earlier one tests
 * statusFailed first.
 */
#include "engine/paint/brush_box.h"

#include <cerrno>
#include <cmath>
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/media/media_library_service.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/paint/brush_preview_strip.h"
#include "engine/paint/tool_settings.h"
#include "platform/file_io.h"
#include "platform/folders.h"

namespace {

// Texts passed to reportError to name the place of a failure. openOrCreateLibrary and fillCells
// report under the _initializeBrushes text, since they run as parts of it.
constexpr const char* LOC_CONSTRUCTOR = "CBrushBox::CBrushBox( )";
constexpr const char* LOC_INITIALIZE_BRUSHES = "CBrushBox::_initializeBrushes(  )";
constexpr const char* LOC_SET_OPACITY = "CBrushBox::setCurrentOpacity( float  )";
constexpr const char* LOC_SET_GC = "CBrushBox::setCurrentGC( int )";
constexpr const char* LOC_REPLACE = "CBrushBox::replaceCurrentBrush( BRUSH *, CWnd * )";

constexpr float SLANT_ROUNDNESS = 0.333f;
constexpr float SLANT_ANGLE = -45.0f;
// Shape 2 takes this size at all twelve indexes and softness 0 in all five rows, so its 60 default
// cells hold equal tips.
constexpr float CUSTOM_SIZE = 6.0f;

// Borrowed pointer to the box made last. The destructor clears it only if it still names that box,
// so destroying an older box leaves a newer one current.
CBrushBox* current_box = nullptr;

// Flattens the coordinates with the index running fastest, then the row, then the shape. Index 4,
// shape 0, row 2 gives (0 * 5 + 2) * 12 + 4 = 28; the last cell gives (2 * 5 + 4) * 12 + 11 = 179.
// Nothing is range-checked here: the caller must hold values inside the table.
int cellOf(int index, int shape, int row) noexcept {
    return (shape * CBrushBox::SOFTNESS_ROWS + row) * CBrushBox::SIZES + index;
}

// The link area has one slot more than builtinLinkCount gives, at four bytes each: a class with 3
// links asks for (3 + 1) * 4 = 16 bytes.
ImplConstr detachedOf(Otype id) {
    return ImplConstr::detached(id, PERS_CLASS_FACTORY::builtinBodySize(id),
                                (PERS_CLASS_FACTORY::builtinLinkCount(id) + 1u) * 4u);
}

// The default parameters of a cell.
void defaultsOf(int index, int shape, int row, float* size, float* softness, float* roundness, float* angle) {
    *size = shape == 2 ? CUSTOM_SIZE : CBrushBox::DEFAULT_SIZES[index];
    *softness = shape == 2 ? 0.0f : CBrushBox::DEFAULT_SOFTNESS[row];
    *roundness = shape == 1 ? SLANT_ROUNDNESS : 1.0f;
    *angle = shape == 1 ? SLANT_ANGLE : 0.0f;
}

}  // namespace

// The box is handed to the tool settings and made current last, once the shapes and the row
// pointer are set, because from then on others can call it.
CBrushBox::CBrushBox() {
    ENGINE_ROUTINE;
    // The place in shapes_ is the GC index: setCurrentGC and viewStrokeShape depend on this order.
    shapes_[0] = new (std::nothrow) FREEHAND_STR(FALSE, detachedOf(FREEHAND_STR::CLASS_ID));
    shapes_[1] = new (std::nothrow) CONTROLLED_STR(FALSE, detachedOf(CONTROLLED_STR::CLASS_ID));
    shapes_[2] = new (std::nothrow) CONTROLLED_CUR(FALSE, detachedOf(CONTROLLED_CUR::CLASS_ID));
    shapes_[3] = new (std::nothrow) POLYPOINT(detachedOf(POLYPOINT::CLASS_ID));
    // A failed allocation leaves a null in its place; the status test keeps the report to the
    // first failure.
    for (GEOM_COMP* shape : shapes_)
        if (!shape && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
    toolShape_ = shapes_[0];
    // With the starting shape 0 and row 2 the row begins at cell 24.
    rowCells_ = &cells_[cellOf(0, tipShape_, softnessRow_)];
    theToolSettings().setBrushBox(this);
    current_box = this;
}

// Takes down users before what they point to: outside pointers to the box first, then the strips
// and stroke shapes, then the table, and the library last.
CBrushBox::~CBrushBox() {
    ENGINE_ROUTINE;
    // The steps below test statusFailed after their own calls, so with a failure already pending a
    // new level is opened first.
    if (statusFailed()) openLevel();
    if (theToolSettings().viewBrushBox() == this) theToolSettings().setBrushBox(nullptr);
    if (current_box == this) current_box = nullptr;
    // A strip may hold the alpha stores of the cells, as the recording strip does, so both strips
    // go while the tips still exist.
    rowPreview_.reset();
    otherRowPreview_.reset();
    // The session may still point at one of these shapes and has to let go of it before the
    // delete. A shape that is not the box's own is left with the session.
    if (theSession) {
        GEOM_COMP* shape = nullptr;
        theSession->viewCurrentStrokeShape(&shape);
        for (GEOM_COMP* own : shapes_)
            if (own && own == shape) theSession->setCurrentStrokeShape(nullptr);
    }
    for (GEOM_COMP*& shape : shapes_) {
        delete shape;
        shape = nullptr;
    }
    cells_ = {};
    if (owned_) {
        // The tips belong to the file: they go with it.
        while (owned_->isOpen()) {
            // One close may not be enough, so the loop asks again until the file is no longer
            // open. A failed close ends the loop, which could otherwise repeat without end.
            owned_->close(owned_->isOpenForEditing() ? FALSE : TRUE);
            if (statusFailed()) {
                clearError();
                break;
            }
        }
        owned_.reset();
    }
    // Only the pointer is dropped: a library lent by the service is neither closed nor deleted
    // here.
    library_ = nullptr;
    if (statusFailed()) clearError();
}

// Null before a box has been made and after the current one is destroyed.
CBrushBox* CBrushBox::current() noexcept { return current_box; }

// The choice is put in place before the table is filled, and the table before _refreshRow, which
// reads the chosen cell. Having no library is not in itself a failure: the method then goes on
// with empty cells and still sets the stroke shape and the spacing.
void CBrushBox::initialize() {
    ENGINE_ROUTINE;
    theToolSettings().reset();
    softnessRow_ = 2;
    tipShape_ = 0;
    toolShape_ = shapes_[0];
    brushIndex_ = 4;
    _initializeBrushes();
    if (statusFailed()) return;
    _refreshRow();
    setCurrentGC(0);
    if (statusFailed()) return;
    setCurrentSpacing(70);
}

// Sets library_ and, when the box opens the file itself, owned_ as well. created tells fillCells
// whether the list is to be filled or read. A false return does not always come with a reported
// error: a session without a data folder is simply left without a library.
bool CBrushBox::openOrCreateLibrary(SESSION* session, bool* created) {
    *created = false;
    if (!session || session->data_dir.empty()) return false;
    // A session whose application keeps the libraries lends its brush
    // library, or makes the default one when the folder holds none.
    auto* service = dynamic_cast<SESSION_MEDIA_LIBRARIES*>(session->viewMediaLibraryService());
    // With a service that is not a SESSION_MEDIA_LIBRARIES the box goes without a library instead
    // of opening the file itself.
    if (session->viewMediaLibraryService() && !service) return false;
    // A lent library is taken as it stands: created stays false, so its tips are read and no
    // defaults are added.
    if (service && service->viewBrushLibrary()) {
        library_ = service->viewBrushLibrary();
        return true;
    }
    // No separator is added, so data_dir has to end in one.
    const std::string folder = session->data_dir + "Brush Library/";
    if (!platform::makeDirectories(folder, nullptr)) {
        reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", LOC_INITIALIZE_BRUSHES);
        return false;
    }
    const std::string path_text = folder + "Default";
    VL_PATH path(path_text.c_str());
    if (platform::pathKind(path_text.c_str()) != platform::EntryKind::None && !BRUSH_LIBRARY::isBrushLibrary(&path)) {
        // Another kind of file under the library's name is kept beside it.
        bool moved = false;
        // With "Default.1" and "Default.2" taken, the file ends up as "Default.3".
        for (int number = 1; number < 10000 && !moved; ++number) {
            const std::string kept = path_text + "." + std::to_string(number);
            int error = 0;
            moved = platform::movePath(path_text.c_str(), kept.c_str(), &error);
            // Only a name already taken leads on to the next number; another error ends the
            // search.
            if (!moved && error != EEXIST) break;
        }
        if (!moved) {
            reportError(OS_FILE_OPERATION_ERROR, "Rename file error", LOC_INITIALIZE_BRUSHES);
            return false;
        }
    }
    if (service) {
        // A brush library the service could not open (damaged) is left as
        // it is: only a missing file is made.
        if (platform::pathKind(path_text.c_str()) != platform::EntryKind::None) return false;
        library_ = service->createBrushLibrary(path_text);
        *created = library_ != nullptr;
        return library_ != nullptr;
    }
    CACHE_MANAGER* cache = nullptr;
    session->viewCacheManager(&cache);
    owned_.reset(new (std::nothrow) BRUSH_LIBRARY(&path, cache));
    if (!owned_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INITIALIZE_BRUSHES);
        return false;
    }
    // The constructor reports through the status, so a non-null pointer alone does not mean a
    // usable library.
    if (statusFailed()) {
        owned_.reset();
        return false;
    }
    if (platform::pathKind(path_text.c_str()) != platform::EntryKind::None) {
        owned_->openChecked(FALSE);
    } else {
        owned_->create();
        *created = true;
    }
    if (statusFailed()) {
        owned_.reset();
        return false;
    }
    // Set last, so that a library that failed to open or to be created is not seen through
    // library_.
    library_ = owned_.get();
    return true;
}

// Caches the tip's alpha size and store in the cell and puts the hot spot in the middle: a width
// of 13 gives 13 / 2 = 6. When the alphas cannot be had it returns before writing, so the cell
// keeps what it held.
void CBrushBox::setCell(CELL& cell, BRUSH* tip) {
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip->viewAlphaStore(w, h, store);
    if (statusFailed()) return;
    tip->setOverlap(0);
    tip->setHotSpot(w / 2, h / 2);
    cell = CELL{tip, w, h, store};
}

void CBrushBox::_initializeBrushes() {
    ENGINE_ROUTINE;
    cells_ = {};
    bool creating = false;
    // A library already held is used again: creating stays false and its list is read afresh.
    if (!library_ && !openOrCreateLibrary(theSession, &creating)) return;
    fillCells(creating);
    if (!creating || !statusFailed()) return;
    // A new library that did not receive all its tips is destroyed, so that
    // the next start makes the defaults again instead of opening an empty
    // or part-filled library; the tips it held go with it.
    openLevel();
    // The cells point at tips that go with the library, so they are emptied before it is
    // destroyed.
    cells_ = {};
    library_->destroy();
    if (statusFailed()) clearError();
    // The box frees a library it opened itself; one made through the service is closed by the
    // service.
    if (owned_) owned_.reset();
    else if (auto* service = theSession ? dynamic_cast<SESSION_MEDIA_LIBRARIES*>(theSession->viewMediaLibraryService()) : nullptr)
        service->closeBrushLibrary();
    library_ = nullptr;
}

// Visits the cells in one fixed order, shape by shape, row by row, index by index. Reading relies
// on nothing but a tip's place in the list to find its cell, so both passes must share this order;
// changing it would put the tips of existing libraries in the wrong cells.
void CBrushBox::fillCells(bool creating) {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST* list = nullptr;
    library_->viewList(&list);
    if (statusFailed()) return;
    OP_RASTER_MGR* mgr = nullptr;
    library_->viewOpRasterMgr(&mgr);
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (!creating) {
        list->viewFirst(&member, &found);
        if (statusFailed()) return;
    }
    for (int shape = 0; shape < TIP_SHAPES; ++shape) {
        for (int row = 0; row < SOFTNESS_ROWS; ++row) {
            for (int index = 0; index < SIZES; ++index) {
                BRUSH* tip = nullptr;
                if (creating) {
                    auto* made = new (std::nothrow) ELLIPSE_BRUSH(mgr);
                    if (!made) {
                        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INITIALIZE_BRUSHES);
                        return;
                    }
                    // The constructor can fail with the object already made; it is deleted here
                    // only while it is not attached.
                    if (statusFailed()) {
                        if (!made->isAttached()) delete made;
                        return;
                    }
                    float size = 0, softness = 0, roundness = 0, angle = 0;
                    defaultsOf(index, shape, row, &size, &softness, &roundness, &angle);
                    made->setTipSizeField(size);
                    made->setAlphasComputed(FALSE);
                    made->setSoftness(softness);
                    made->setRoundness(roundness);
                    made->setAngle(angle);
                    std::int32_t w = 0, h = 0;
                    PIX_STORE* store = nullptr;
                    // The alphas are asked for before the tip joins the list, so a tip that cannot
                    // give them is not added.
                    made->viewAlphaStore(w, h, store);
                    if (!statusFailed()) list->addAtEnd(made);
                    if (statusFailed()) return;
                    tip = made;
                } else {
                    // The tips in list order; members of other classes are
                    // passed over.
                    while (found && !tip) {
                        tip = dynamic_cast<BRUSH*>(member);
                        // member moves on before the tip is used, so the next cell starts at the
                        // following list member.
                        list->viewNext(&member, &found);
                        if (statusFailed()) return;
                    }
                    // The list has run out: this cell and those after it stay empty. A list with
                    // more than 180 tips has the rest left unread.
                    if (!tip) continue;
                }
                setCell(cells_[cellOf(index, shape, row)], tip);
                if (statusFailed()) return;
            }
        }
    }
    // One commit after the last cell. A failure above returns before it, and _initializeBrushes
    // then destroys the new library.
    if (creating) library_->commit();
}

// Has to follow a change of shape or row, because rowCells_ points into cells_ and would go on
// naming the old row. An empty current cell is allowed.
void CBrushBox::_refreshRow() {
    rowCells_ = &cells_[cellOf(0, tipShape_, softnessRow_)];
    shownIndex_ = brushIndex_;
    if (BRUSH* tip = rowCells_[brushIndex_].tip) tip->setAlphaUsers(1);
}

// The bounds check for coordinates given by callers. Narrower arguments widen to int on the way
// in, so a negative 16-bit value or a byte of 255 is refused here.
const CBrushBox::CELL* CBrushBox::viewCell(int index, int shape, int row) const noexcept {
    if (index < 0 || index >= SIZES || shape < 0 || shape >= TIP_SHAPES || row < 0 || row >= SOFTNESS_ROWS)
        return nullptr;
    return &cells_[cellOf(index, shape, row)];
}

void CBrushBox::viewCurrentBrush(std::uint8_t* index, std::uint8_t* shape, std::uint8_t* row) {
    *index = static_cast<std::uint8_t>(brushIndex_);
    *shape = static_cast<std::uint8_t>(tipShape_);
    *row = static_cast<std::uint8_t>(softnessRow_);
}

void CBrushBox::viewCurrentBrushPtr(BRUSH** out) { *out = viewCurrentBrushPtr(); }

// Null while the current cell is empty, so callers have to test the result.
BRUSH* CBrushBox::viewCurrentBrushPtr() {
    const CELL* cell = viewCell(brushIndex_, tipShape_, softnessRow_);
    return cell ? cell->tip : nullptr;
}

void CBrushBox::viewBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row, BRUSH** out) {
    const CELL* cell = viewCell(index, shape, row);
    *out = cell ? cell->tip : nullptr;
}

// Null stands both for an empty cell and for coordinates outside the table; a caller cannot tell
// the two apart.
BRUSH* CBrushBox::viewBrush(std::int16_t index, std::int16_t shape, std::int16_t row) {
    const CELL* cell = viewCell(index, shape, row);
    return cell ? cell->tip : nullptr;
}

// An empty cell and one outside the table both give 0 by 0.
void CBrushBox::viewCellAlphaSize(std::uint8_t index, std::uint8_t shape, std::uint8_t row, int& w, int& h) {
    const CELL* cell = viewCell(index, shape, row);
    w = cell ? cell->alphaWidth : 0;
    h = cell ? cell->alphaHeight : 0;
}

// Refuses an index whose cell is empty, so the choice does not move to a missing tip. shownIndex_
// keeps its value until _refreshRow or replaceCurrentBrush copies the new index.
void CBrushBox::selectIndex(std::uint8_t index) {
    const CELL* cell = viewCell(index, tipShape_, softnessRow_);
    if (!cell || !cell->tip) return;
    brushIndex_ = index;
    cell->tip->setAlphaUsers(1);
}

void CBrushBox::selectBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row) {
    const CELL* cell = viewCell(index, shape, row);
    if (cell && cell->tip) {
        // Stored before the settings are told: should they call setTipShape or setSoftnessRow with
        // the same value, those return at once.
        tipShape_ = shape;
        softnessRow_ = row;
        CToolSettings& settings = theToolSettings();
        settings.setTipShape(shape);
        settings.setSoftnessRow(row);
        settings.setSizeIndex(index);
    }
    _refreshRow();
}

// Unlike selectIndex, takes the shape even if its cell at the current index is empty;
// viewCurrentBrushPtr then answers null.
void CBrushBox::setTipShape(std::uint8_t shape) {
    if (shape >= TIP_SHAPES || shape == tipShape_) return;
    tipShape_ = shape;
    _refreshRow();
}

void CBrushBox::setSoftnessRow(std::uint8_t row) {
    if (row >= SOFTNESS_ROWS || row == softnessRow_) return;
    softnessRow_ = row;
    _refreshRow();
}

void CBrushBox::viewCurrentSpacing(int& out) { out = theToolSettings().viewSpacing(); }

std::int32_t CBrushBox::viewCurrentSpacing() { return theToolSettings().viewSpacing(); }

// The settings' answer is dropped, so a caller learns of a refused value only by reading the
// spacing back.
void CBrushBox::setCurrentSpacing(std::int32_t spacing) { (void)theToolSettings().setSpacing(spacing); }

void CBrushBox::viewCurrentOpacity(float& out) { out = viewCurrentOpacity(); }

// The settings keep whole percent: 70 reads as about 0.7.
float CBrushBox::viewCurrentOpacity() { return static_cast<float>(theToolSettings().viewOpacity()) * 0.01f; }

void CBrushBox::setCurrentOpacity(float x) {
    ENGINE_ROUTINE;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. The margins let rounding noise through: 1.0001 becomes about 100.01 and is cut to 100.
    if (!(x >= -0.0001f && x <= 1.0001f)) {
        reportError(BRUSH_BOX_INVALID_OPACITY, "Invalid opacity", LOC_SET_OPACITY);
        return;
    }
    (void)theToolSettings().setOpacity(static_cast<std::int32_t>(std::trunc(x * 100.0f)));
}

void CBrushBox::setCurrentGC(int index) {
    ENGINE_ROUTINE;
    if (index < 0 || index >= GC_COUNT) {
        // A refused index is not kept: the shape in use stays the one named.
        reportError(BRUSH_BOX_INVALID_GC, "Invalid GC index", LOC_SET_GC);
        return;
    }
    gcIndex_ = index;
    toolShape_ = shapes_[index];
    // The session's shape is replaced only if it has none or one of the box's own. A shape set by
    // something else stays, while toolShape_ changes all the same.
    if (theSession) {
        GEOM_COMP* shape = nullptr;
        theSession->viewCurrentStrokeShape(&shape);
        bool ours = !shape;
        for (GEOM_COMP* own : shapes_) ours = ours || own == shape;
        if (ours) theSession->setCurrentStrokeShape(toolShape_);
    }
}

GEOM_COMP* CBrushBox::viewStrokeShape(int gc_index) const noexcept {
    return gc_index >= 0 && gc_index < GC_COUNT ? shapes_[gc_index] : nullptr;
}

void CBrushBox::viewCurrentFade(int& out) { out = theToolSettings().viewFade(); }

void CBrushBox::viewToolOption(int& out) { out = theToolSettings().viewOption(); }

Boolean CBrushBox::answersBrushes() { return library_ ? TRUE : FALSE; }

// Works in the order duplicate, list, table, strip, commit. The old tip is deleted only once the
// copy is in the list, so a failure before that leaves the current cell as it was.
void CBrushBox::replaceCurrentBrush(BRUSH* tip, void* window) {
    ENGINE_ROUTINE;
    shownIndex_ = brushIndex_;
    CELL& cell = cells_[cellOf(brushIndex_, tipShape_, softnessRow_)];
    BRUSH* old = cell.tip;
    if (!tip || !library_) return;
    OP_RASTER_MGR* mgr = nullptr;
    library_->viewOpRasterMgr(&mgr);
    GEOM_INTERP* made = nullptr;
    // The copy is made with the library's raster manager; tip itself stays with the caller.
    tip->duplicate(&made, mgr, nullptr);
    if (statusFailed()) return;
    auto* copy = dynamic_cast<BRUSH*>(made);
    if (!copy) {
        delete made;
        reportError(STATUS_INVALID_INVOCATION, "Invalid invocation of the method", LOC_REPLACE);
        return;
    }
    PERS_LINKED_LIST* list = nullptr;
    library_->viewList(&list);
    if (!statusFailed() && list) {
        Boolean found = FALSE;
        // Replacing in place keeps the list order, from which fillCells assigns cells at the next
        // opening. A tip is appended only when the cell was empty or the old tip was not in the
        // list.
        if (old) list->replace(old, copy, &found);
        if (!statusFailed() && !found) list->addAtEnd(copy);
    }
    if (statusFailed()) {
        if (!copy->isAttached()) delete copy;
        return;
    }
    // Emptied before the delete, so the table does not point at a deleted tip; if setCell then
    // fails, the cell stays empty.
    cell = CELL{};
    delete old;
    setCell(cell, copy);
    if (statusFailed()) return;
    _refreshRow();
    // Only a strip showing this very row needs the new cell. One showing another row is refilled
    // by viewRowPreview when this row is next asked for.
    if (rowPreview_ && previewShape_ == tipShape_ && previewRow_ == softnessRow_)
        rowPreview_->addCell(brushIndex_, window, cell.alphaStore, static_cast<std::int32_t>(copy->viewTipSize()));
    library_->commit();
}

// Compares the floats exactly, and the outputs are written only on a match. The search stops at
// the first equal cell: with the default tips, a custom tip (size 6, softness 0) is found as shape
// 0, row 0, index 3, which has the same parameters.
Boolean CBrushBox::findBrush(BRUSH* tip, std::uint8_t* index, std::uint8_t* shape, std::uint8_t* row) {
    auto* wanted = dynamic_cast<ELLIPSE_BRUSH*>(tip);
    if (!wanted) return FALSE;
    float w = 0, h = 0, softness = 0, roundness = 0, angle = 0;
    wanted->viewSize(w, h);
    wanted->viewSoftness(softness);
    wanted->viewRoundness(roundness);
    wanted->viewAngle(angle);
    for (int s = 0; s < TIP_SHAPES; ++s) {
        for (int r = 0; r < SOFTNESS_ROWS; ++r) {
            for (int i = 0; i < SIZES; ++i) {
                // Empty cells and tips of other classes both come out null here and are passed
                // over.
                auto* cell = dynamic_cast<ELLIPSE_BRUSH*>(cells_[cellOf(i, s, r)].tip);
                if (!cell) continue;
                float cw = 0, ch = 0, cs = 0, cr = 0, ca = 0;
                cell->viewSize(cw, ch);
                cell->viewSoftness(cs);
                cell->viewRoundness(cr);
                cell->viewAngle(ca);
                if (cw == w && ch == h && cs == softness && cr == roundness && ca == angle) {
                    *index = static_cast<std::uint8_t>(i);
                    *shape = static_cast<std::uint8_t>(s);
                    *row = static_cast<std::uint8_t>(r);
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}

// Gives the strip all twelve cells, an empty one with a null store and size 0. Sizes are cut to
// whole numbers, so 6.9 is passed as 6.
void CBrushBox::fillRow(BRUSH_PREVIEW_STRIP* strip, void* window, int shape, int row) {
    strip->reset();
    for (int index = 0; index < SIZES; ++index) {
        const CELL& cell = cells_[cellOf(index, shape, row)];
        const std::int32_t size = cell.tip ? static_cast<std::int32_t>(cell.tip->viewTipSize()) : 0;
        strip->addCell(index, window, cell.alphaStore, size);
    }
}

BRUSH_PREVIEW_STRIP* CBrushBox::viewRowPreview(void* window) {
    if (!rowPreview_) {
        rowPreview_.reset(makeBrushPreviewStrip(window));
        // No row has the number -1, so a new strip is sure to be filled below.
        previewShape_ = previewRow_ = -1;
    }
    if (rowPreview_ && (previewShape_ != tipShape_ || previewRow_ != softnessRow_)) {
        fillRow(rowPreview_.get(), window, tipShape_, softnessRow_);
        previewShape_ = tipShape_;
        previewRow_ = softnessRow_;
    }
    return rowPreview_.get();
}

BRUSH_PREVIEW_STRIP* CBrushBox::viewRowPreviewFor(void* window, std::uint8_t shape, std::uint8_t row) {
    if (shape == 3) {
        shape = 0;
        row = 2;
    }
    // The strip returned by an earlier call is deleted here, so its pointer must no longer be
    // used. Coordinates outside the table still give a strip, but one that is not filled.
    otherRowPreview_.reset(makeBrushPreviewStrip(window));
    if (otherRowPreview_ && shape < TIP_SHAPES && row < SOFTNESS_ROWS)
        fillRow(otherRowPreview_.get(), window, shape, row);
    return otherRowPreview_.get();
}

void CBrushBox::releaseRowPreviewFor() { otherRowPreview_.reset(); }

namespace {

// The pointer is turned into a BrushPaletteService before it becomes void*. destroyBox and
// startBox cast back through the same type; a different type on either side could give a wrong
// address.
void* makeBox() {
    auto* box = new (std::nothrow) CBrushBox;
    return box ? static_cast<BrushPaletteService*>(box) : nullptr;
}

void destroyBox(void* part) noexcept { delete static_cast<CBrushBox*>(static_cast<BrushPaletteService*>(part)); }

// A box that cannot fill its table leaves the tools without tips: its
// failure does not end the session's start.
void startBox(void* part) {
    ENGINE_ROUTINE;
    static_cast<CBrushBox*>(static_cast<BrushPaletteService*>(part))->initialize();
    if (statusFailed()) clearError();
}

}  // namespace

void registerBrushBoxClasses() { registerBrushLibraryClasses(); }

void registerBrushBoxPart() noexcept {
    // A maker registered earlier keeps its place, so a second call changes nothing.
    if (viewSessionPartMaker(SessionPart::BRUSH_SETTINGS).make) return;
    registerSessionPart(SessionPart::BRUSH_SETTINGS, SESSION_PART_MAKER{makeBox, destroyBox, startBox});
}
