// The host's message channel: lines and the progress line as they reach
// standard error, held while a picture covers the terminal and printed
// after, the bound on what is held, the write of the process's sudden end,
// and the window title made from the last message. No terminal needed:
// the channel's bytes go to a sink the test reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "host/messages.h"
#include "support/test_support.h"

namespace {

constexpr int64_t SECOND = 1000000000;

struct Said {
    std::string bytes;
    Messages channel{"kvirl", [this](const std::string& b) { bytes += b; }};
};

TEST(Messages, LinesAndTheProgressLineInOrder) {
    const struct {
        const char* name;
        void (*steps)(Messages&);
        const char* bytes;
    } cases[] = {
        {"one line", [](Messages& m) { m.say("saved kvirl-0001.png", 0); }, "kvirl: saved kvirl-0001.png\n"},
        {"progress updates in place and ends with its line end",
         [](Messages& m) {
             m.progress("1 of 3 frames");
             m.progress("3 of 3 frames");
             m.end_progress();
             m.end_progress();  // a second end adds nothing
         },
         "\rkvirl: 1 of 3 frames\rkvirl: 3 of 3 frames\n"},
        {"a line said during progress ends the progress line first",
         [](Messages& m) {
             m.progress("2 of 9 frames");
             m.say("cannot write a.gif: No space left on device", 0);
             m.end_progress();
         },
         "\rkvirl: 2 of 9 frames\nkvirl: cannot write a.gif: No space left on device\n"},
        {"held lines come out at release, in order, and later ones at once",
         [](Messages& m) {
             m.hold();
             m.say("saved kvirl-0001.png", 0);
             m.progress("dropped while held");
             m.say("saved kvirl-0001.gif", 0);
             m.release();
             m.say("saved kvirl-0002.png", 0);
         },
         "kvirl: saved kvirl-0001.png\nkvirl: saved kvirl-0001.gif\nkvirl: saved kvirl-0002.png\n"},
        {"a release with nothing held writes nothing", [](Messages& m) { m.hold(); m.release(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Said s;
        c.steps(s.channel);
        EXPECT_EQ(s.bytes, c.bytes);
        EXPECT_FALSE(s.channel.holding());
    }
}

TEST(Messages, NothingReachesTheSinkWhileHeld) {
    Said s;
    s.channel.hold();
    s.channel.say("saved kvirl-0001.png", 0);
    EXPECT_TRUE(s.channel.holding());
    EXPECT_EQ(s.bytes, "");
    EXPECT_EQ(s.channel.held(), "kvirl: saved kvirl-0001.png\n");
}

// A flood of failures while the picture is on screen cannot grow without
// bound: lines past HELD_MAX bytes are dropped whole, the first kept.
TEST(Messages, WhatIsHeldIsBounded) {
    Said s;
    s.channel.hold();
    const std::string text(100, 'x');
    const size_t line = std::string("kvirl: ").size() + text.size() + 1;
    const size_t fit = Messages::HELD_MAX / line;
    for (size_t i = 0; i < fit + 50; ++i) s.channel.say(text, 0);
    EXPECT_EQ(s.channel.held().size(), fit * line);
    s.channel.release();
    EXPECT_EQ(s.bytes.size(), fit * line);
}

// The divide error's end: the held bytes written with write() alone.
TEST(Messages, WriteHeldNowWritesTheHeldBytes) {
    TempDir dir;
    std::string path = dir.path() + "/err";
    Messages m;
    m.hold();
    m.say("saved kvirl-0003.gif", 0);
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    m.write_held_now(fileno(f));
    std::fclose(f);
    EXPECT_EQ(read_file_bytes(path), "kvirl: saved kvirl-0003.gif\n");
}

// Without a sink the lines go to standard error, with the program's name.
TEST(Messages, StandardErrorByDefault) {
    std::string err = capture_stderr([] {
        Messages m("kvirl-record");
        m.say("cannot write x.png: Permission denied");
    });
    EXPECT_EQ(err, "kvirl-record: cannot write x.png: Permission denied\n");
}

// The window's title: the last message for MESSAGE_SHOWN_NS, "recording"
// while a recording runs and no message is that recent, else the name.
TEST(Messages, TitleTellsTheLastMessageForAMoment) {
    Said s;
    EXPECT_EQ(status_title("KVIRL", s.channel, 5 * SECOND, false), "KVIRL");
    EXPECT_EQ(status_title("KVIRL", s.channel, 5 * SECOND, true), "KVIRL - recording");
    s.channel.say("saved kvirl-0001.png", 10 * SECOND);
    const struct {
        int64_t now;
        bool recording;
        const char* title;
    } cases[] = {
        {10 * SECOND, false, "KVIRL - saved kvirl-0001.png"},
        {10 * SECOND + MESSAGE_SHOWN_NS - 1, true, "KVIRL - saved kvirl-0001.png"},  // the message before the state
        {10 * SECOND + MESSAGE_SHOWN_NS, false, "KVIRL"},
        {10 * SECOND + MESSAGE_SHOWN_NS, true, "KVIRL - recording"},
        {9 * SECOND, false, "KVIRL"},  // a clock before the message: not shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(status_title("KVIRL", s.channel, c.now, c.recording), c.title);
    }
    s.channel.say("cannot write kvirl-NNNN.gif: No space left on device", 11 * SECOND);  // the newer one replaces it
    EXPECT_EQ(status_title("KVIRL", s.channel, 12 * SECOND, true), "KVIRL - cannot write kvirl-NNNN.gif: No space left on device");
}

}  // namespace
