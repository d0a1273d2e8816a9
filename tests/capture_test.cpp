// Screenshots and recordings (host/capture.h): the first free number,
// never a file overwritten (not even one made while a recording runs),
// the PNG exactly kvirl-record's, the GIF decoded with giflib (every
// second frame, held 3, 3, 4 hundredths in turn), and failures told on
// standard error and survived.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/messages.h"
#include "media/png_writer.h"
#include "media/svg_writer.h"
#include "pc/draw_capture.h"
#include "pc/host.h"
#include "support/gif_frames.h"
#include "support/test_support.h"

namespace {

constexpr int W = 640;
constexpr int H = 350;
using Frame = std::vector<uint8_t>;

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A frame of one colour with a diagonal line of another, different per n.
Frame frame(int n) {
    Frame f(size_t(W) * H, uint8_t(n % 16));
    for (int y = 0; y < H; ++y) f[size_t(y) * W + size_t((y + n * 7) % W)] = uint8_t((n + 5) % 16);
    return f;
}

// What kvirl-record --aspect --png writes of the frame.
std::string png_of(const Frame& f) {
    FILE* tmp = std::tmpfile();
    std::string error;
    EXPECT_TRUE(write_png(tmp, f.data(), true, error)) << error;
    std::fflush(tmp);
    std::string bytes;
    std::rewind(tmp);
    for (int ch; (ch = std::fgetc(tmp)) != EOF;) bytes.push_back(char(ch));
    std::fclose(tmp);
    return bytes;
}

TEST(Capture, ScreenshotsTakeTheFirstFreeNumberAndAreKvirlRecordsPng) {
    TempDir dir;
    dir.write("kvirl-0001.png", "mine");
    dir.write("kvirl-0003.png", "mine too");
    dir.write("kvirl-0002.gif", "a recording: another suffix");
    Messages messages;
    Capture capture(messages, dir.path());
    Frame a = frame(1), b = frame(2);
    std::string said = capture_stderr([&] {
        capture.screenshot(a.data());
        capture.screenshot(b.data());
    });
    EXPECT_EQ(said, "kvirl: saved " + dir.path() + "/kvirl-0002.png\nkvirl: saved " + dir.path() + "/kvirl-0004.png\n");
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0002.png"), png_of(a));
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0004.png"), png_of(b));
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0001.png"), "mine");
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0003.png"), "mine too");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"kvirl-0001.png", "kvirl-0002.gif", "kvirl-0002.png",
                                                              "kvirl-0003.png", "kvirl-0004.png"}));
}

TEST(Capture, CtrlF12SavesTheLinesOfThePageOnDisplayAsKvirlRecordsSvg) {
    TempDir dir;
    dir.write("kvirl-0001.svg", "mine");
    pc_power_on();  // page 0 (plane offset 0) on display
    Messages messages;
    std::string said;
    {
        Capture capture(messages, dir.path());
        capture.watch_lines();  // as a host's screen opens
        ASSERT_NE(pc_draw_capture, nullptr);
        pc_capture_line(0x0000, 12, 1, 2, 3, 4);
        pc_capture_point(0x8000, 5, 9, 9);     // the page not on display
        pc_capture_point(0x0000, 0x10, 7, 7);  // colour 0: only the low four bits count
        said = capture_stderr([&] { capture.save_lines(); });
        pc_capture_clear(0x0000);
        said += capture_stderr([&] { capture.save_lines(); });  // a cleared page: no lines
    }
    EXPECT_EQ(pc_draw_capture, nullptr);  // the capture's end takes it away from the kernel
    EXPECT_EQ(said, "kvirl: saved " + dir.path() + "/kvirl-0002.svg\nkvirl: saved " + dir.path() + "/kvirl-0003.svg\n");
    const CapturedElement shown[] = {{1, 2, 3, 4, 12, false}, {7, 7, 7, 7, 0, true}};
    std::string want, empty, error;
    ASSERT_TRUE(svg_text(shown, 2, 640, 480, want, error));
    ASSERT_TRUE(svg_text(nullptr, 0, 640, 480, empty, error));
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0002.svg"), want);
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0003.svg"), empty);
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0001.svg"), "mine");
}

