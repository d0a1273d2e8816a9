// OutputFile: the image appears whole under its name or not at all, in
// both of its ways (an unnamed file where the file system allows, a hidden
// named one elsewhere), also when the process ends before the commit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/output_file.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFileTest : public ::testing::TestWithParam<bool> {};

TEST_P(OutputFileTest, CommitReplacesTheTargetInOneStep) {
    TempDir dir;
    std::string target = dir.write("image.png", "old");
    OutputFile out(GetParam());
    std::string error;
    ASSERT_TRUE(out.open(target, error)) << error;
    std::fputs("new picture", out.stream());
    ASSERT_TRUE(out.finish(error)) << error;
    EXPECT_EQ(read_file_bytes(target), "old");  // nothing shows before the commit
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_EQ(read_file_bytes(target), "new picture");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"image.png"});
}

// An existing target's permissions stay as they were (a private 0600 once
// came out 0644); a new file gets 0666 less the umask.
TEST_P(OutputFileTest, AnExistingTargetKeepsItsMode) {
    TempDir dir;
    const mode_t mask = umask(022);
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        std::string target = dir.write("image.png", "old");
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        OutputFile out(GetParam());
        std::string error;
        ASSERT_TRUE(out.open(target, error)) << error;
        std::fputs("new", out.stream());
        ASSERT_TRUE(out.commit(error)) << error;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(read_file_bytes(target), "new");
        unlink(target.c_str());
    }
    OutputFile fresh(GetParam());
    std::string error;
    const std::string target = dir.path() + "/new.png";
    ASSERT_TRUE(fresh.open(target, error)) << error;
    ASSERT_TRUE(fresh.commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    umask(mask);
}

TEST_P(OutputFileTest, DiscardAndDestructorLeaveTheTargetAsItWas) {
    TempDir dir;
    std::string target = dir.write("image.png", "old");
    std::string error;
    {
        OutputFile out(GetParam());
        ASSERT_TRUE(out.open(target, error)) << error;
        std::fputs("half", out.stream());
        out.discard();
    }
    {
        OutputFile out(GetParam());
        ASSERT_TRUE(out.open(dir.path() + "/other.gif", error)) << error;
        std::fputs("half", out.stream());
    }
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"image.png"});
}

// The viewer's fatal errors end the process through exit() in the middle
// of the run.
TEST_P(OutputFileTest, ExitBeforeTheCommitLeavesNothing) {
    TempDir dir;
    const bool unnamed = GetParam();
    RunResult r = run_in_child([&] {
        static OutputFile* out = new OutputFile(unnamed);  // never destroyed, as in a fatal exit
        std::string error;
        if (!out->open(dir.path() + "/image.gif", error)) _exit(1);
        std::fputs("half", out->stream());
        std::exit(255);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

TEST_P(OutputFileTest, UnwritablePlacesAreReportedAtOpen) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() + "/sub");
    for (const std::string& target : {dir.path() + "/missing/x.png", dir.path() + "/sub", dir.path() + "/sub/", std::string()}) {
        OutputFile out(GetParam());
        std::string error;
        EXPECT_FALSE(out.open(target, error)) << target;
        EXPECT_EQ(error.rfind("cannot write " + target + ": ", 0), 0u) << error;
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(files_in(dir.path() + "/sub"), std::vector<std::string>{});
}

// A target that is not a regular file (a pipe here; /dev/null or
// /dev/stdout in use) is written in place: renaming over it would put a
// plain file where the device or pipe was.
TEST_P(OutputFileTest, TargetsThatAreNotFilesAreWrittenInPlace) {
    TempDir dir;
    std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a reader, so that the writer's open does not wait
    ASSERT_GE(reader, 0);
    OutputFile out(GetParam());
    std::string error;
    ASSERT_TRUE(out.open(fifo, error)) << error;
    std::fputs("picture", out.stream());
    ASSERT_TRUE(out.commit(error)) << error;
    char received[16] = {};
    ssize_t n = read(reader, received, sizeof received);
    close(reader);
    EXPECT_EQ(std::string(received, n > 0 ? size_t(n) : 0), "picture");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"pipe"});
}

