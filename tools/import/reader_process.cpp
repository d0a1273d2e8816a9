// The reader's child process (see reader_process.h).
#include "tools/import/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KVIRL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVIRL_ADDRESS_SANITIZER 1
#endif
#endif

// The page's module's largest memory (-sMAXIMUM_MEMORY, given by its build).
#if defined(__EMSCRIPTEN__) && !defined(KVIRL_WASM_MEMORY_BYTES)
#define KVIRL_WASM_MEMORY_BYTES (1ull << 30)
#endif

namespace {

constexpr size_t KEPT_ERROR_BYTES = 64 * 1024;
constexpr int CHILD_OUT_OF_MEMORY = 3;  // the child's status when an allocation failed
constexpr int CHILD_EXCEPTION = 4;      // ... when anything else was thrown
constexpr int CHILD_SETUP = 5;          // ... when it could not set itself up

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void set_limit(int resource, rlim_t value) {
    struct rlimit r = {value, value};
    setrlimit(resource, &r);
}

[[noreturn]] void child(const ReaderLimits& limits, pid_t parent, int result_fd, int error_fd,
                        const std::function<std::string()>& work) {
    // The reader ends with the converter, however that ends (a SIGKILL
    // included): the kernel sends SIGKILL when the parent dies. A parent
    // that died before this call is no longer the parent: then end now.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(CHILD_SETUP);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(error_fd, 2) < 0) _exit(CHILD_SETUP);
    set_limit(RLIMIT_CORE, 0);
    set_limit(RLIMIT_FSIZE, 0);
    if (limits.cpu_seconds > 0) {
        // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
        struct rlimit r = {limits.cpu_seconds, limits.cpu_seconds + 1};
        setrlimit(RLIMIT_CPU, &r);
    }
#ifndef KVIRL_ADDRESS_SANITIZER
    if (limits.memory_bytes > 0) set_limit(RLIMIT_AS, limits.memory_bytes);
#endif
    std::string result;
    try {
        result = work();
    } catch (const std::bad_alloc&) {
        _exit(CHILD_OUT_OF_MEMORY);
    } catch (const std::length_error&) {  // a size past what can be allocated at all ("vector")
        _exit(CHILD_OUT_OF_MEMORY);
    } catch (...) {
        _exit(CHILD_EXCEPTION);
    }
    // _exit: the parent's buffers, its exit handlers and its temporary
    // files are the parent's business.
    _exit(write_all(result_fd, result.data(), result.size()) ? 0 : CHILD_SETUP);
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// The sanitizer's report in what the child wrote to standard error: from
// the first line a sanitizer begins with, or empty.
std::string sanitizer_report(const std::string& errors) {
    for (const char* mark : {"==ERROR: ", "runtime error: ", "Sanitizer:"}) {
        size_t at = errors.find(mark);
        if (at == std::string::npos) continue;
        size_t line = errors.rfind('\n', at);
        return errors.substr(line == std::string::npos ? 0 : line + 1);
    }
    return "";
}

// "SUMMARY: AddressSanitizer: SEGV ..." or the report's first line, short.
std::string report_summary(const std::string& report) {
    size_t at = report.find("SUMMARY: ");
    std::string line;
    if (at != std::string::npos) {
        line = report.substr(at + 9, report.find('\n', at) - at - 9);
    } else {
        line = report.substr(0, report.find('\n'));
        size_t mark = line.find("==ERROR: ");
        if (mark != std::string::npos) line = line.substr(mark + 9);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > 160) line = line.substr(0, 157) + "...";
    return line;
}

// The last line of the child's standard error, when it is short enough to
// be the C library's own word on an abort ("free(): invalid pointer").
std::string last_line(const std::string& errors) {
    std::string s = errors;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    size_t start = s.rfind('\n');
    s = start == std::string::npos ? s : s.substr(start + 1);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return s.size() <= 120 ? s : "";
}

}  // namespace

uint64_t reader_memory_limit(uint64_t file_size) {
    uint64_t limit = (1ull << 30) + std::min<uint64_t>(file_size, 1ull << 36) * 64;
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) limit = std::min(limit, uint64_t(pages) / 4 * 3 * uint64_t(page_size));
    return std::max<uint64_t>(limit, 512ull << 20);
}