// In the current directory the name is told as it is there.
TEST(Capture, TheCurrentDirectoryByDefault) {
    TempDir dir;
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Frame a = frame(3);
    std::string said = capture_stderr([&] {
        Messages messages;
        Capture capture(messages);
        capture.screenshot(a.data());
    });
    std::filesystem::current_path(old);
    EXPECT_EQ(said, "kvirl: saved kvirl-0001.png\n");
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0001.png"), png_of(a));
}

// The Pictures folder's KVIRL (make_missing) is made, with the levels
// above it that are missing, when the first file goes in; the messages go
// through the host's channel, which the test reads without standard error.
TEST(Capture, AFolderToMakeIsMadeAtTheFirstFile) {
    TempDir dir;
    const std::string folder = dir.path() + "/Pictures/KVIRL";
    std::string said;
    Messages messages("kvirl", [&](const std::string& bytes) { said += bytes; });
    Capture capture(messages, folder, true);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Pictures"));  // nothing made before a file is saved
    Frame a = frame(4);
    capture.screenshot(a.data());
    capture.toggle_recording(a.data());
    capture.toggle_recording();
    EXPECT_EQ(said, "kvirl: saved " + folder + "/kvirl-0001.png\nkvirl: saved " + folder + "/kvirl-0001.gif\n");
    EXPECT_EQ(read_file_bytes(folder + "/kvirl-0001.png"), png_of(a));
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"kvirl-0001.gif", "kvirl-0001.png"}));
}

