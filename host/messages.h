// What the host units tell the user, through one channel the host owns.
//
// A message is one line, "kvirl: saved kvirl-0001.png" (the program's
// name, then the text); a progress line is one that updates in place
// ("\rkvirl-record: 12 of 100 frames") until it ends with a line end,
// which a message said meanwhile puts first. By default the bytes go to
// standard error as they are said; a host whose picture covers the
// terminal holds them while it is on screen (hold) and prints them once
// the main screen is back (release). The last message is also kept with
// the time it was said, for a window's title (status_title).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How long a message stays in a window's title.
constexpr int64_t MESSAGE_SHOWN_NS = 3000000000;

class Messages {
public:
    using Sink = std::function<void(const std::string& bytes)>;

    // program: the name before each line; sink: where the bytes go (by
    // default standard error, flushed at once).
    explicit Messages(std::string program = "kvirl", Sink sink = {});

    // One line: "program: text". now is when it is said (monotonic
    // nanoseconds, for recent).
    void say(const std::string& text, int64_t now);
    void say(const std::string& text);  // now: the monotonic clock's
    // The updating line: "\rprogram: text", no line end. Not held: while
    // holding, progress is dropped (the picture is on screen).
    void progress(const std::string& text);
    // Ends the progress line, if one is open, with its line end.
    void end_progress();

    // From now on lines are kept, up to HELD_MAX bytes (what comes after
    // is dropped: a flood cannot grow without bound), until release
    // prints them, in the order said.
    void hold();
    void release();
    bool holding() const { return held_back; }
    // The bytes held. For the process's sudden end (the divide error),
    // which may only write() them: write_held_now does that and nothing else.
    const std::string& held() const { return kept; }
    void write_held_now(int fd) const;

    // The last message said within MESSAGE_SHOWN_NS before now, or "".
    std::string recent(int64_t now) const;

    static constexpr size_t HELD_MAX = 65536;

private:
    std::string program;
    Sink sink;
    bool held_back = false;
    bool progress_open = false;  // a progress line without its line end
    std::string kept;            // held bytes
    std::string last;            // the last message, for recent()
    int64_t last_at = 0;
    void out(const std::string& bytes);
};

// A window's title: name alone; "name - <message>" for a moment after a
// message; "name - recording" while a recording runs and no message is
// that recent.
std::string status_title(const std::string& name, const Messages& messages, int64_t now, bool recording);
