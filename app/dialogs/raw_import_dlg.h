// CRawImportDlg: the raw import settings asked before a raw file is read
// (a plain stand-in of the full dialog): the "&Interleaved (Normal)" check
// box (on at first), the channel count (1, 2 or 3), the header size (0 to
// 1024 bytes), the width and the height (1 to 65,535 pixels). OK hands the
// five values back; Cancel nothing.
#pragma once

#include "engine/model/session/file_format_prompts.h"
#include "platform/ui/dialog.h"

class CRawImportDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6390;
    static constexpr int ID_INTERLEAVED = 2200;
    static constexpr int ID_CHANNELS = 2201;
    static constexpr int ID_HEADER_SIZE = 2202;
    static constexpr int ID_WIDTH = 2203;
    static constexpr int ID_HEIGHT = 2204;
    static constexpr int MAX_HEADER = 1024;
    static constexpr int MAX_SIDE = 65535;

    explicit CRawImportDlg(QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    // The values the dialog opens with (interleaved 1, one channel, header 0,
    // the sizes 0) and, after OK, the chosen ones.
    const RAW_IMPORT_CHOICE& viewChoice() const { return choice_; }
    void setChoice(const RAW_IMPORT_CHOICE& choice) { choice_ = choice; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    RAW_IMPORT_CHOICE choice_;
};
