// A Kestrels of a few exports and no SetBGM, for the binding's tests: each
// call is counted and its last times kept in kestrels_stub_record.
#include <cstdint>

extern "C" {

// The test file holds its own copy of this layout, so both must change together. last_asf starts
// at -1 to tell "no edit begun" from a recorded 0 or 1.
struct KestrelsStubRecord {
    std::int32_t init_edit = 0, free_edit = 0, videos = 0, sounds = 0, init_ds = 0, free_ds = 0;
    std::int32_t last_asf = -1;
    std::int64_t last_times[4] = {0, 0, 0, 0};
    float last_volume = 0.0f;
};

__attribute__((visibility("default"))) KestrelsStubRecord kestrels_stub_record;

// The comma operator counts the call first and then yields the answer, 0 here and 1 in FreeDS.
__attribute__((visibility("default"))) std::int32_t InitDS() { return ++kestrels_stub_record.init_ds, 0; }
__attribute__((visibility("default"))) std::int32_t FreeDS() { return ++kestrels_stub_record.free_ds, 1; }
__attribute__((visibility("default"))) std::int32_t InitDEdit(std::int32_t, std::int32_t, std::int32_t asf) {
    kestrels_stub_record.last_asf = asf;
    return ++kestrels_stub_record.init_edit, 0;
}
__attribute__((visibility("default"))) std::int32_t FreeDEdit() { return ++kestrels_stub_record.free_edit, 0; }
// Returns the running count, so the first video answers 1 and a success is not mistaken for the 0
// of a failed add.
__attribute__((visibility("default"))) std::int32_t SetVideo(const char*, std::int64_t t1, std::int64_t t2,
                                                             std::int64_t t3, std::int64_t t4) {
    const std::int64_t times[4] = {t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i) kestrels_stub_record.last_times[i] = times[i];
    return ++kestrels_stub_record.videos;
}
// Shares last_times with SetVideo and overwrites it, so a test must check a video's times before
// it adds a sound.
__attribute__((visibility("default"))) std::int32_t SetSound(const char*, std::int64_t t1, std::int64_t t2,
                                                             std::int64_t t3, std::int64_t t4, float volume) {
    const std::int64_t times[4] = {t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i) kestrels_stub_record.last_times[i] = times[i];
    kestrels_stub_record.last_volume = volume;
    return ++kestrels_stub_record.sounds;
}

}  // extern "C"