namespace {

// The child at work and the parent's ends of its two pipes.
struct RunningReader {
    pid_t pid = -1;
    int result_fd = -1, error_fd = -1;
};

// Forks the child that runs work. False with the reason in failure.
bool start_reader(const ReaderLimits& limits, const std::function<std::string()>& work, RunningReader& reader,
                  std::string& failure) {
    int result_pipe[2], error_pipe[2];
    if (pipe2(result_pipe, O_CLOEXEC) != 0) {
        failure = std::string("the reader could not start: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(error_pipe, O_CLOEXEC) != 0) {
        failure = std::string("the reader could not start: ") + std::strerror(errno);
        close(result_pipe[0]);
        close(result_pipe[1]);
        return false;
    }
    fcntl(result_pipe[1], F_SETPIPE_SZ, 1 << 20);  // fewer switches for a large result; a smaller pipe works too
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(result_pipe[0]);
        close(error_pipe[0]);
        child(limits, parent, result_pipe[1], error_pipe[1], work);
    }
    close(result_pipe[1]);
    close(error_pipe[1]);
    if (pid < 0) {
        failure = std::string("the reader could not start: ") + std::strerror(errno);
        close(result_pipe[0]);
        close(error_pipe[0]);
        return false;
    }
    reader = {pid, result_pipe[0], error_pipe[0]};
    return true;
}

struct Collected {
    std::string bytes;   // the result
    std::string errors;  // the first KEPT_ERROR_BYTES of its standard error
    bool timed_out = false, too_large = false;
};

// Both pipes until both are closed, the result too large or the time up;
// then the pipes are closed.
Collected collect(const ReaderLimits& limits, RunningReader& reader) {
    Collected got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wall_seconds);
    struct pollfd fds[2] = {{reader.result_fd, POLLIN, 0}, {reader.error_fd, POLLIN, 0}};
    std::vector<char> buffer(1 << 20);
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !got.too_large) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            got.timed_out = true;
            break;
        }
        int ready = poll(fds, 2, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2 && ready > 0 && !got.too_large; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
            } else if (i == 0) {
                got.too_large = got.bytes.size() + size_t(n) > limits.result_bytes;
                if (!got.too_large) got.bytes.append(buffer.data(), size_t(n));
            } else if (got.errors.size() < KEPT_ERROR_BYTES) {
                got.errors.append(buffer.data(), std::min(size_t(n), KEPT_ERROR_BYTES - got.errors.size()));
            }
        }
    }
    for (struct pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    reader.result_fd = reader.error_fd = -1;
    return got;
}

// Why the child failed, from how it ended and what it said; empty when it
// did not.
std::string failure_of(const ReaderLimits& limits, const Collected& got, int status) {
    const std::string report = sanitizer_report(got.errors);
    if (got.timed_out) return "it took longer than " + std::to_string(limits.wall_seconds) + " s";
    if (got.too_large) return "it gave back more than " + megabytes(limits.result_bytes);
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGXCPU) return "it used up its " + std::to_string(limits.cpu_seconds) + " s of processor time";
        if (sig == SIGXFSZ) return "it tried to write a file";
        const char* name = strsignal(sig);
        std::string failure = std::string("the reader crashed: ") + (name ? name : "signal " + std::to_string(sig));
        std::string said = sig == SIGABRT ? last_line(got.errors) : "";
        return said.empty() ? failure : failure + ", " + said;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_OUT_OF_MEMORY)
        return "it ran out of its memory limit of " + megabytes(limits.memory_bytes);
    if (!report.empty()) return "the reader crashed: " + report_summary(report);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_EXCEPTION)
        return "the reader failed with an unexpected exception";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the reader ended with status " + std::to_string(WEXITSTATUS(status));
    return "";
}

}  // namespace

ReaderOutcome run_reader(const ReaderLimits& limits, const std::function<std::string()>& work) {
    ReaderOutcome outcome;
#ifdef __EMSCRIPTEN__
    // No processes to fork in the page: the reader runs here, in the Web
    // Worker the page gives the importer, whose memory is its own; its
    // limit is the module's largest memory. Failures in the desktop's words.
    try {
        outcome.bytes = work();
        outcome.ok = outcome.bytes.size() <= limits.result_bytes;
        if (!outcome.ok) outcome.failure = "it gave back more than " + megabytes(limits.result_bytes);
    } catch (const std::bad_alloc&) {
        outcome.failure = "it ran out of its memory limit of " + megabytes(KVIRL_WASM_MEMORY_BYTES);
    } catch (const std::length_error&) {
        outcome.failure = "it ran out of its memory limit of " + megabytes(KVIRL_WASM_MEMORY_BYTES);
    } catch (...) {
        outcome.failure = "the reader failed with an unexpected exception";
    }
    if (!outcome.ok) outcome.bytes.clear();
    return outcome;
#endif
    RunningReader reader;
    if (!start_reader(limits, work, reader, outcome.failure)) return outcome;
    Collected got = collect(limits, reader);
    if (got.timed_out || got.too_large) kill(reader.pid, SIGKILL);
    int status = 0;
    while (waitpid(reader.pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.failure = failure_of(limits, got, status);
    outcome.ok = outcome.failure.empty();
    if (outcome.ok) outcome.bytes = std::move(got.bytes);
    return outcome;
}
