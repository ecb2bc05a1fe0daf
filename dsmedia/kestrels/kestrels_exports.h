// Kestrels (libkestrels.so): the movie maker's media library, opened by
// file name. Its plain C exports; results are HRESULT values unless said.
// Times are seconds, except the editing timeline's 64-bit counts of
// 100 ns; paths are UTF-8.
//
// Playback: one player from InitDS to FreeDS, one prepared file at a time
// (SetDSFile), started by RunDS on the library's one worker (start
// sequences run one after the other; FreeDS waits for a running one), its
// sound played through platform/audio (video streams are not shown).
// Inspection: GetVideoFileInfo and GetPosterBitmap open the file for the
// call alone. Buffers handed out are freed with KestrelFreeBuffer.
#pragma once

#include <cstdint>

extern "C" {

std::int32_t InitDS();
// Always 1.
std::int32_t FreeDS();
std::int32_t SetDSFile(const char* path);
// Always 0; the start sequence runs on the worker.
std::int32_t RunDS(std::int32_t value);
std::int32_t StopDS();
// 2000 x log10(gain) hundredths of a decibel; a gain above 1 is refused
// (E_INVALIDARG, the volume stays), 0 is silence (-10,000).
std::int32_t SetDSVolume(float gain);
// 0 stopped, 1 paused, 2 running.
std::int32_t CheckDSStatus();
// Always 1.
std::int32_t SetDEPreference(std::int32_t rate_or_index, std::int32_t quality, std::int32_t frame_rate,
                             std::int32_t sample_rate, std::int32_t channels);
// Answers the width.
std::int32_t SetOutputSize(std::int32_t width, std::int32_t height);
// A packed 24-bit DIB (40-byte header, bottom-up rows padded to 4) of the
// picture or first frame fitted into width x height (0: 99 x 74); 2 for a
// missing file; a null buffer for a file without video.
std::int32_t GetPosterBitmap(const char* path, std::uint8_t** buffer, std::int32_t* size, std::int32_t* width,
                             std::int32_t* height);
// 2 for a missing file (outputs 0).
std::int32_t GetVideoFileInfo(const char* path, std::int32_t* width, std::int32_t* height, float* frame_rate,
                              float* duration);
// The editing timeline (kestrels_timeline.h): InitDEdit makes it with its
// video group at the size (answers 0), FreeDEdit releases it (0). The
// items answer nonzero when added; a sound without usable sound answers 0.
// t1, t2 timeline start and stop, t3, t4 media start and stop (t4 < 0: to
// the end of the file).
std::int32_t InitDEdit(std::int32_t width, std::int32_t height, std::int32_t asf);
std::int32_t FreeDEdit();
std::int32_t SetMedia(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                      std::int32_t video, std::int32_t music);
std::int32_t SetVideo(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4);
std::int32_t SetSound(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                      float volume);
std::int32_t SetBGM(const char* path, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4,
                    float volume);
void KestrelFreeBuffer(void* buffer);
void KestrelAlocateBuffer(void** buffer, std::int32_t size);

// The media object module linked in (Nimbra).
std::int32_t DllRegisterServer();
std::int32_t DllUnregisterServer();
std::int32_t DllGetClassObject(const std::uint8_t* clsid, const std::uint8_t* iid, void** out);
std::int32_t DllCanUnloadNow();

}  // extern "C"
