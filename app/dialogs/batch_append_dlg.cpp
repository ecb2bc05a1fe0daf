// File > Batch's dialog.
#include "app/dialogs/batch_append_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/application/batch_append.h"
#include "app/application/vitrel_app.h"
#include "app/frame/main_frame.h"
#include "app/shell/op_list_file_dialog.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using app::application::BATCH_ENTRY;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Besides being shown, this text is the marker insertRow compares its path arguments with, to tell
// an empty cell from a file.
constexpr const char* EMPTY_CELL = "---";
constexpr const char* ADD_CELL = "+++";
// The highest valid index into the rows, 49 with a limit of 50; the shifting loops and the bounds
// check in CellClicked rest on it.
constexpr int LAST = CBatchAppendDlg::ROW_LIMIT - 1;

// The order must match FORMAT_CODES, because only the combo's index links a name to its code:
// index 5, the JPEG entry, becomes 14 in GetSettings.
constexpr const char* FORMAT_NAMES[12] = {
    "Meridel Files (*.VTL)", "TIFF Files (*.TIF)",   "BMP Files (*.BMP)",
    "EPS[Postscript] Files (*.EPS)", "GIF Files (*.GIF)", "JPEG Files (*.JPG)",
    "Mac PICT Files (*.PIC)", "Adobe Photosho 3.0 Files (*PSD)", "PNG Files (*.PNG)",
    "Scitex CT Files (*.SCT)", "Targa Files (*.TGA)", "Raw files (*.RAW)"};

const DialogTemplate& batchTemplate() {
    using D = CBatchAppendDlg;
    // Built on the first call and shared by later dialogs. The ID_LIST frame only reserves a
    // rectangle, which initDialog hands to the real table.
    static const DialogTemplate t{
        IDD_BATCH_APPEND,
        "Operation List Append",
        248,
        223,
        {
            {D::ID_LIST, ControlKind::Frame, "", {7, 7, 234, 120}, 0},
            {D::ID_EDIT, ControlKind::PushButton, "&Edit...", {7, 132, 50, 14}, 0},
            {D::ID_DELETE, ControlKind::PushButton, "&Delete", {61, 132, 50, 14}, 0},
            {-1, ControlKind::Text, "Output &Format:", {7, 154, 56, 8}, 0},
            {D::ID_FORMAT, ControlKind::ComboBox, "", {66, 152, 120, 100}, 0},
            {-1, ControlKind::Text, "Color &Mode:", {7, 170, 56, 8}, 0},
            {D::ID_COLOUR, ControlKind::ComboBox, "", {66, 168, 80, 60}, 0},
            {-1, ControlKind::Text, "Destination:", {7, 186, 44, 8}, 0},
            {D::ID_FOLDER, ControlKind::Text, "", {54, 186, 140, 8}, 0},
            {D::ID_BROWSE, ControlKind::PushButton, "&Browse...", {196, 183, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&Start", {137, 203, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {191, 203, 50, 14}, 0},
        },
    };
    return t;
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string currentFolder() {
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, so an unreadable working
    // directory gives an empty folder and the dialog still opens.
    const std::string folder = std::filesystem::current_path(error).string();
    return error ? std::string() : folder;
}

}  // namespace

// The caller keeps ownership of rows, which must hold at least 50 entries and outlive the dialog's
// use of them. Only the two flags are cleared here; a path left in an entry means nothing until
// its flag is set.
CBatchAppendDlg::CBatchAppendDlg(BATCH_ENTRY* rows, QWidget* parent)
    : platform::ui::Dialog(batchTemplate(), parent), rows_(rows) {
    for (int i = 0; i < ROW_LIMIT; ++i) rows_[i].has_op_list = rows_[i].has_image = false;
    onCommand(ID_EDIT, [this] { Edit(); });
    onCommand(ID_DELETE, [this] { Delete(); });
    onCommand(ID_BROWSE, [this] { Browse(); });
}

// Keeps what follows the last slash or colon: "/jobs/a.tif" gives "a.tif" and "C:a.tif" also gives
// "a.tif". A path with neither is returned whole, and one ending in a slash gives an empty name.
std::string CBatchAppendDlg::FileName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool CBatchAppendDlg::initDialog() {
    // The report list in the place of 1021.
    QWidget* place = control(ID_LIST);
    if (!place) return false;
    list_ = new QTableWidget(0, 2, this);
    list_->setGeometry(place->geometry());
    // The placeholder gives up its id before the table takes it, so that a later lookup of ID_LIST
    // cannot find the hidden frame.
    platform::ui::setControlId(place, 0);
    place->hide();
    platform::ui::setControlId(list_, ID_LIST);
    list_->setHorizontalHeaderLabels({QStringLiteral("Operations"), QStringLiteral("Images")});
    list_->setColumnWidth(0, 122);
    list_->setColumnWidth(1, 122);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole-row, single selection lets selectedRow stand for one entry of rows_; the column comes
    // separately from clicked_column_.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setSectionsClickable(true);
    list_->show();
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        platform::ui::runAbsorbingUserException([&] { AddToColumn(column); });
    });
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        platform::ui::runAbsorbingUserException([&] { CellClicked(row, column); });
    });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        // Edit reads clicked_column_ to choose between the two kinds of file, so the column has to
        // be stored before it runs.
        clicked_column_ = column;
        platform::ui::runAbsorbingUserException([&] { Edit(); });
    });
    if (QWidget* edit = control(ID_EDIT)) edit->setEnabled(false);
    if (QWidget* del = control(ID_DELETE)) del->setEnabled(false);
    // From here on the table has one row more than row_count_, the add item at the end. It is
    // selected at once because AddToColumn does nothing without a selection.
    appendAddItem(0);
    list_->selectRow(0);
    if (QWidget* start = control(platform::ui::ID_OK)) start->setEnabled(false);
    output_folder_ = image_folder_ = op_folder_ = currentFolder();
    if (auto* folder = controlAs<QLabel>(ID_FOLDER)) folder->setText(QString::fromStdString(output_folder_));
    if (auto* format = controlAs<QComboBox>(ID_FORMAT)) {
        for (const char* name : FORMAT_NAMES) format->addItem(QString::fromLatin1(name));
        format->setCurrentIndex(0);
    }
    if (auto* colour = controlAs<QComboBox>(ID_COLOUR)) {
        // The items are added only to an empty combo, so a list that is already filled is not
        // doubled. GetSettings depends on their order.
        if (colour->count() == 0)
            colour->addItems({QStringLiteral("Same as Original"), QStringLiteral("RGB"), QStringLiteral("Grayscale")});
        colour->setCurrentIndex(0);
    }
    return true;
}