INSTANTIATE_TEST_SUITE_P(BothWays, OutputFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Unnamed" : "Named"; });

// Only the unnamed file also survives an _exit() (the divide error) or a
// signal without a trace.
TEST(OutputFile, UnnamedFileVanishesWithAnAbruptEnd) {
    TempDir dir;
    RunResult r = run_in_child([&] {
        OutputFile out;
        std::string error;
        if (!out.open(dir.path() + "/image.gif", error)) _exit(1);
        std::fputs("half", out.stream());
        std::fflush(out.stream());
        _exit(3);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

// The named temporary file (file systems without unnamed files) is gone
// after every abrupt end too: a signal that ends the process by default,
// and the divide error's _exit() once remove_pending_output_files() ran.
TEST(OutputFile, NamedFileVanishesWithASignalOrTheTrapsEnd) {
    const struct {
        const char* what;
        int status;  // run_in_child's: the exit status, or 128 + the signal
        void (*end)();
    } cases[] = {
        {"SIGTERM", 128 + SIGTERM, [] { raise(SIGTERM); }},
        {"SIGINT", 128 + SIGINT, [] { raise(SIGINT); }},
        {"SIGHUP", 128 + SIGHUP, [] { raise(SIGHUP); }},
        {"SIGPIPE", 128 + SIGPIPE, [] { raise(SIGPIPE); }},
        {"the divide error's way", 3, [] {
             remove_pending_output_files();
             _exit(3);
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RunResult r = run_in_child([&] {
            OutputFile gif(false), png(false);
            std::string error;
            if (!gif.open(dir.path() + "/run.gif", error) || !png.open(dir.path() + "/last.png", error)) _exit(1);
            std::fputs("half", gif.stream());
            std::fflush(gif.stream());
            if (files_in(dir.path()).size() != 2) _exit(2);  // both hidden files are there
            c.end();
            _exit(4);
        });
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{}) << c.what;
    }
}

// A symbolic link as the target: the file it names gets the data (and is
// made when missing); the link stays.
TEST(OutputFile, ALinkedTargetWritesTheFileItNames) {
    for (bool unnamed : {true, false}) {
        TempDir dir;
        ASSERT_EQ(::mkdir((dir.path() + "/real").c_str(), 0700), 0);
        dir.write("real/old.gif", "old");
        ASSERT_EQ(symlink("real/old.gif", (dir.path() + "/to-old").c_str()), 0);
        ASSERT_EQ(symlink("to-old", (dir.path() + "/to-link").c_str()), 0);
        ASSERT_EQ(symlink("real/new.gif", (dir.path() + "/to-new").c_str()), 0);
        for (const char* link : {"to-link", "to-new"}) {
            OutputFile out(unnamed);
            std::string error;
            ASSERT_TRUE(out.open(dir.path() + "/" + link, error)) << error;
            std::fputs(link, out.stream());
            ASSERT_TRUE(out.commit(error)) << error;
        }
        EXPECT_EQ(read_file_bytes(dir.path() + "/real/old.gif"), "to-link");
        EXPECT_EQ(read_file_bytes(dir.path() + "/real/new.gif"), "to-new");
        for (const char* link : {"to-old", "to-link", "to-new"}) {
            struct stat st;
            ASSERT_EQ(lstat((dir.path() + "/" + link).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        }
        EXPECT_EQ(files_in(dir.path() + "/real"), (std::vector<std::string>{"new.gif", "old.gif"}));
    }
}

// A named pipe that no program reads is refused at once, not waited on;
// a folder in which no file can be made says so.
TEST(OutputFile, TargetsThatCannotBeWrittenSayWhy) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunResult r = run_in_child([&] {
        OutputFile out;
        std::string error;
        bool opened = out.open(fifo, error);
        std::fputs(error.c_str(), stdout);
        std::fflush(stdout);
        _exit(opened ? 1 : 0);
    }, 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "cannot write " + fifo + ": a named pipe that no program reads");

    OutputFile out;
    std::string error;
    EXPECT_FALSE(out.open("/proc/version", error));
    EXPECT_EQ(error.rfind("cannot write /proc/version: no new file can be made in /proc (", 0), 0u) << error;
}

}  // namespace
