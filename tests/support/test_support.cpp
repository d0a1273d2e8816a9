/*
 * Runs code with its output captured, either in a forked child or in this process, and gives tests
 * scratch directories and whole-file reads. Both child runners hand a lambda to one fork-and-pipe
 * routine, which fills the RunResult; the lambda decides whether the child execs a program or
 * calls a function. The in-process captures instead put a temporary file under the descriptor for
 * the length of the call and restore it afterwards.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Forks. The child takes standard input from /dev/null and sends standard
// output and standard error into two pipes, then runs in_child, which ends
// the child itself (exec or _exit). The parent reads both pipes to their
// end and waits for the child.
RunResult capture_child(const std::function<void()>& in_child) {
    std::fflush(nullptr);  // nothing buffered here is written twice
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        throw std::runtime_error("pipe");
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The test spares descriptors 0 to 2, which are the child's standard streams by now, even
        // if open or pipe handed out such a low number.
        for (int fd : {null_in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd > 2) close(fd);
        in_child();
        // Reached only when in_child returns, as after a failed execv.
        _exit(127);
    }
    // With a write end still open here, the read ends would never report end of file and the loop
    // below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    // Both pipes are drained together: reading one to its end first could leave the child blocked
    // on the other once that is full.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the finished pipe can keep its slot.
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return capture_child([&] {
        // 126 tells a failed chdir from the 127 of a failed execv.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
    });
}

RunResult run_in_child(const std::function<void()>& body, unsigned alarm_seconds) {
    return capture_child([&] {
        alarm(alarm_seconds);
        body();
        std::fflush(stdout);
        _exit(0);
    });
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvirl-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp fills in the X's in place, so it needs a writable, terminated copy.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
    dir = buf.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string path = dir + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return path;
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

// Runs body with descriptor fd, the one under stream, sent to a temporary
// file, and returns what reached it.
std::string capture_descriptor(FILE* stream, int fd, const std::function<void()>& body) {
    // Text buffered earlier must reach the real stream, not the sink.
    std::fflush(stream);
    FILE* sink = std::tmpfile();
    if (!sink) throw std::runtime_error("tmpfile");
    int saved = dup(fd);
    dup2(fileno(sink), fd);
    body();
    // Flushed while fd still leads to the sink, or the tail of body's output would escape the
    // capture.
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::string out;
    std::rewind(sink);
    int ch;
    while ((ch = std::fgetc(sink)) != EOF) out.push_back(char(ch));
    std::fclose(sink);
    return out;
}

}  // namespace

std::string capture_stdout(const std::function<void()>& body) { return capture_descriptor(stdout, 1, body); }

std::string capture_stderr(const std::function<void()>& body) { return capture_descriptor(stderr, 2, body); }
