// CBatchAppendDlg: File > Batch's dialog "Operation List Append" (6280). It
// edits the batch object's 50 rows in place: a two-column report list
// (1021, "Operations" and "Images") whose last item is the add item "+++";
// an empty cell shows "---".
//
//  1. A column header click adds to that column at the selected item: an
//     operation list (the operation-list dialog "Add Op") or an image (the
//     picture file dialog "Images"). The first operation list (or image) of
//     an empty list makes row 0; a file of the other column then fills row
//     0's empty cell; otherwise a new row is inserted at the selection.
//     With 49 rows or more the add shows 4603 and adds nothing.
//  2. A cell click selects it ("&Edit..." reads "Edit" on a file, "Add" on
//     an empty cell); a second click on the same cell, a double click or
//     "&Edit..." chooses its file ("Select Op" or "Edit Image"). Editing the
//     add item makes a new row before a new add item; with 50 rows it shows
//     4603 instead.
//  3. "&Delete" takes the selected row out (not the add item); the rows
//     after it move up.
//  4. "&Start" (1) is enabled exactly when row 0 holds both files.
//     "&Browse..." (2109) chooses the output folder (shown in 2108); the
//     format (2110, twelve formats) and the colour mode (2111) are read by
//     GetSettings.
//
// GUI thread only.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class QTableWidget;

namespace app::application {
struct BATCH_ENTRY;
}

namespace app::dialogs {

inline constexpr int IDD_BATCH_APPEND = 6280;

class CBatchAppendDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_LIST = 1021, ID_EDIT = 1304, ID_DELETE = 1013, ID_FORMAT = 2110, ID_COLOUR = 2111,
                         ID_BROWSE = 2109, ID_FOLDER = 2108;
    static constexpr int STR_TOO_MANY = 4603;
    static constexpr const char* TOO_MANY_TEXT = "The number of items must be less \"%1\".";
    static constexpr int ROW_LIMIT = 50;
    // The format codes of the format combo's items.
    static constexpr short FORMAT_CODES[12] = {1, 2, 10, 6, 15, 14, 3, 4, 19, 7, 12, 16};

    CBatchAppendDlg(app::application::BATCH_ENTRY* rows, QWidget* parent = nullptr);
    int DoModal() { return runModal(); }

    void GetSettings(std::string* folder, short* format, int* colour, int* row_count) const;

    // The dialog's actions, as the list's and the buttons' signals run them.
    void AddToColumn(int column);
    void CellClicked(int row, int column);
    void Edit();
    void Delete();
    void Browse();

    QTableWidget* list() const { return list_; }
    int rowCount() const { return row_count_; }
    const std::string& outputFolder() const { return output_folder_; }
    static std::string FileName(const std::string& path);

protected:
    bool initDialog() override;
    void ok() override;

private:
    bool askFile(int column, const char* title, std::string* path);
    void setCell(int row, int column, const std::string& path);
    void insertRow(int index, const std::string& op_list, const std::string& image);
    void appendAddItem(int index);
    void setText(int row, int column, const QString& text);
    void updateStart();
    void tooMany();
    int selectedRow() const;

    app::application::BATCH_ENTRY* rows_;
    QTableWidget* list_ = nullptr;
    int row_count_ = 0;
    int op_count_ = 0, image_count_ = 0;
    int last_row_ = -99, last_column_ = -99;
    int clicked_column_ = 0;
    std::string output_folder_, image_folder_, op_folder_;
    int format_index_ = 0, colour_index_ = 0;
};

}  // namespace app::dialogs
