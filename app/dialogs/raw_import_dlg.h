// The raw pixel file dialogs: CRawImportDlg (6311, "Raw"), asked before a
// raw file is read, and CSaveAsRawDlg (6309, "Save As RAW"), shown by the
// save-options dispatcher before one is written.
//
// CRawImportDlg is a CUnitsDlg: it opens on 256 x 256 pixels at 72 pixels
// per inch in "Pixels" (whatever the program's unit), proportions free, 3
// channels, header 0, "&Interleaved (Normal)" on. OK checks the header size
// (0 to 1024: the range message and the nearer bound, the dialog stays open)
// and then the units base's OK. GetRawParams hands the width and height over
// in pixels, converted from the unit or mode shown (CUnitsDlg::
// GetSizeInPixels), so that the reader gets pixel counts whatever the unit.
//
// CSaveAsRawDlg shows the picture's width and height in the unit chosen
// ("Inches" "%.3f", "cm" and "Pica" "%.2f", "mm" "%.1f", pixels and points
// "%d"), its resolution with "%.2f", and asks the header size (0..1024,
// corrected at OK), the order, the file type and the creator. GetOptions
// answers the header size and the values 1 and 0.
#pragma once

#include <memory>
#include <string>

#include "app/dialogs/units_dlg.h"
#include "engine/model/session/file_format_prompts.h"

class CVLIntEdit;
class CNotifySpinButton;

class CRawImportDlg : public CUnitsDlg {
public:
    static constexpr int TEMPLATE_ID = 6311;
    static constexpr int ID_HEADER_SIZE = 2122, ID_HEADER_SPIN = 2123, ID_INTERLEAVED = 2125, ID_CHANNELS = 1335;
    static constexpr int MAX_HEADER = 1024;

    explicit CRawImportDlg(QWidget* parent = nullptr);
    ~CRawImportDlg() override;

    void GetRawParams(std::int16_t* channels, std::int16_t* header_size, int* width, int* height) const;
    // The five values for the raw reader, the width and height in pixels.
    RAW_IMPORT_CHOICE viewChoice() const;

    void ok() override;

    int m_bInterleaved = 1;
    int m_nHeaderSize = 0;
    int m_nChannelsIndex = 2;

protected:
    bool initDialog() override;

private:
    std::unique_ptr<CVLIntEdit> header_edit_;
    std::unique_ptr<CNotifySpinButton> header_spin_;
};

class CSaveAsRawDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6309;
    static constexpr int ID_FILE_TYPE = 2115, ID_CREATOR = 2116, ID_INTERLEAVED = 2117, ID_NON_INTERLEAVED = 2118,
                         ID_WIDTH = 2119, ID_HEIGHT = 2120, ID_RESOLUTION = 2121, ID_HEADER_SIZE = 2122,
                         ID_HEADER_SPIN = 2123, ID_UNIT = 1051;
    static constexpr int MAX_HEADER = 1024;

    CSaveAsRawDlg(int width, int height, float resolution, QWidget* parent = nullptr);
    ~CSaveAsRawDlg() override;

    int DoModal() { return runModal(); }
    void GetOptions(std::int16_t* header_size, std::int32_t* value_a, std::int32_t* value_b) const {
        *header_size = static_cast<std::int16_t>(m_nHeaderSize);
        *value_a = 1;
        *value_b = 0;
    }
    void ok() override;

    int m_bInterleaved = 1;
    float m_fResolution = 72.0f;
    int m_nHeight = 0;
    int m_nWidth = 0;
    int m_nHeaderSize = 0;
    std::string m_szFileType;
    std::string m_szCreator;
    int m_nUnit = 0;

protected:
    bool initDialog() override;

private:
    void showSize();
    std::unique_ptr<CVLIntEdit> header_edit_;
    std::unique_ptr<CNotifySpinButton> header_spin_;
};
