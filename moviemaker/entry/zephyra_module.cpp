/*
 * Sets up the library's resource module when the library is loaded and drops it on unloading. The
 * load step takes a module number, makes that module current and has the dialogs, frame, controls
 * and pages add their resources to it. ZephyraString then finds texts there through the same
 * number. The number is shared by every ZephyraResources scope, so it must be set before the first
 * of them opens.
 */
#include "moviemaker/entry/zephyra_module.h"

#include "moviemaker/controls/effect_mark_strip.h"
#include "moviemaker/controls/effect_preview_ctrl.h"
#include "moviemaker/controls/render_controls.h"
#include "moviemaker/controls/trim_slider.h"
#include "moviemaker/dialogs/drawn_bitmaps.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "moviemaker/pages/gallery_view.h"
#include "moviemaker/pages/render_view.h"

// Names the program's module until attachZephyra runs and again after detachZephyra, so a scope
// opened outside that time works on the program's tables.
int g_hLibResource = platform::ui::PROGRAM_MODULE;

namespace {

// The %1 and %2 marks are filled in by the callers and must survive a change of wording. Strings
// 500 to 504 must keep their order, because the project document picks an effect type's name by
// its distance from "Unknown Effect".
constexpr platform::ui::StringEntry ZEPHYRA_STRINGS[] = {
    {IDS_INTERRUPTED_FILE_NAME, "MyMovieProject.zqy"},
    {IDS_HELP_FILE_NAME, "ZEPHYRAHELP.HLP"},
    {IDS_CLIENT_BUSY,
     "ZEPHYRA! has already been launched.\nTo open an exist ZEPHYRA! project, please use Open Project command in "
     "File menu."},
    // The project document's messages.
    {500, "Unknown Effect"},
    {501, "Openning Effect"},
    {502, "Scene Effect"},
    {503, "Transition Effect"},
    {504, "Ending Effect"},
    {1001, "There is no enough room for %1 in movie clip %2"},
    {1002, "Can't find movie clip %1.\nDo you want start a new project?"},
    {1005, "Can't find effect %1.\nDo you want Zephyra remove the record about the effect?"},
    {1013, "The movie clip you are trimming is too short for selected effects.\nAll of the effeces will be removed."},
    // The preferences.
    {505, "Special"},
    {625, "Preference"},
    // The render dialog and page (600 to 602 are the frame's).
    {1004, "You are going to stop the final movie output.\nAre you sure you want to stop the process?"},
    {1014, "Invalid file name. Please try again."},
    // The frame's Add My Music, Send Movie and Quick Tour.
    {604, "MP3"},
    {613, "All Files (*.*)|*.*|"},
    {1006, "Could not open \"%1\" because it is not a valid sound file."},
    {1009, "No internet browser was found."},
    {1067, "These files could not be added to your music:\n%1"},
    {1060, "The movie cannot be made: its codec is not available."},
    {1061, "The movie cannot be made: the disk is full."},
    {1062, "The movie cannot be made: there is no permission to write %1."},
    {1063, "The movie cannot be made: the media file %1 cannot be read."},
    {1064, "The movie cannot be made: libkestrels.so or its editing functions are missing."},
    {1065, "The movie cannot be made (error %1)."},
    {1066, "The effect %1 in movie clip %2 could not be rendered."},
};

// The entry: the module made and filled when the library is loaded (1).
__attribute__((constructor)) void attachZephyra() {
    // The number must be stored before the scope opens, since the scope reads g_hLibResource when
    // it is constructed. The scope lasts to the end of the function, so the strings and the
    // Register calls below all add to this module.
    g_hLibResource = platform::ui::addModule("Zephyra");
    ZephyraResources scope;
    platform::ui::addStrings(ZEPHYRA_STRINGS);
    RegisterZephyraDialogResources();
    RegisterZephyraFrameResources();
    RegisterRenderControlBitmaps();
    RegisterEffectPreviewBitmaps();
    RegisterMarkStripBitmaps();
    RegisterTrimSliderBitmaps();
    RegisterRenderPageResources();
    RegisterGalleryPageResources();
}

__attribute__((destructor)) void detachZephyra() {
    platform::ui::removeModule(g_hLibResource);
    // The removed module's number must not stay behind, or a later scope would select a module
    // that is gone.
    g_hLibResource = platform::ui::PROGRAM_MODULE;
}

}  // namespace

// The scope covers the lookup alone; the previous module is current again when the caller gets the
// text.
const char* ZephyraString(int id) {
    ZephyraResources scope;
    return platform::ui::findString(id);
}
