// The page's GIF recording in memory (host/web/web_recording): the first
// frame is the one on display as it starts, then every second frame of
// the 60 Hz loop, held 3, 3 and 4 hundredths in turn, in a looping 640 x
// 480 GIF that giflib reads back.
#include "host/web/web_recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gif_frames.h"
#include "support/test_support.h"

namespace {

constexpr int FRAME_BYTES = 640 * 350;

// Frame n of a made-up run: a band of colour n % 16 across row n.
std::vector<uint8_t> frame_of_pass(int n) {
    std::vector<uint8_t> f(FRAME_BYTES, 0);
    for (int x = 0; x < 640; ++x) f[size_t((n * 7) % 350) * 640 + size_t(x)] = uint8_t(1 + n % 15);
    return f;
}

Gif read_bytes(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    return read_gif(dir.write("recording.gif", std::string(bytes.begin(), bytes.end())));
}

struct Case {
    const char* name;
    int passes;      // frames handed over after the one on display
    int kept;        // frames in the GIF
};

class WebRecordingTest : public ::testing::TestWithParam<Case> {};

TEST_P(WebRecordingTest, KeepsEverySecondFrameWithTheWindowsDelays) {
    const Case& c = GetParam();
    WebRecording recording;
    std::string error;
    ASSERT_TRUE(recording.start(frame_of_pass(0).data(), error)) << error;
    ASSERT_TRUE(recording.recording());
    for (int n = 1; n <= c.passes; ++n) ASSERT_TRUE(recording.frame(frame_of_pass(n).data(), error)) << error;
    EXPECT_EQ(recording.recorded_frames(), c.kept);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(recording.stop(bytes, error)) << error;
    EXPECT_FALSE(recording.recording());

    Gif gif = read_bytes(bytes);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_EQ(int(gif.frames.size()), c.kept);
    const int delays[3] = {3, 3, 4};
    for (int i = 0; i < c.kept; ++i) EXPECT_EQ(gif.delays[size_t(i)], delays[i % 3]) << "frame " << i;
    // The first frame is the one on display, as kvirl-record --aspect draws it.
    EXPECT_EQ(gif.frames[0], stretched(frame_of_pass(0)));
}

INSTANTIATE_TEST_SUITE_P(Passes, WebRecordingTest,
                         ::testing::Values(Case{"only_the_frame_on_display", 0, 1}, Case{"one_pass_more", 1, 1},
                                           Case{"two_passes", 2, 2}, Case{"ten_seconds", 600, 301}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(WebRecording, StopWithoutRecordingGivesNothingAndAStartAfterAStopBeginsAfresh) {
    WebRecording recording;
    std::string error;
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(recording.stop(bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(recording.frame(frame_of_pass(1).data(), error));  // no recording: nothing happens
    EXPECT_EQ(recording.recorded_frames(), 0);

    ASSERT_TRUE(recording.start(frame_of_pass(0).data(), error));
    for (int n = 1; n <= 5; ++n) recording.frame(frame_of_pass(n).data(), error);
    ASSERT_TRUE(recording.stop(bytes, error));
    ASSERT_TRUE(recording.start(frame_of_pass(9).data(), error));
    EXPECT_EQ(recording.recorded_frames(), 1);
    recording.abandon();
    EXPECT_FALSE(recording.recording());
    EXPECT_TRUE(recording.stop(bytes, error));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
