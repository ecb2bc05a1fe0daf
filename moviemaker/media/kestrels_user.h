// CKestrelsUser: the movie maker's one road to Kestrels (libkestrels.so),
// and CImagePool, the frame's counted registry of bitmap handles.
//  1. The first live CKestrelsUser loads the library by name (through the
//     movie maker's RUNPATH; the name settable for tests) and binds its
//     seventeen exports by name; a missing export stays null. The last one
//     unloads it, closing the player first while its use count is above 0.
//  2. Every wrapper does nothing and answers 0, false or null when the
//     library or its export is missing.
//  3. The player and the editor have use counts: the first open calls
//     InitDS / InitDEdit, the last close FreeDS / FreeDEdit.
//  4. Times are seconds here, 100 ns counts in the library (x 10,000,000,
//     truncated).
//  5. Effect sound n is the line of the host's sound index file whose first
//     four characters are n as "%04ld"; its name is the line from the sixth
//     character, trimmed; the path is the sound-clip folder + "/Effect
//     Sound/" + the name. Lookups are cached for the object's life.
// Use counts are atomic and binding runs under a lock: the wrappers run on
// render and scan threads as well as the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QImage>

class IRenderCallback;

namespace moviemaker {

// Seconds as the library's 100 ns counts (truncated).
std::int64_t toReferenceTime(double seconds);

class CKestrelsUser {
public:
    CKestrelsUser();
    ~CKestrelsUser();
    CKestrelsUser(const CKestrelsUser&) = delete;
    CKestrelsUser& operator=(const CKestrelsUser&) = delete;

    // The library's file name ("libkestrels.so"); set before the first user.
    static void setLibraryName(const std::string& name);
    static bool isLoaded();
    // True when the library and every export a render needs (InitDEdit,
    // FreeDEdit, SetVideo, SetSound, SetDEPreference, RenderProject) are
    // there.
    static bool canRender();
    static std::int32_t userCount();

    void OpenPlayer();
    void ClosePlayer();
    bool SetPlayerFile(const std::string& path);
    bool SetEffectSoundFile(std::int32_t number);
    void Play(std::int32_t value);
    void StopPlayer();
    void SetPlayerVolume(double gain);
    std::int32_t GetPlayerStatus();

    void BeginEdit(std::int32_t width, std::int32_t height, bool asf);
    void EndEdit();
    void SetPreference(std::int32_t rate_or_index, std::int32_t quality, std::int32_t frame_rate,
                       std::int32_t sample_rate, std::int32_t channels);
    std::int32_t AddVideo(const std::string& path, double t1, double t2, double t3, double t4);
    std::int32_t AddSound(const std::string& path, double t1, double t2, double t3, double t4, double volume);
    std::int32_t AddMusic(const std::string& path, double t1, double t2, double t3, double t4, double volume);
    std::int32_t AddEffectSound(std::int32_t number, double t1, double t2, double volume);
    std::int32_t Render(const std::string& path, IRenderCallback* callback);

    std::int32_t GetVideoInfo(const std::string& path, std::int32_t* width, std::int32_t* height, float* frame_rate,
                              float* duration);
    // The still fitted into width x height (out: the fitted size); null
    // when it cannot be read.
    QImage* GetStillBitmap(const std::string& path, std::int32_t* width, std::int32_t* height);
    // A 24-bit BMP of the movie size with the still centred on black.
    bool WriteStillBmp(const std::string& source, const std::string& output, std::int32_t movie_width,
                       std::int32_t movie_height);
    bool GetEffectSoundPath(std::int32_t number, std::string* path);

private:
    std::map<std::int32_t, std::string> sound_names_;
};

// Bitmap handles with use counts; the pool owns what it holds.
class CImagePool {
public:
    CImagePool() = default;
    ~CImagePool();
    CImagePool(const CImagePool&) = delete;
    CImagePool& operator=(const CImagePool&) = delete;
    void Add(QImage* handle);
    void Release(QImage* handle);
    std::int32_t countOf(QImage* handle) const;

private:
    std::map<QImage*, std::int32_t> entries_;
};

}  // namespace moviemaker