TEST(Capture, RecordingKeepsEverySecondFrameHeld334) {
    TempDir dir;
    Messages messages;
    Capture capture(messages, dir.path());
    std::vector<Frame> shown;
    for (int i = 0; i < 11; ++i) shown.push_back(frame(i));
    std::string said = capture_stderr([&] {
        capture.toggle_recording();
        EXPECT_TRUE(capture.recording());
        for (const Frame& f : shown) capture.frame(f.data());
        capture.toggle_recording();
    });
    EXPECT_FALSE(capture.recording());
    EXPECT_EQ(said, "kvirl: saved " + dir.path() + "/kvirl-0001.gif\n");
    Gif gif = read_gif(dir.path() + "/kvirl-0001.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    ASSERT_EQ(gif.frames.size(), 6u);  // frames 0, 2, 4, 6, 8, 10
    EXPECT_EQ(gif.delays, (std::vector<int>{3, 3, 4, 3, 3, 4}));
    for (size_t i = 0; i < gif.frames.size(); ++i) EXPECT_TRUE(gif.frames[i] == stretched(shown[2 * i])) << "frame " << i;
    EXPECT_EQ(capture.recorded_frames(), 6);
}

// The frame on display when the recording starts is its first; the host's
// next frame is the second of the 60 Hz loop, so it is skipped.
TEST(Capture, RecordingStartsWithTheFrameOnDisplay) {
    TempDir dir;
    Messages messages;
    Capture capture(messages, dir.path());
    Frame on_display = frame(4), next = frame(5), after = frame(6);
    capture_stderr([&] {
        capture.toggle_recording(on_display.data());
        capture.frame(next.data());
        capture.frame(after.data());
        capture.toggle_recording(next.data());  // ending: the frame given is not used
    });
    Gif gif = read_gif(dir.path() + "/kvirl-0001.gif");
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_TRUE(gif.frames[0] == stretched(on_display));
    EXPECT_TRUE(gif.frames[1] == stretched(after));
}

// A file that appears under the first free number while the recording
// runs is left alone: the recording takes the next number.
TEST(Capture, AFileMadeMeanwhileIsNotOverwritten) {
    TempDir dir;
    Messages messages;
    Capture capture(messages, dir.path());
    Frame a = frame(7);
    std::string said = capture_stderr([&] {
        capture.toggle_recording(a.data());
        dir.write("kvirl-0001.gif", "made meanwhile");
        capture.frame(a.data());
        capture.toggle_recording();
    });
    EXPECT_EQ(read_file_bytes(dir.path() + "/kvirl-0001.gif"), "made meanwhile");
    EXPECT_EQ(said, "kvirl: saved " + dir.path() + "/kvirl-0002.gif\n");
    EXPECT_TRUE(read_gif(dir.path() + "/kvirl-0002.gif").ok);
}

// The program's end ends a recording: the capture going away saves it.
TEST(Capture, TheEndSavesARecordingStillRunning) {
    TempDir dir;
    Frame a = frame(8);
    std::string said = capture_stderr([&] {
        Messages messages;
        Capture capture(messages, dir.path());
        capture.toggle_recording(a.data());
        capture.frame(a.data());
        capture.frame(a.data());
    });
    EXPECT_EQ(said, "kvirl: saved " + dir.path() + "/kvirl-0001.gif\n");
    Gif gif = read_gif(dir.path() + "/kvirl-0001.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 2u);
}

TEST(Capture, ARecordingWithoutFramesIsNotSaved) {
    TempDir dir;
    std::string said = capture_stderr([&] {
        Messages messages;
        Capture capture(messages, dir.path());
        capture.toggle_recording();
        capture.toggle_recording();
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

// Failures a user can meet, as root too: the directory is gone, or is a
// file. Each is told in one line; the capture goes on working.
TEST(Capture, AnUnwritableDirectoryIsToldAndSurvived) {
    TempDir dir;
    std::string file = dir.write("not-a-directory", "x");
    struct Case {
        std::string directory, reason;
    } cases[] = {
        {dir.path() + "/gone", "No such file or directory"},
        {file, "Not a directory"},
    };
    Frame a = frame(9);
    for (const Case& c : cases) {
        Messages messages;
        Capture capture(messages, c.directory);
        std::string said = capture_stderr([&] {
            capture.screenshot(a.data());
            capture.toggle_recording(a.data());
            capture.frame(a.data());
            capture.toggle_recording(a.data());  // tries again: nothing was recorded
            capture.save_lines();
        });
        std::string png = "kvirl: cannot write " + c.directory + "/kvirl-NNNN.png: " + c.reason + "\n";
        std::string gif = "kvirl: cannot write " + c.directory + "/kvirl-NNNN.gif: " + c.reason + "\n";
        std::string svg = "kvirl: cannot write " + c.directory + "/kvirl-NNNN.svg: " + c.reason + "\n";
        EXPECT_EQ(said, png + gif + gif + svg) << c.directory;
        EXPECT_FALSE(capture.recording());
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"not-a-directory"});
}

TEST(Capture, AllNumbersTaken) {
    TempDir dir;
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/kvirl-%04d.png", n);
        FILE* f = std::fopen((dir.path() + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Messages messages;
    Capture capture(messages, dir.path());
    Frame a = frame(10);
    std::string said = capture_stderr([&] { capture.screenshot(a.data()); });
    EXPECT_NE(said.find("(all 9999 numbers taken)"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(files_in(dir.path()).size(), 9999u);
}

// A write that fails part way (the file size limit, as a full disk would):
// the recording is told and dropped with nothing left behind, the user's
// second press only ends it, a third starts a new one, and a small
// screenshot still goes through. Run in a child, whose limit it is.
TEST(Capture, AWriteFailingPartWayIsToldAndSurvived) {
    TempDir dir;
    std::string log = dir.path() + "/stderr.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(log.c_str(), "w", stderr);
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
        std::string out = dir.path() + "/out";
        std::filesystem::create_directory(out);
        rlimit limit{200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::mt19937 noise(1);
        Frame f(size_t(W) * H);
        Messages messages;
        Capture capture(messages, out);
        capture.toggle_recording();
        int given = 0;
        while (capture.recording() && given < 400) {  // noise does not compress: 200 KB is a few frames
            for (auto& p : f) p = uint8_t(noise() & 15);
            capture.frame(f.data());
            ++given;
        }
        bool failed_part_way = !capture.recording() && given < 400;
        capture.toggle_recording();  // the second press: ends it, says nothing
        bool quiet = !capture.recording();
        capture.toggle_recording();  // a third: a new recording
        bool again = capture.recording();
        Frame still(size_t(W) * H, 0);
        capture.toggle_recording();  // no frames: not saved
        capture.screenshot(still.data());
        std::fflush(stderr);
        _exit(failed_part_way && quiet && again ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string said = read_file_bytes(log);
    std::string out = dir.path() + "/out";
    std::string failure = "kvirl: cannot write " + out + "/kvirl-NNNN.gif: File too large (frame ";
    EXPECT_EQ(said.rfind(failure, 0), 0u) << said;
    EXPECT_NE(said.find(")\nkvirl: saved " + out + "/kvirl-0001.png\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_EQ(files_in(out), std::vector<std::string>{"kvirl-0001.png"});
}

}  // namespace
