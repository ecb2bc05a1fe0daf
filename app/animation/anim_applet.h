// The web page of a frame sequence: an HTML page whose applet
// (AnimPlayer, our own, app/animation/applet) plays the numbered frames,
// with the class and the frames packed in a JAR archive.
//
// Rules (tests cite them):
//  1. Nothing unless the record's HTML flag is set.
//  2. The class file folder + "AnimPlayer.class" is written whole (message
//     4226 when it cannot be, and nothing more is done).
//  3. The archive base + ".jar" (libzip) holds META-INF/MANIFEST.MF,
//     "AnimPlayer.class", then exactly the frames this export wrote, by
//     their file names. When it cannot be written one message tells the
//     path and the reason (caption "JAR Archive"), the archive is deleted
//     and the page names no archive (string 7001).
//  4. The page base + ".html" is strings 7000-7013 with the title, the
//     picture's width and height, the image type (the last three
//     characters of base + ext), NumImages (the count given), FPS, Repeat
//     and Pause (the loop pause in milliseconds); line breaks CR LF. A page
//     that cannot be written shows message 4232 and nothing is deleted.
//  5. Only after the archive and the page are complete: the class file and
//     the archived frames are deleted.
//
// GUI thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

class PICTURE;

namespace app::animation {

struct AnimExportParams;

// The applet class file the program ships.
std::span<const unsigned char> animPlayerClass();

// The page's text (rule 4), with or without the archive.
std::string appletPageText(const AnimExportParams& params, const std::string& title, const std::string& image_type,
                           int width, int height, int image_count, bool archived);

// Rules 1-5; written: the frame files this export wrote, in order.
void writeAppletPage(const AnimExportParams& params, const std::string& base, const std::string& ext,
                     int image_count, const std::vector<std::string>& written, PICTURE* picture);

}  // namespace app::animation
