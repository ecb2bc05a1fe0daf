// The send job's conversion as a recording Kestrels sees it, and its
// answers when the render fails or the library is missing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "moviemaker/media/send_movie_job.h"

namespace {

using namespace moviemaker;

// Must match the struct of the same name in kestrels_recorder.cpp field for field, array sizes
// included, since the test reads the library's own memory through it.
struct KestrelsRecordedCall {
    char name[16];
    char path[256];
    std::int64_t values[5];
    float volume;
};
struct KestrelsRecorder {
    std::int32_t count;
    std::int32_t render_answer;
    KestrelsRecordedCall calls[64];
};

// SetUp names the recorder before a test body builds its job, and TearDown restores the real
// library after that job is destroyed, so the static name does not leak into other tests.
class SendMovieJobTest : public ::testing::Test {
protected:
    void SetUp() override { CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_RECORDER); }
    void TearDown() override { CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY); }
};

TEST_F(SendMovieJobTest, ConvertPlacesTheWholeClipAtQualityHundred) {
    CSendMovieJob job;
    void* library = dlopen(GLIMMORA_KESTRELS_RECORDER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* recorder = static_cast<KestrelsRecorder*>(dlsym(library, "kestrels_recorder"));
    ASSERT_NE(recorder, nullptr);
    struct Case {
        const char* output;
        double rate;
        std::int32_t answer;
        std::int64_t asf, whole_rate;
        bool converted;
    };
    // The second case shows that the extension is matched without regard to case and that 29.97 is
    // cut to 29. The last one makes the render fail and expects its code unchanged from
    // viewResult.
    const Case cases[] = {
        {"/tmp/out/ZP_holiday.asf", 15.0, 0, 1, 15, true},
        {"/tmp/out/ZP_holiday.ASF", 29.97, 0, 1, 29, true},
        {"/tmp/out/holiday.avi", 0.5, 0, 0, 1, true},  // a frame rate below 1 asks for 1
        {"/tmp/out/holiday.asf", 15.0, static_cast<std::int32_t>(0x80070070u), 1, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // One job and one recorder serve all cases, so the count is reset to make this case's
        // calls start at index 0.
        recorder->count = 0;
        recorder->render_answer = c.answer;
        job.SetSource("/clips/holiday.avi", 12.5);
        job.SetOutput(c.output, 320, 240, 250000, c.rate, 22050, 2);
        EXPECT_EQ(job.Convert(), c.converted);
        EXPECT_EQ(job.viewResult(), c.answer);
        // Six calls even when the render fails: FreeDEdit must still follow RenderProject.
        ASSERT_EQ(recorder->count, 6);
        const KestrelsRecordedCall* calls = recorder->calls;
        EXPECT_STREQ(calls[0].name, "InitDEdit");
        EXPECT_EQ(calls[0].values[0], 320);
        EXPECT_EQ(calls[0].values[1], 240);
        EXPECT_EQ(calls[0].values[2], c.asf);
        EXPECT_STREQ(calls[1].name, "SetDEPreference");
        // Output order with the fixed quality 100 put in second place; the rate is the whole
        // number worked out per case.
        const std::int64_t preference[5] = {250000, 100, c.whole_rate, 22050, 2};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[1].values[i], preference[i]) << i;
        for (int k = 2; k <= 3; ++k) {
            EXPECT_STREQ(calls[k].name, k == 2 ? "SetVideo" : "SetSound");
            EXPECT_STREQ(calls[k].path, "/clips/holiday.avi");
            // The clip's 12.5 s in units of 100 ns is 125000000, used for both ranges.
            const std::int64_t times[4] = {0, 125000000, 0, 125000000};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[k].values[i], times[i]) << calls[k].name << i;
        }
        EXPECT_EQ(calls[3].volume, 1.0f);
        EXPECT_STREQ(calls[4].name, "RenderProject");
        EXPECT_STREQ(calls[4].path, c.output);
        EXPECT_STREQ(calls[5].name, "FreeDEdit");
        EXPECT_EQ(SendMovieConvertCallback(nullptr), static_cast<int>(0x80004005u));
    }
    // The last case left a failing answer behind. The job keeps its source and output, so the
    // callback can convert again without setting them.
    recorder->render_answer = 0;
    recorder->count = 0;
    EXPECT_EQ(SendMovieConvertCallback(&job), 0);
    recorder->render_answer = -1;
    // The callback folds a failed render into 0x80004005, whatever the code was; here it was -1.
    EXPECT_EQ(SendMovieConvertCallback(&job), static_cast<int>(0x80004005u));
    dlclose(library);
}

// Two ways to fail with the same answer: the first name cannot be loaded, while the stub loads but
// exports neither SetDEPreference nor RenderProject.
TEST_F(SendMovieJobTest, AMissingLibraryOrEditingExportFailsTheConversion) {
    for (const char* name : {"libkestrels-missing.so", GLIMMORA_KESTRELS_STUB}) {
        SCOPED_TRACE(name);
        // Replaces the name from SetUp, and has to come before the job is built.
        CKestrelsUser::setLibraryName(name);
        CSendMovieJob job;
        job.SetSource("/clips/holiday.avi", 12.5);
        job.SetOutput("/tmp/out/ZP_holiday.asf", 320, 240, 250000, 15.0, 22050, 2);
        EXPECT_FALSE(job.Convert());
        EXPECT_EQ(job.viewResult(), static_cast<std::int32_t>(0x80004005u));
        EXPECT_EQ(SendMovieConvertCallback(&job), static_cast<int>(0x80004005u));
    }
}

}  // namespace