void CBatchAppendDlg::setText(int row, int column, const QString& text) {
    auto* item = list_->item(row, column);
    // A freshly inserted table row has no items yet, so the first write to a cell creates one; the
    // table then owns it.
    if (!item) {
        item = new QTableWidgetItem;
        list_->setItem(row, column, item);
    }
    item->setText(text);
}

// Changes the table only. Callers that turn the old add item into a real row must raise row_count_
// themselves.
void CBatchAppendDlg::appendAddItem(int index) {
    list_->insertRow(index);
    setText(index, 0, QString::fromLatin1(ADD_CELL));
    setText(index, 1, QString::fromLatin1(ADD_CELL));
}

void CBatchAppendDlg::updateStart() {
    if (QWidget* start = control(platform::ui::ID_OK)) start->setEnabled(rows_[0].has_op_list && rows_[0].has_image);
}

// Stores the full path in the row and shows only its file name. The table row must already exist,
// and the entry's flags must be right beforehand, since they decide whether the counts rise.
void CBatchAppendDlg::setCell(int row, int column, const std::string& path) {
    setText(row, column, QString::fromStdString(FileName(path)));
    BATCH_ENTRY& entry = rows_[row];
    bool& has = column == 0 ? entry.has_op_list : entry.has_image;
    // Only the first file of a cell is counted; replacing it leaves the count alone. So op_count_
    // and image_count_ stay equal to the number of set flags, which Delete relies on when it
    // counts down.
    if (!has) {
        has = true;
        ++(column == 0 ? op_count_ : image_count_);
    }
    (column == 0 ? entry.op_list : entry.image) = path;
    updateStart();
    if (op_count_ || image_count_) {
        if (QWidget* edit = control(ID_EDIT)) edit->setEnabled(true);
        if (QWidget* del = control(ID_DELETE)) del->setEnabled(true);
    }
}

