// OutputFile: a temporary file in the target's directory, renamed over the
// target once it is complete (see output_file.h).
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Named temporary files still open; exit() removes them (fatal errors of
// the viewer end the process through exit()).
std::vector<std::string>& pending_names() {
    static std::vector<std::string> names;
    static bool registered = false;
    if (!registered) {
        registered = true;  // registered after names was built, so it runs before names goes away
        // Only names still listed are removed: a renamed or discarded file has left the list by
        // then.
        std::atexit([] {
            for (const std::string& n : pending_names()) unlink(n.c_str());
        });
    }
    return names;
}

void forget_pending(const std::string& name) {
    auto& names = pending_names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            names.erase(names.begin() + long(i));
            return;
        }
    }
}

// The temporary file goes into this directory because rename and link work only within one file
// system. "out.png" gives ".", "/out.png" gives "/", "a/out.png" gives "a".
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const std::string& target, int err) {
    return "cannot write " + target + ": " + std::strerror(err);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

// Picks one of three ways to write: in place for a device or pipe, an unnamed file, or a hidden
// named one. An earlier file still open is discarded first, so one object can serve several
// outputs in turn.
bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    target = path;
    struct stat st;
    // An empty path and one ending in a slash name no file, so they get the same error as a
    // directory.
    if (path.empty() || path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        error = failure(path, EISDIR);
        return false;
    }
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe: written in place, never renamed over.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = failure(path, errno);
            return false;
        }
        file = fdopen(fd, "wb");
        if (!file) {
            error = failure(path, errno);
            // With no stream made, discard closes the bare descriptor.
            discard();
            return false;
        }
        direct = true;
        return true;
    }
    std::string dir = directory_of(path);

    // An unnamed file disappears with its last descriptor, so it needs no entry in the pending
    // list.
    fd = unnamed_allowed ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) {
        anonymous = true;
    } else {
        // No unnamed files here: a hidden file beside the target instead.
        std::string pattern = dir + "/." + base_of(path) + ".XXXXXX";
        // mkostemp writes the chosen letters over the X's, so it needs a writable copy ending in a
        // zero byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = failure(path, errno);
            return false;
        }
        temp_name = name.data();
        pending_names().push_back(temp_name);
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // the file mode 0644.
        mode_t mask = umask(0);  // mkstemp makes 0600; give the mode a new file would get
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        anonymous = false;
    }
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
        error = failure(target, EBADF);
        return false;
    }
    // ferror may report an earlier failed write while this flush succeeds; errno then stays 0 and
    // the message falls back to EIO.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = failure(target, errno ? errno : EIO);
        discard();
        return false;
    }
    return true;
}

// Brings both kinds of temporary file to the same state: complete, closed and known by temp_name.
// The commits rely on this, as rename and link need a name.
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
            // AT_SYMLINK_FOLLOW makes the link lead to the open file itself, not to the /proc
            // entry.
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_name = candidate;
                pending_names().push_back(temp_name);
                err = 0;
                break;
            }
            err = errno;
            // Only a taken name is worth another number; other errors would come back each time.
            if (err != EEXIST) break;
        }
        if (temp_name.empty()) {
            error = failure(target, err);
            discard();
            return false;
        }
    }
    if (std::fclose(file) != 0) {
        // fclose gives up the stream even when it fails, so both fields are cleared before discard
        // could close them again.
        file = nullptr;
        fd = -1;
        error = failure(target, errno);
        discard();
        return false;
    }
    file = nullptr;
    fd = -1;
    return true;
}

// Written in place, the data need only a flush and a close; otherwise the rename swaps the
// finished file in at one stroke, and until then the target keeps its old content.
bool OutputFile::commit(std::string& error) {
    if (direct) {
        if (!finish(error)) return false;
        bool closed = std::fclose(file) == 0;
        // Saved at once, before later calls can change errno.
        int err = errno;
        file = nullptr;
        fd = -1;
        direct = false;
        if (!closed) {
            error = failure(target, err);
            return false;
        }
        return true;
    }
    if (!close_named(error)) return false;
    if (std::rename(temp_name.c_str(), target.c_str()) != 0) {
        error = failure(target, errno);
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename; forgetting it keeps discard and the
    // exit handler from unlinking a later file of that name.
    forget_pending(temp_name);
    temp_name.clear();
    return true;
}

// Takes the first free number from 0001 on. link fails with EEXIST instead of replacing a file, so
// testing and taking a name are one step, and two processes cannot get the same number.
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

// Returns the object to its empty state from any stage, and may be called repeatedly. fclose also
// closes the descriptor under the stream, so fd is closed directly only when no stream was made.
void OutputFile::discard() {
    if (file) {
        std::fclose(file);
    } else if (fd >= 0) {
        close(fd);
    }
    file = nullptr;
    fd = -1;
    if (!temp_name.empty()) {
        unlink(temp_name.c_str());
        forget_pending(temp_name);
        temp_name.clear();
    }
    anonymous = false;
    direct = false;
}
