// CCrop: the Crop step of the Image menu. It cuts the session's current
// picture down to the selected region or lens through one process-wide crop
// operation (made on first use, kept for the process), asks before cropping
// a picture whose updates are suspended, and keeps the picture window's
// placement across the crop:
//  1. the active child frame's placement (maximized or not) is remembered;
//  2. a suspended picture asks string 3009; Cancel leaves the silent 10000
//     at "CCrop::PerformCrop()" and nothing changes;
//  3. a new raster file name, the crop shape located, the crop made;
//  4. a maximized frame: the (new) active child frame is maximized again;
//     otherwise it is moved clear of a floating Tools palette;
//  5. the cursors refreshed.
// Failures stay on the engine's status stack for the caller to show.
//
// The main frame is the one installed with SetMainFrame (none: steps 1 and 4
// do nothing). GUI thread only.
#pragma once

class CROP_OP;

namespace app::frame {

class CMainFrame;

inline constexpr int STR_CROP_SUSPENDED = 3009;
inline constexpr const char* MSG_CROP_SUSPENDED =
    "Suspended Image\nWhat you see is what you get.\nThe picture is currently suspended. Only the actual visible "
    "pixels will be used to perform this operation.\nPerform\tCancel\t";
inline constexpr const char* LOC_PERFORM_CROP = "CCrop::PerformCrop()";

class CCrop {
public:
    virtual ~CCrop() = default;
    void PerformCrop();

    // The process-wide crop operation.
    static CROP_OP& CropOp();
    static void SetMainFrame(CMainFrame* frame);
};

}  // namespace app::frame
