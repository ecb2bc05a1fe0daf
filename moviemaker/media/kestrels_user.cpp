/*
 * Forwards playback, editing, file-info and still-picture calls to functions looked up at run time
 * in a shared library, so the program links without it. A single process-wide Binding holds the
 * module handle, the function pointers and the use counts; CKestrelsUser objects are handles whose
 * lifetimes decide when the library is open. An edit goes through BeginEdit, SetPreference, the
 * Add calls, Render and EndEdit, in that order. Stills come back as a raw pixel buffer, become a
 * QImage, and can be written out as a BMP. CImagePool stands apart and shares none of this state.
 */
#include "moviemaker/media/kestrels_user.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "moviemaker/entry/client_exports.h"
#include "moviemaker/records/host_services.h"

namespace moviemaker {

namespace {

extern "C" {
using InitDSFn = std::int32_t (*)();
using SetFileFn = std::int32_t (*)(const char*);
using RunDSFn = std::int32_t (*)(std::int32_t);
using VolumeFn = std::int32_t (*)(float);
using InitDEditFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
using SetVideoFn = std::int32_t (*)(const char*, std::int64_t, std::int64_t, std::int64_t, std::int64_t);
using SetSoundFn = std::int32_t (*)(const char*, std::int64_t, std::int64_t, std::int64_t, std::int64_t, float);
using RenderFn = std::int32_t (*)(const char*, IRenderCallback*);
using InfoFn = std::int32_t (*)(const char*, std::int32_t*, std::int32_t*, float*, float*);
using PosterFn = std::int32_t (*)(const char*, std::uint8_t**, std::int32_t*, std::int32_t*, std::int32_t*);
using FreeFn = void (*)(void*);
using PreferenceFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
}

// At rest the function pointers are null whenever module is null, so a wrapper's test of its own
// pointer covers both a missing library and a missing export. The lock guards loading, unloading
// and the name; the wrappers read the pointers without it and rely on a live CKestrelsUser to keep
// the library open.
struct Binding {
    std::mutex lock;
    std::string name = "libkestrels.so";
    std::atomic<std::int32_t> users{0};
    std::atomic<std::int32_t> player_uses{0};
    std::atomic<std::int32_t> editor_uses{0};
    void* module = nullptr;
    InitDSFn InitDS = nullptr;
    InitDSFn FreeDS = nullptr;
    SetFileFn SetDSFile = nullptr;
    RunDSFn RunDS = nullptr;
    InitDSFn StopDS = nullptr;
    VolumeFn SetDSVolume = nullptr;
    InitDSFn CheckDSStatus = nullptr;
    InitDEditFn InitDEdit = nullptr;
    InitDSFn FreeDEdit = nullptr;
    SetVideoFn SetVideo = nullptr;
    SetSoundFn SetSound = nullptr;
    SetSoundFn SetBGM = nullptr;
    RenderFn RenderProject = nullptr;
    InfoFn GetVideoFileInfo = nullptr;
    PosterFn GetPosterBitmap = nullptr;
    FreeFn KestrelFreeBuffer = nullptr;
    PreferenceFn SetDEPreference = nullptr;

    // F is deduced from the slot, so the cast follows the member's declared type; nothing checks
    // that type against the real export. dlsym gives null for an unknown symbol, which turns off
    // that one call and leaves the others usable.
    template <typename F>
    void bind(F* slot, const char* symbol) {
        *slot = reinterpret_cast<F>(dlsym(module, symbol));
    }

    // Runs with the lock held by the constructor. RTLD_NOW makes an unresolved symbol fail here
    // rather than at a later call, and RTLD_LOCAL keeps the library's symbols out of the lookups
    // of other modules. After a failure module stays null and the pointers stay as they were,
    // null.
    void load() {
        if (module) return;
        module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return;
        bind(&InitDS, "InitDS");
        bind(&FreeDS, "FreeDS");
        bind(&SetDSFile, "SetDSFile");
        bind(&RunDS, "RunDS");
        bind(&StopDS, "StopDS");
        bind(&SetDSVolume, "SetDSVolume");
        bind(&CheckDSStatus, "CheckDSStatus");
        bind(&InitDEdit, "InitDEdit");
        bind(&FreeDEdit, "FreeDEdit");
        bind(&SetVideo, "SetVideo");
        bind(&SetSound, "SetSound");
        bind(&SetBGM, "SetBGM");
        bind(&RenderProject, "RenderProject");
        bind(&GetVideoFileInfo, "GetVideoFileInfo");
        bind(&GetPosterBitmap, "GetPosterBitmap");
        bind(&KestrelFreeBuffer, "KestrelFreeBuffer");
        bind(&SetDEPreference, "SetDEPreference");
    }

