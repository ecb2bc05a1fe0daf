// The Compute dialog's shortened source names, the sources each mode needs
// and the parameter record of each mode.
#include "app/dialogs/compute_dlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShortName {
    std::string name;
    std::string shown;
};

TEST(ComputeDlgNames, LongNamesKeepTheirDriveAndTheirEnd) {
    const std::string drive = "C:\\Pictures\\Holidays\\2026\\Summer\\beach_sunset_01.vtl";  // 52
    ASSERT_EQ(drive.size(), 52u);
    // A colon at 33: the first c + 2 and last 34 - c would be 35 and 1,
    // read as if there were no colon: 1 + "..." + 35.
    const std::string late = std::string(33, 'a') + ":" + std::string(10, 'b');
    const std::string plain = std::string(20, 'x') + std::string(25, 'y');
    const ShortName cases[] = {
        {"", ""},
        {std::string(39, 'q'), std::string(39, 'q')},
        {drive, drive.substr(0, 3) + "..." + drive.substr(52 - 33)},
        {late, late.substr(0, 1) + "..." + late.substr(late.size() - 35)},
        {plain, plain.substr(0, 1) + "..." + plain.substr(plain.size() - 35)},
    };
    for (const ShortName& c : cases) EXPECT_EQ(CComputeDlg::shortenedName(c.name), c.shown) << c.name;
    EXPECT_EQ(CComputeDlg::shortenedName(drive).size(), 39u);
}

TEST(ComputeDlgModes, SourcesNeededByMode) {
    const int needed[CComputeDlg::MODES] = {2, 2, 1, 2, 2, 2, 3, 2, 2, 1};
    for (int mode = 0; mode < CComputeDlg::MODES; ++mode) EXPECT_EQ(CComputeDlg::sourcesNeeded(mode), needed[mode]);
}

}  // namespace
