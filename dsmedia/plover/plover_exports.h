// Plover (libplover.so): the frame reader the program links, reading a
// movie's frames one by one as 24-bit bitmaps.
//
// Calling order: InitPlover, GetDSVideoFileInfo, GetDSSampleStart,
// GetDSNextSample until a null buffer (each buffer freed with
// PloverFreeBuffer), FreePlover. One caller thread per reader; frames are
// decoded on it.
//  1. Frames are bottom-up rows of blue, green, red, padded to 4 bytes,
//     the size of the header GetDSVideoFileInfo gives (a DV stream's half
//     size); a stream that cannot be decoded has compression 0x85288548.
//  2. GetDSNextSample hands out a new buffer per frame while the duration
//     is more than 1.1920929e-7 s beyond the last frame's time; the end of
//     the stream (or of the stop time) and an undecodable frame hand out
//     null.
//  3. Results are HRESULT values; E_FAIL (0x80004005) for null arguments.
#pragma once

#include <cstdint>

#include "dsmedia/common/frame_grabber.h"

extern "C" {

void* InitPlover(const char* path);
std::int32_t FreePlover(void* reader);
std::int32_t GetDSVideoFileInfo(void* reader, dsmedia::BitmapInfoHeader* header, double* frame_rate,
                                double* duration);
// stop 0 (or beyond the duration): to the end.
std::int32_t GetDSSampleStart(void* reader, double start_seconds, double stop_seconds);
// Answers the size.
std::int32_t GetDSNextSample(void* reader, std::uint8_t** buffer, std::int32_t* size, double* frame_time);
void PloverFreeBuffer(void* buffer);
void PloverAlocateBuffer(void** buffer, std::int32_t size);
// 2 when the file does not exist.
std::int32_t GetDSVideoFileInfo2(const char* path, dsmedia::BitmapInfoHeader* header, double* frame_rate,
                                 double* duration);
// Sets the reader's rate and duration; a rate of 0 with a positive
// duration is measured into *frame_rate.
void SetDSFramerateAndDuration(void* reader, double* frame_rate, double* duration);

std::int32_t DllRegisterServer();
std::int32_t DllUnregisterServer();
std::int32_t DllGetClassObject(const std::uint8_t* clsid, const std::uint8_t* iid, void** out);
std::int32_t DllCanUnloadNow();

}  // extern "C"