    // Runs with the lock held by the destructor. FreeDS lives inside the library, so it has to be
    // called before dlclose. With three opens outstanding the loop counts down 2, 1, 0 and calls
    // it once, at 0.
    void unload() {
        while (player_uses > 0) {
            if (--player_uses == 0 && FreeDS) FreeDS();
        }
        if (module) dlclose(module);
        const std::string kept = name;
        // Cleared together with the handle: a pointer left behind would pass the wrappers' null
        // tests and jump into unmapped code.
        module = nullptr;
        InitDS = FreeDS = StopDS = CheckDSStatus = FreeDEdit = nullptr;
        SetDSFile = nullptr;
        RunDS = nullptr;
        SetDSVolume = nullptr;
        InitDEdit = nullptr;
        SetVideo = nullptr;
        SetSound = SetBGM = nullptr;
        RenderProject = nullptr;
        GetVideoFileInfo = nullptr;
        GetPosterBitmap = nullptr;
        KestrelFreeBuffer = nullptr;
        SetDEPreference = nullptr;
    }
};

// A function-local static is built on first use, under the language's own thread guard. A static
// CKestrelsUser elsewhere therefore finds it ready, and it outlives that object because its
// construction finished first.
Binding& binding() {
    static Binding b;
    return b;
}

// Slot 10 asks for the sound-clip folder, any other value for the index file. A missing host,
// table or function, or a negative answer, gives an empty string.
std::string hostText(std::int32_t slot) {
    HOST_SERVICES* host = g_pBackDoor;
    if (!host || !host->table) return {};
    const HostGetTextFn fn = slot == 10 ? host->table->GetSoundClipDir : host->table->GetSoundIndexFile;
    if (!fn) return {};
    char buffer[256] = {};
    if (fn(host, buffer, sizeof buffer) < 0) return {};
    // Ends the text even when the host filled the whole buffer, so at most 255 characters come
    // back.
    buffer[255] = '\0';
    return buffer;
}

// The casts matter because isspace is undefined for negative char values. On all-blank text first
// climbs to last and the result is empty.
std::string trimmed(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// BMP fields are little-endian, so the low byte goes first whatever the machine's own order:
// 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Truncation is toward zero: 1.5 gives 15000000, and the -1.0 that AddEffectSound passes gives
// -10000000.
std::int64_t toReferenceTime(double seconds) { return static_cast<std::int64_t>(seconds * 10000000.0); }

CKestrelsUser::CKestrelsUser() {
    Binding& b = binding();
    std::lock_guard<std::mutex> hold(b.lock);
    // Only the user that finds the count at 0 loads. A failed load still counts its user, so no
    // retry happens until the count has gone back to 0.
    if (b.users++ == 0) b.load();
}

CKestrelsUser::~CKestrelsUser() {
    Binding& b = binding();
    std::lock_guard<std::mutex> hold(b.lock);
    if (--b.users == 0) b.unload();
}

// Takes effect at the next load; a library already open stays in use until its last user is gone.
void CKestrelsUser::setLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> hold(binding().lock);
    binding().name = name;
}
bool CKestrelsUser::isLoaded() { return binding().module != nullptr; }
std::int32_t CKestrelsUser::userCount() { return binding().users; }

// The count rises even when the library is missing, so each open needs its ClosePlayer either way.
void CKestrelsUser::OpenPlayer() {
    if (binding().player_uses++ == 0 && binding().InitDS) binding().InitDS();
}
void CKestrelsUser::ClosePlayer() {
    if (--binding().player_uses == 0 && binding().FreeDS) binding().FreeDS();
}
bool CKestrelsUser::SetPlayerFile(const std::string& path) {
    return binding().SetDSFile && binding().SetDSFile(path.c_str()) >= 0;
}
// True means the number was found and its path handed over; the library's answer is not looked at,
// unlike in SetPlayerFile.
bool CKestrelsUser::SetEffectSoundFile(std::int32_t number) {
    std::string path;
    if (!GetEffectSoundPath(number, &path) || !binding().SetDSFile) return false;
    binding().SetDSFile(path.c_str());
    return true;
}
void CKestrelsUser::Play(std::int32_t value) {
    if (binding().RunDS) binding().RunDS(value);
}
void CKestrelsUser::StopPlayer() {
    if (binding().StopDS) binding().StopDS();
}
void CKestrelsUser::SetPlayerVolume(double gain) {
    if (binding().SetDSVolume) binding().SetDSVolume(static_cast<float>(gain));
}
std::int32_t CKestrelsUser::GetPlayerStatus() { return binding().CheckDSStatus ? binding().CheckDSStatus() : 0; }

// SetBGM is not required: without it a render still works and AddMusic answers 0.
bool CKestrelsUser::canRender() {
    const Binding& b = binding();
    return b.module != nullptr && b.InitDEdit && b.FreeDEdit && b.SetVideo && b.SetSound && b.SetDEPreference &&
           b.RenderProject;
}

// Only the first open passes on its size and format; a nested one joins the edit already open and
// its arguments are ignored.
void CKestrelsUser::BeginEdit(std::int32_t width, std::int32_t height, bool asf) {
    if (binding().editor_uses++ == 0 && binding().InitDEdit) binding().InitDEdit(width, height, asf ? 1 : 0);
}
void CKestrelsUser::EndEdit() {
    if (--binding().editor_uses == 0 && binding().FreeDEdit) binding().FreeDEdit();
}
void CKestrelsUser::SetPreference(std::int32_t rate_or_index, std::int32_t quality, std::int32_t frame_rate,
                                  std::int32_t sample_rate, std::int32_t channels) {
    if (binding().SetDEPreference) binding().SetDEPreference(rate_or_index, quality, frame_rate, sample_rate, channels);
}
std::int32_t CKestrelsUser::AddVideo(const std::string& path, double t1, double t2, double t3, double t4) {
    if (!binding().SetVideo) return 0;
    return binding().SetVideo(path.c_str(), toReferenceTime(t1), toReferenceTime(t2), toReferenceTime(t3),
                              toReferenceTime(t4));
}
std::int32_t CKestrelsUser::AddSound(const std::string& path, double t1, double t2, double t3, double t4,
                                     double volume) {
    if (!binding().SetSound) return 0;
    return binding().SetSound(path.c_str(), toReferenceTime(t1), toReferenceTime(t2), toReferenceTime(t3),
                              toReferenceTime(t4), static_cast<float>(volume));
}
std::int32_t CKestrelsUser::AddMusic(const std::string& path, double t1, double t2, double t3, double t4,
                                     double volume) {
    if (!binding().SetBGM) return 0;
    return binding().SetBGM(path.c_str(), toReferenceTime(t1), toReferenceTime(t2), toReferenceTime(t3),
                            toReferenceTime(t4), static_cast<float>(volume));
}
std::int32_t CKestrelsUser::AddEffectSound(std::int32_t number, double t1, double t2, double volume) {
    std::string path;
    if (!GetEffectSoundPath(number, &path) || !binding().SetSound) return 0;
    return AddSound(path, t1, t2, 0.0, -1.0, volume);
}
// Test canRender beforehand: the 0 given for a missing export cannot be told from a 0 answered by
// the library.
std::int32_t CKestrelsUser::Render(const std::string& path, IRenderCallback* callback) {
    return binding().RenderProject ? binding().RenderProject(path.c_str(), callback) : 0;
}

std::int32_t CKestrelsUser::GetVideoInfo(const std::string& path, std::int32_t* width, std::int32_t* height,
                                         float* frame_rate, float* duration) {
    return binding().GetVideoFileInfo ? binding().GetVideoFileInfo(path.c_str(), width, height, frame_rate, duration)
                                      : 0;
}

// Width and height go in as the box to fit and come out as the fitted size. The caller owns the
// returned image. KestrelFreeBuffer is demanded up front because the buffer has to go back to the
// library that made it.
QImage* CKestrelsUser::GetStillBitmap(const std::string& path, std::int32_t* width, std::int32_t* height) {
    Binding& b = binding();
    if (!b.GetPosterBitmap || !b.KestrelFreeBuffer || !width || !height) return nullptr;
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    b.GetPosterBitmap(path.c_str(), &buffer, &size, width, height);
    if (!buffer) return nullptr;
    QImage* image = nullptr;
    // Rows are padded to four bytes: a width of 5 takes 15 bytes, and (15 + 3) & ~3 gives 16. The
    // 64-bit type keeps large sizes from overflowing.
    const std::int64_t stride = (static_cast<std::int64_t>(*width) * 3 + 3) & ~std::int64_t{3};
    // The buffer must hold the 40-byte header and all the rows before any pixel is read.
    if (*width > 0 && *height > 0 && size >= 40 + stride * *height) {
        image = new QImage(*width, *height, QImage::Format_RGB888);
        // The packed DIB's rows are bottom-up, blue, green, red.
        for (std::int32_t y = 0; y < *height; ++y) {
            const std::uint8_t* from = buffer + 40 + stride * (*height - 1 - y);
            std::uint8_t* to = image->scanLine(y);
            for (std::int32_t x = 0; x < *width; ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
    }
    // Reached also when the size test fails, so the buffer is released on either path.
    b.KestrelFreeBuffer(buffer);
    return image;
}

bool CKestrelsUser::WriteStillBmp(const std::string& source, const std::string& output, std::int32_t movie_width,
                                  std::int32_t movie_height) {
    if (movie_width <= 0 || movie_height <= 0) return false;
    std::int32_t width = movie_width, height = movie_height;
    QImage* still = GetStillBitmap(source, &width, &height);
    if (!still) return false;
    // Centres the still: 640 x 360 in a 640 x 480 movie gives left 0 and top 60, so rows 0 to 59
    // and 420 to 479 stay black.
    const std::int32_t left = (movie_width - width) / 2, top = (movie_height - height) / 2;
    // Bits rounded up to whole 32-bit words: a width of 10 gives (240 + 31) / 32 = 8 words, or 32
    // bytes for 30 bytes of pixels.
    const std::uint32_t stride = static_cast<std::uint32_t>(((movie_width * 24 + 31) / 32) * 4);
    const std::uint32_t image_size = stride * static_cast<std::uint32_t>(movie_height);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(54 + image_size);
    bytes.push_back('B');
    bytes.push_back('M');
    put32(&bytes, 14 + 40 + image_size);
    put16(&bytes, 0);
    put16(&bytes, 0);
    put32(&bytes, 14 + 40);
    put32(&bytes, 40);
    put32(&bytes, static_cast<std::uint32_t>(movie_width));
    // A positive height declares bottom-up rows, which is why the loop below starts at the last
    // row.
    put32(&bytes, static_cast<std::uint32_t>(movie_height));
    put16(&bytes, 1);
    put16(&bytes, 24);
    put32(&bytes, 0);
    put32(&bytes, image_size);
    put32(&bytes, 0);
    put32(&bytes, 0);
    put32(&bytes, 0);
    put32(&bytes, 0);
    // Rows bottom-up; black outside the still.
    for (std::int32_t row = movie_height - 1; row >= 0; --row) {
        // The zero fill supplies the black margins and the row padding at once.
        std::vector<std::uint8_t> line(stride, 0);
        const std::int32_t y = row - top;
        if (y >= 0 && y < height) {
            const std::uint8_t* from = still->constScanLine(y);
            for (std::int32_t x = 0; x < width; ++x) {
                const std::int32_t at = (left + x) * 3;
                line[static_cast<std::size_t>(at)] = from[3 * x + 2];
                line[static_cast<std::size_t>(at) + 1] = from[3 * x + 1];
                line[static_cast<std::size_t>(at) + 2] = from[3 * x];
            }
        }
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    // Freed before the file is opened, so the early return below leaks nothing.
    delete still;
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that it runs even after a short write; buffered data can
    // also fail to reach the disk only at this point.
    return std::fclose(file) == 0 && written;
}

// Number 7 gives the key "0007", and a line "0007 bell.wav" yields "bell.wav", the fifth character
// being skipped. Failed lookups are not cached, so the next call reads the index again. The folder
// is asked for on each successful call, even when the name is cached. A null path just tests
// whether the number exists.
bool CKestrelsUser::GetEffectSoundPath(std::int32_t number, std::string* path) {
    auto cached = sound_names_.find(number);
    if (cached == sound_names_.end()) {
        std::ifstream index(hostText(12));
        if (!index) return false;
        char key[16];
        std::snprintf(key, sizeof key, "%04ld", static_cast<long>(number));
        std::string line;
        bool found = false;
        while (std::getline(index, line)) {
            if (line.size() > 256) line.resize(256);
            if (line.compare(0, 4, key) == 0) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        cached = sound_names_.emplace(number, trimmed(line.size() > 5 ? line.substr(5) : std::string())).first;
    }
    if (path) *path = hostText(10) + "/Effect Sound/" + cached->second;
    return true;
}

// Deletes each image once, whatever its count, so handles still in use elsewhere dangle
// afterwards.
CImagePool::~CImagePool() {
    for (auto& entry : entries_) delete entry.first;
}

// A new handle starts at 0 in the map and becomes 1; from then on the pool may delete it.
void CImagePool::Add(QImage* handle) {
    if (!handle) return;
    ++entries_[handle];
}

// Two Adds need two Releases before the image is deleted. A handle the pool does not hold is
// ignored, not deleted.
void CImagePool::Release(QImage* handle) {
    auto found = entries_.find(handle);
    if (found == entries_.end()) return;
    if (--found->second <= 0) {
        delete found->first;
        entries_.erase(found);
    }
}

std::int32_t CImagePool::countOf(QImage* handle) const {
    auto found = entries_.find(handle);
    return found == entries_.end() ? 0 : found->second;
}

}  // namespace moviemaker
