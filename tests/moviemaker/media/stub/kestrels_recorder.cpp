// A Kestrels that records every editing call in order and answers its
// render with kestrels_recorder.render_answer, for the tests of what the
// movie maker asks of a render.
#include <cstdint>
#include <cstring>

// A declaration is enough, as RenderProject takes only a pointer and does not look behind it.
class IRenderCallback;

extern "C" {

// The name array just fits the longest name recorded, SetDEPreference: 15 characters and the
// terminator. A longer one would be cut and fail the tests' comparison.
struct KestrelsRecordedCall {
    char name[16];
    char path[256];
    std::int64_t values[5];
    float volume;
};

struct KestrelsRecorder {
    std::int32_t count = 0;
    std::int32_t render_answer = 0;
    KestrelsRecordedCall calls[64];
};

// Exported with C linkage so that dlsym finds it by its plain name. Tests write to it too: they
// set render_answer and put count back to 0.
__attribute__((visibility("default"))) KestrelsRecorder kestrels_recorder;

namespace {
// Appends one call; arguments that an export does not have stay 0.
KestrelsRecordedCall* record(const char* name, const char* path, std::int64_t a = 0, std::int64_t b = 0,
                             std::int64_t c = 0, std::int64_t d = 0, std::int64_t e = 0, float volume = 0.0f) {
    // Calls past the 64th are dropped and count stays at 64, so the array is not overrun.
    if (kestrels_recorder.count >= 64) return nullptr;
    KestrelsRecordedCall& call = kestrels_recorder.calls[kestrels_recorder.count++];
    // Slots are reused once a test resets count. Clearing the whole slot removes the old text and
    // also supplies the terminators, since the copies below stop one byte short.
    std::memset(&call, 0, sizeof call);
    std::strncpy(call.name, name, sizeof call.name - 1);
    if (path) std::strncpy(call.path, path, sizeof call.path - 1);
    const std::int64_t values[5] = {a, b, c, d, e};
    std::memcpy(call.values, values, sizeof values);
    call.volume = volume;
    return &call;
}
}  // namespace

__attribute__((visibility("default"))) std::int32_t InitDEdit(std::int32_t w, std::int32_t h, std::int32_t asf) {
    record("InitDEdit", nullptr, w, h, asf);
    return 0;
}
__attribute__((visibility("default"))) std::int32_t FreeDEdit() {
    record("FreeDEdit", nullptr);
    return 0;
}
__attribute__((visibility("default"))) std::int32_t SetDEPreference(std::int32_t a, std::int32_t b, std::int32_t c,
                                                                    std::int32_t d, std::int32_t e) {
    record("SetDEPreference", nullptr, a, b, c, d, e);
    return 0;
}
// Answers 1 because the binding's callers take 0 from an add as nothing added.
__attribute__((visibility("default"))) std::int32_t SetVideo(const char* path, std::int64_t t1, std::int64_t t2,
                                                             std::int64_t t3, std::int64_t t4) {
    record("SetVideo", path, t1, t2, t3, t4);
    return 1;
}
__attribute__((visibility("default"))) std::int32_t SetSound(const char* path, std::int64_t t1, std::int64_t t2,
                                                             std::int64_t t3, std::int64_t t4, float volume) {
    // The explicit 0 fills the fifth value; without it the volume would be converted to an integer
    // there and the volume field would stay 0.
    record("SetSound", path, t1, t2, t3, t4, 0, volume);
    return 1;
}
__attribute__((visibility("default"))) std::int32_t SetBGM(const char* path, std::int64_t t1, std::int64_t t2,
                                                           std::int64_t t3, std::int64_t t4, float volume) {
    record("SetBGM", path, t1, t2, t3, t4, 0, volume);
    return 1;
}
// Writes no file and does not call the callback; the test decides the outcome through
// render_answer.
__attribute__((visibility("default"))) std::int32_t RenderProject(const char* path, IRenderCallback*) {
    record("RenderProject", path);
    return kestrels_recorder.render_answer;
}

}  // extern "C"
