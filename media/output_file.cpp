// OutputFile: a temporary file in the target's directory, renamed over the
// target once it is complete (see output_file.h).
#include "media/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/file_identity.h"

namespace {

// Named temporary files still open. exit() removes them (fatal errors of
// the viewer end the process through exit()); so do the signals that end
// a process by default and remove_pending_output_files(), which the
// divide-error trap's hosts call before _exit(). The signal handler may
// only unlink: the names are kept in fixed slots of plain characters, and
// a slot is filled before its file exists and emptied after it is gone,
// with the signals blocked in between (SignalsBlocked).
constexpr int PENDING_SLOTS = 16;
char pending_slot[PENDING_SLOTS][PATH_MAX];
volatile sig_atomic_t pending_used[PENDING_SLOTS];

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void remove_pending_now() {
    for (int i = 0; i < PENDING_SLOTS; ++i)
        if (pending_used[i]) unlink(pending_slot[i]);
}

// The signal's own ending, after the temporary files: the default action
// again, and the signal raised once more when it is unblocked on return.
void on_ending_signal(int sig) {
    int saved = errno;
    remove_pending_now();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

// Signals left at their default action (ending the process) get the
// handler above; a signal the program handles or ignores is its own.
void install_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction act = {};
        act.sa_handler = on_ending_signal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        sigaction(sig, &act, nullptr);
    }
    std::atexit(remove_pending_now);
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved;
};

// Takes a slot for name (signals blocked by the caller). False when the
// name is too long or every slot is taken.
bool remember_pending(const std::string& name) {
    install_signal_handlers();
    if (name.size() >= PATH_MAX) return false;
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        if (pending_used[i]) continue;
        std::memcpy(pending_slot[i], name.c_str(), name.size() + 1);
        pending_used[i] = 1;
        return true;
    }
    return false;
}

void forget_pending(const std::string& name) {
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        if (pending_used[i] && name == pending_slot[i]) {
            pending_used[i] = 0;
            return;
        }
    }
}

std::string failure(const std::string& target, int err) {
    return "cannot write " + target + ": " + std::strerror(err);
}

// The failure to make the temporary file in dir. Where the folder exists
// but that error would name something else (a folder such as /proc, in
// which no file can be made, answers "No such file or directory"), the
// message says what failed.
std::string creation_failure(const std::string& target, const std::string& dir, int err) {
    struct stat st;
    // A folder removed while in use (the working directory, say) is still
    // there to stat, with no links: there ENOENT is the reason as it stands.
    bool folder_there = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
    if (folder_there && (err == ENOENT || err == EOPNOTSUPP || err == EINVAL || err == EPERM))
        return "cannot write " + target + ": no new file can be made in " + dir + " (" + std::strerror(err) + ")";
    return failure(target, err);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    shown_name = path;
    target = followed_link(path);  // a link's file is written, the link stays
    struct stat st;
    if (path.empty() || path.back() == '/' || (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        error = failure(path, EISDIR);
        return false;
    }
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe: written in place, never renamed over. Opened
        // without waiting: a named pipe that no program reads would block
        // the open until one came.
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            error = errno == ENXIO && S_ISFIFO(st.st_mode)
                        ? "cannot write " + path + ": a named pipe that no program reads"
                        : failure(path, errno);
            return false;
        }
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // writes wait for the reader as usual
        file = fdopen(fd, "wb");
        if (!file) {
            error = failure(path, errno);
            discard();
            return false;
        }
        direct = true;
        return true;
    }
    // An existing file keeps its permissions (a private 0600 stays
    // private); a new one gets what the umask leaves of 0666.
    const bool replacing = stat(target.c_str(), &st) == 0;
    const mode_t kept_mode = replacing ? mode_t(st.st_mode & 0777) : 0;
    std::string dir = directory_of(target);

    fd = unnamed_allowed ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) {
        anonymous = true;
    } else {
        // No unnamed files here: a hidden file beside the target instead.
        std::string pattern = dir + "/." + base_of(target) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        SignalsBlocked blocked;  // the name is remembered before a signal can end the process
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = creation_failure(path, dir, errno);
            return false;
        }
        temp_name = name.data();
        if (!remember_pending(temp_name)) {
            error = failure(path, ENAMETOOLONG);
            discard();
            return false;
        }
        mode_t mask = umask(0);  // mkstemp makes 0600; give the mode a new file would get
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        anonymous = false;
    }
    if (replacing) fchmod(fd, kept_mode);
    file = fdopen(fd, "wb");
    if (!file) {
        error = failure(path, errno);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::finish(std::string& error) {
    if (!file) {
        error = failure(shown_name, EBADF);
        return false;
    }
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = failure(shown_name, errno ? errno : EIO);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::close_named(std::string& error) {
    if (!finish(error)) return false;
    if (anonymous) {
        // Give the unnamed file a hidden name beside the target.
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        std::string base = directory_of(target) + "/." + base_of(target) + "." +
                           std::to_string(getpid()) + ".";
        int err = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = base + std::to_string(attempt);
            // Remembered before the name exists, so that a signal between
            // the naming and the rename leaves no hidden file.
            SignalsBlocked blocked;
            if (!remember_pending(candidate)) {
                err = ENAMETOOLONG;
                break;
            }
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_name = candidate;
                err = 0;
                break;
            }
            err = errno;
            forget_pending(candidate);
            if (err != EEXIST) break;
        }
        if (temp_name.empty()) {
            error = failure(shown_name, err);
            discard();
            return false;
        }
    }
    if (std::fclose(file) != 0) {
        file = nullptr;
        fd = -1;
        error = failure(shown_name, errno);
        discard();
        return false;
    }
    file = nullptr;
    fd = -1;
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (direct) {
        if (!finish(error)) return false;
        bool closed = std::fclose(file) == 0;
        int err = errno;
        file = nullptr;
        fd = -1;
        direct = false;
        if (!closed) {
            error = failure(shown_name, err);
            return false;
        }
        return true;
    }
    if (!close_named(error)) return false;
    SignalsBlocked blocked;
    if (std::rename(temp_name.c_str(), target.c_str()) != 0) {
        error = failure(shown_name, errno);
        discard();
        return false;
    }
    forget_pending(temp_name);
    temp_name.clear();
    return true;
}

bool OutputFile::commit_numbered(const std::string& prefix, const std::string& suffix, std::string& chosen,
                                 std::string& error) {
    if (!close_named(error)) return false;
    for (int n = 1; n <= 9999; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        std::string name = prefix + number + suffix;
        if (link(temp_name.c_str(), name.c_str()) == 0) {
            chosen = name;
            discard();  // removes the temporary name; the data stay under the new one
            return true;
        }
        if (errno != EEXIST) {
            error = failure(name, errno);
            discard();
            return false;
        }
    }
    error = failure(prefix + "NNNN" + suffix, EEXIST) + " (all 9999 numbers taken)";
    discard();
    return false;
}

void OutputFile::discard() {
    if (file) {
        std::fclose(file);
    } else if (fd >= 0) {
        close(fd);
    }
    file = nullptr;
    fd = -1;
    if (!temp_name.empty()) {
        SignalsBlocked blocked;
        unlink(temp_name.c_str());
        forget_pending(temp_name);
        temp_name.clear();
    }
    anonymous = false;
    direct = false;
}

void remove_pending_output_files() { remove_pending_now(); }
