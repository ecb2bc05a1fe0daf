// CPhotoCDResDlg: "Photo CD Resolution" (template 6384), shown before a Photo
// CD image is read: the six resolutions of an image pack in a drop-down list
// (2198) and the "Size On Disk(KB)" read-out (2199).
//
// The list opens on the process-wide last index (0) and the read-out on
// "0"; a selection change does nothing. OK exchanges the controls' values
// into the fields, lowers the index to the highest index when it is above
// it and hands back the chosen entry's size (GetResult: 64 x 96 up to
// 2048 x 3072). Cancel hands back nothing (0 x 0). The owner sets the
// available count and the highest index before the run.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class VL_PATH;

class CPhotoCDResDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6384;
    static constexpr int ID_RESOLUTION_LIST = 2198;
    static constexpr int ID_SIZE_TEXT = 2199;
    static constexpr int RESOLUTION_COUNT = 6;

    // The file (may be null: no path) and the parent (the caller passes none).
    explicit CPhotoCDResDlg(const VL_PATH* path, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    // The two result values: the chosen entry's width and height after OK,
    // 0 and 0 otherwise.
    void GetResult(int* width, int* height) const {
        *width = result_width_;
        *height = result_height_;
    }
    // The entry's size (index 0 to 5).
    static void entrySize(int index, int* width, int* height);

    void setAvailableCount(int count) { available_count_ = count; }
    void setHighestIndex(int index) { highest_index_ = index; }
    int viewAvailableCount() const { return available_count_; }
    int viewResolutionIndex() const { return resolution_index_; }
    const std::string& viewSizeText() const { return size_text_; }
    const std::string& viewFilePath() const { return file_path_; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    // Fields into the controls (false) or the controls into the fields (true).
    void DoDataExchange(bool save);

    int available_count_ = 0;
    int result_width_ = 0;
    int result_height_ = 0;
    int highest_index_ = RESOLUTION_COUNT - 1;
    std::string file_path_;
    int resolution_index_ = 0;
    std::string size_text_;
};