// Opens a gap in rows_ and fills it; the caller has already inserted the matching table row. At
// least one argument should be a real path, as a row without any file would break the rule that
// both counts are zero only for an empty list.
void CBatchAppendDlg::insertRow(int index, const std::string& op_list, const std::string& image) {
    // Copies from the end backwards so that no entry is overwritten before it has moved. For index
    // 47, entry 48 goes to 49, then 47 to 48. The old entry 49 is lost, which is harmless because
    // AddToColumn stops at 49 rows.
    if (index <= LAST - 1)
        for (int i = LAST - 1; i >= index; --i) rows_[i + 1] = rows_[i];
    // After the shift this entry still carries the flags of the row that moved down. Left set,
    // they would keep setCell from counting the new file.
    rows_[index].has_op_list = rows_[index].has_image = false;
    if (op_list == EMPTY_CELL) setText(index, 0, QString::fromLatin1(EMPTY_CELL));
    else setCell(index, 0, op_list);
    if (image == EMPTY_CELL) setText(index, 1, QString::fromLatin1(EMPTY_CELL));
    else setCell(index, 1, image);
    ++row_count_;
}

// Returns -1 when nothing is selected, otherwise the topmost selected row, which may be the add
// item.
int CBatchAppendDlg::selectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    if (ranges.isEmpty()) return -1;
    int first = ranges.front().topRow();
    for (const auto& range : ranges) first = std::min(first, range.topRow());
    return first;
}

void CBatchAppendDlg::tooMany() {
    // The string table's text comes first and the built-in one is the fallback; either way "%1"
    // becomes 50. Without a session no message is shown.
    const char* text = platform::ui::findString(STR_TOO_MANY);
    QString shown = QString::fromUtf8(text ? text : TOO_MANY_TEXT);
    shown.replace(QStringLiteral("%1"), QString::number(ROW_LIMIT));
    if (theSession) theSession->viewMessageService()->showMessage(shown.toStdString());
}

// Returns false when the user cancels, and for an image also when there is no application; path is
// then left untouched. Callers ask before they change the table, so a cancel leaves nothing to
// undo.
bool CBatchAppendDlg::askFile(int column, const char* title, std::string* path) {
    if (column == 1) {
        auto* app = app::application::theApp();
        // The prompt starts from the folder of the last chosen image and returns the choice in the
        // same string.
        std::string chosen = image_folder_;
        if (!app || !app->PromptForImageFile(title, &chosen)) return false;
        *path = chosen;
        image_folder_ = folderOf(chosen);
        return true;
    }
    QFileDialog dialog(this);
    std::string chosen;
    if (!openOpListFileDialog(dialog, QString::fromLatin1(title), &chosen, theSession ? theSession->lens_lib_dir : ""))
        return false;
    *path = chosen;
    op_folder_ = folderOf(chosen);
    return true;
}

void CBatchAppendDlg::AddToColumn(int column) {
    if (column != 0 && column != 1) return;
    // Adding stops one row earlier than in Edit, which can still fill the fiftieth row through the
    // add item.
    if (row_count_ >= ROW_LIMIT - 1) {
        tooMany();
        return;
    }
    const int index = selectedRow();
    if (index < 0) return;
    std::string path;
    if (!askFile(column, column == 0 ? "Add Op" : "Images", &path)) return;
    if (column == 0) {
        // With images present but no operation list in row 0, the file goes to row 0 whatever is
        // selected, because updateStart looks at that row alone. Otherwise a new row with one
        // empty cell is made.
        if (!rows_[0].has_op_list && image_count_ != 0) {
            setCell(0, 0, path);
        } else {
            // The table row goes in first, since insertRow writes its cell texts at that index.
            // The selected item moves down by one.
            list_->insertRow(index);
            insertRow(index, path, EMPTY_CELL);
        }
    } else {
        if (op_count_ != 0 && !rows_[0].has_image) {
            setCell(0, 1, path);
        } else {
            list_->insertRow(index);
            insertRow(index, EMPTY_CELL, path);
        }
    }
    if (row_count_ == 0 && rows_[0].has_op_list && rows_[0].has_image) {
        appendAddItem(1);
        row_count_ = 1;
    }
    if (auto* edit = controlAs<QAbstractButton>(ID_EDIT)) edit->setText(QStringLiteral("Edit"));
}

void CBatchAppendDlg::CellClicked(int row, int column) {
    clicked_column_ = column;
    // The second click on the same cell opens its file. The starting value -99 matches no cell, so
    // the first click only selects.
    if (row == last_row_ && column == last_column_) {
        Edit();
        return;
    }
    last_row_ = row;
    last_column_ = column;
    const bool add_item = row >= row_count_;
    // In a full batch the add item is table row 50, one past the last entry; the minimum keeps the
    // reference inside the array, and add_item keeps that entry's flags from being used.
    const BATCH_ENTRY& entry = rows_[std::min(row, LAST)];
    const bool has_file = !add_item && (column == 0 ? entry.has_op_list : entry.has_image);
    if (auto* edit = controlAs<QAbstractButton>(ID_EDIT)) {
        edit->setEnabled(true);
        edit->setText(has_file ? QStringLiteral("Edit") : QStringLiteral("Add"));
    }
    if (QWidget* del = control(ID_DELETE)) del->setEnabled(!add_item && (entry.has_op_list || entry.has_image));
}

