// The reader's child process: whatever the work does (crash, loop, take
// memory, sleep, write, talk on standard error) the parent gets back one
// reason and nothing else; sound work gives back exactly its bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/test_support.h"
#include "tools/import/reader_process.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

volatile unsigned sink;  // unsigned: the endless loop wraps it, which is defined (UBSan watches)

TEST(ReaderProcess, TheWorksResultComesBackWholeAndItsChatterStaysHidden) {
    ReaderLimits limits;
    std::string big(3 << 20, 'k');  // more than a pipe holds at once
    ReaderOutcome outcome;
    std::string said = capture_stderr([&] {
        outcome = run_reader(limits, [&] {
            std::fputs("reader noise on standard error\n", stderr);
            std::fputs("reader noise on standard output\n", stdout);
            std::fflush(nullptr);
            return big;
        });
    });
    EXPECT_TRUE(outcome.ok) << outcome.failure;
    EXPECT_EQ(outcome.bytes, big);
    EXPECT_EQ(said, "");
}

TEST(ReaderProcess, EveryWayOfFailingGivesItsReason) {
    const struct {
        const char* what;
        ReaderLimits limits;
        std::function<std::string()> work;
        const char* failure;
    } cases[] = {
        // Under AddressSanitizer its report's summary instead of the signal's name.
        {"a crash", {}, [] { raise(SIGSEGV); return std::string("never"); },
         ADDRESS_SANITIZER ? "the reader crashed: AddressSanitizer: SEGV" : "the reader crashed: Segmentation fault"},
        {"an abort with the C library's word", {}, [] {
             std::fputs("free(): invalid pointer\n", stderr);
             abort();
             return std::string();
         }, "the reader crashed: Aborted, free(): invalid pointer"},
        {"an endless loop", {0, 1, 30, 1 << 20}, [] { for (;;) sink = sink + 1; return std::string(); },
         "it used up its 1 s of processor time"},
        {"a sleep", {0, 30, 1, 1 << 20}, [] { sleep(20); return std::string(); }, "it took longer than 1 s"},
        {"too much back", {0, 30, 30, 1000}, [] { return std::string(5000, 'x'); }, "it gave back more than 1 MB"},
        {"a file written", {}, [] {
             FILE* f = std::fopen("/dev/null", "w");  // a device: not a file the limit covers
             if (f) std::fclose(f);
             char name[] = "/tmp/kvirl-reader-test-XXXXXX";
             int fd = mkstemp(name);
             unlink(name);
             sink = unsigned(write(fd, "x", 1));
             return std::string("wrote");
         }, "it tried to write a file"},
        {"an exit of its own", {}, [] { _exit(7); return std::string(); }, "the reader ended with status 7"},
        {"an exception", {}, []() -> std::string { throw 5; }, "the reader failed with an unexpected exception"},
        // A size past anything that can be allocated (a reserve of a lying
        // count) is the memory's business, never "vector".
        {"a length error", {512ull << 20, 30, 30, 1 << 20}, []() -> std::string { throw std::length_error("vector"); },
         "it ran out of its memory limit of 512 MB"},
    };
    for (const auto& c : cases) {
        ReaderOutcome outcome;
        std::string said = capture_stderr([&] { outcome = run_reader(c.limits, c.work); });
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_EQ(outcome.failure.substr(0, std::strlen(c.failure)), c.failure) << c.what;
        EXPECT_TRUE(outcome.bytes.empty()) << c.what;
        EXPECT_EQ(said, "") << c.what;
    }
}

TEST(ReaderProcess, AnAllocationPastTheMemoryLimitEndsTheReader) {
    if (ADDRESS_SANITIZER) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    ReaderLimits limits;
    limits.memory_bytes = 512ull << 20;
    ReaderOutcome outcome = run_reader(limits, [] {
        std::vector<char> huge(size_t(2) << 30, 1);
        return std::string(1, huge[12345]);
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failure, "it ran out of its memory limit of 512 MB");
}

TEST(ReaderProcess, TheMemoryLimitGrowsWithTheFileWithinTheMachine) {
    EXPECT_GE(reader_memory_limit(0), 512ull << 20);
    EXPECT_LE(reader_memory_limit(0), 1ull << 30);
    EXPECT_GE(reader_memory_limit(10 << 20), reader_memory_limit(0));
    const uint64_t machine = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_LE(reader_memory_limit(1ull << 40), std::max<uint64_t>(machine / 4 * 3, 512ull << 20));
}

// Whether the process pid has ended (gone, or a zombie not yet reaped).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// A converter ended by a signal takes its reader with it: the reader once
// ran on, reparented to init, for the rest of its processor time (or for
// minutes, blocked on a pipe).
TEST(ReaderProcess, TheReaderEndsWithItsParent) {
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t parent = fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            ReaderLimits limits;
            limits.cpu_seconds = 30;
            run_reader(limits, [&] {
                pid_t self = getpid();
                if (write(told[1], &self, sizeof self) != sizeof self) _exit(1);
                for (;;) sink = sink + 1;  // busy, as a reader stuck in a lying file is
                return std::string();
            });
            _exit(0);
        }
        close(told[1]);
        pid_t reader = -1;
        ASSERT_EQ(read(told[0], &reader, sizeof reader), ssize_t(sizeof reader));
        close(told[0]);
        ASSERT_FALSE(ended(reader));
        kill(parent, sig);
        int status = 0;
        ASSERT_EQ(waitpid(parent, &status, 0), parent);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended(reader) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended(reader)) << "the reader " << reader << " runs on";
        if (!ended(reader)) kill(reader, SIGKILL);
    }
}

}  // namespace