// Chooses a file for the selected row and the last clicked column, turning the add item into a
// real row when that is what is selected.
void CBatchAppendDlg::Edit() {
    const int index = selectedRow();
    if (index < 0) return;
    const int column = clicked_column_ == 1 ? 1 : 0;
    const bool add_item = index >= row_count_;
    // The add item stands for a new row: none beyond the batch's 50.
    if (add_item && row_count_ >= ROW_LIMIT) {
        tooMany();
        return;
    }
    std::string path;
    if (!askFile(column, column == 1 ? "Edit Image" : "Select Op", &path)) return;
    if (add_item) {
        // The selected "+++" row becomes the new entry and a fresh add item goes below it: with 2
        // rows, index 2 is filled, "+++" moves to 3 and row_count_ becomes 3.
        appendAddItem(index + 1);
        ++row_count_;
        // Clears flags left by earlier use of the entry, so that setCell counts the file.
        rows_[index] = BATCH_ENTRY{};
    }
    setCell(index, column, path);
    const BATCH_ENTRY& entry = rows_[index];
    // In a new row the other cell still reads "+++"; it has to show that it is empty.
    if (!(column == 0 ? entry.has_image : entry.has_op_list)) setText(index, 1 - column, QString::fromLatin1(EMPTY_CELL));
    if (auto* edit = controlAs<QAbstractButton>(ID_EDIT)) edit->setText(QStringLiteral("Edit"));
    if (row_count_ == 0 && rows_[0].has_op_list && rows_[0].has_image) {
        appendAddItem(1);
        row_count_ = 1;
    }
}

// Does nothing on the add item or without a selection. The counts are lowered before the shift,
// while the entry still holds its own flags.
void CBatchAppendDlg::Delete() {
    const int index = selectedRow();
    if (row_count_ <= 0 || index < 0 || index >= row_count_) return;
    if (rows_[index].has_op_list) --op_count_;
    if (rows_[index].has_image) --image_count_;
    // Closes the gap from the front: deleting row 1 of 3 copies entry 2 to 1, and the entries
    // behind it follow. The last entry is then reset so that its file does not appear twice.
    for (int i = index; i < LAST; ++i) rows_[i] = rows_[i + 1];
    rows_[LAST] = BATCH_ENTRY{};
    list_->removeRow(index);
    --row_count_;
    // Another file may now stand at the remembered position, so the next click there must select
    // it and not open a file dialog.
    last_row_ = last_column_ = -99;
    updateStart();
    // Each row holds at least one file, so both counts at zero mean that only the add item
    // remains.
    if (op_count_ == 0 && image_count_ == 0) {
        if (QWidget* edit = control(ID_EDIT)) edit->setEnabled(false);
        if (QWidget* del = control(ID_DELETE)) del->setEnabled(false);
    }
}

void CBatchAppendDlg::Browse() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select"), QString::fromStdString(output_folder_),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return;
    output_folder_ = chosen.toStdString();
    if (auto* folder = controlAs<QLabel>(ID_FOLDER)) folder->setText(chosen);
}

void CBatchAppendDlg::ok() {
    // The choices are copied while the dialog is still open, so GetSettings does not need the
    // combos. Cancel skips this and keeps the earlier indexes.
    if (auto* format = controlAs<QComboBox>(ID_FORMAT)) format_index_ = format->currentIndex();
    if (auto* colour = controlAs<QComboBox>(ID_COLOUR)) colour_index_ = colour->currentIndex();
    platform::ui::Dialog::ok();
}

// Every pointer must be valid. A format index outside 0 to 11, such as -1 for no choice, gives
// code 1. Colour index 1 gives 1, index 2 gives 13 and all else gives 0. Rows from row_count on
// are not part of the batch.
void CBatchAppendDlg::GetSettings(std::string* folder, short* format, int* colour, int* row_count) const {
    *folder = output_folder_;
    *format = format_index_ >= 0 && format_index_ < 12 ? FORMAT_CODES[format_index_] : 1;
    *colour = colour_index_ == 1 ? 1 : colour_index_ == 2 ? 13 : 0;
    *row_count = row_count_;
}

}  // namespace app::dialogs
