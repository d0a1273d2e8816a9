// Standard input and 3-D models as figures (see figure_files.h).
#include "tools/figure_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include "figure/loader.h"
#include "tools/import/model_format.h"
#include "tools/viewer_options.h"

extern char** environ;

namespace {

const char* program_name = "kvirl";
int input_fd = STDIN_FILENO;  // where "-" is read from
int input_copy = -1;          // the bytes of standard input once read (a memfd)
std::map<std::string, std::string> import_failures;  // model name -> why it gave no figure

// A descriptor of an anonymous file in memory, or -1 with errno set.
int memory_file() { return memfd_create("kvirl-figure", MFD_CLOEXEC); }

// A fresh descriptor of the memory file fd from its start: the loader
// closes what it is given.
int reopen_from_start(int fd) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) {
        const int saved = errno;
        close(copy);
        errno = saved;
        return -1;
    }
    return copy;
}

// Copies everything from in to out. False with errno set when a read or
// write fails.
bool copy_all(int in, int out) {
    char block[65536];
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(out, block + put, size_t(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            put += n;
        }
    }
}

// The file's first bytes, for telling a model by its content.
std::string head_of(int fd) {
    std::string head(MODEL_SNIFF_BYTES, '\0');
    ssize_t got;
    do got = pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    head.resize(got > 0 ? size_t(got) : 0);
    return head;
}

uint64_t size_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// A tool beside the running binary (the build folder, /usr/bin).
std::string sibling_path(const char* tool) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + tool;
}

// Runs program with args (no shell, no PATH), standard input from input
// (/dev/null when -1), output and error into out and err (/dev/null when
// -1), and waits for it. Returns the wait status, or -1 with errno's
// reason in reason when it cannot start.
int run_tool(const std::string& program, std::vector<std::string> args, int input, int out, int err,
             std::string& reason) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[3] = {input, out, err};
    for (int fd = 0; fd < 3; ++fd) {
        if (fds[fd] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[fd], fd);
        else posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        reason = "cannot run " + program + ": " + std::strerror(spawned);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The first line of what kvirl-import said, without its own name and the
// model's (kvirl's line names the file itself).
std::string importer_reason(int err_fd, const std::string& shown_name) {
    std::string said = head_of(err_fd);
    said = said.substr(0, said.find('\n'));
    for (const std::string& prefix : {std::string("kvirl-import: "), shown_name + ": "})
        if (said.rfind(prefix, 0) == 0) said.erase(0, prefix.size());
    return said.empty() ? "kvirl-import could not import it" : said;
}

// Runs kvirl-import on the model argument (with standard input from
// input, or /dev/null when input is -1). Returns a memory file holding the
// figure, or -1 with why in reason.
int import_model(const std::string& argument, int input, const std::string& shown_name, std::string& reason) {
    const std::string importer = sibling_path("kvirl-import");
    if (importer.empty() || access(importer.c_str(), X_OK) != 0) {
        reason = std::string("a 3-D model, and this ") + program_name + " has no importer: kvirl-import is not there (" +
                 importer + "); it is built and installed with kvirl when assimp and meshoptimizer are there "
                 "(Debian: libassimp-dev libmeshoptimizer-dev, or scripts/setup import; cmake -DKVIRL_IMPORT=ON)";
        return -1;
    }
    const int out = memory_file(), err = memory_file();
    const int status = out < 0 || err < 0 ? -1 : run_tool(importer, {"-o", "-", "--", argument}, input, out, err, reason);
    if (out < 0 || err < 0) reason = std::string("cannot import it: ") + std::strerror(errno);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        close(err);
        return out;
    }
    if (status >= 0 && WIFSIGNALED(status))
        reason = "kvirl-import ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (status >= 0)
        reason = importer_reason(err, shown_name);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return -1;
}

// The loader's view of a model: its figure, or an empty file when it gave
// none (the loader's "Feil filformat"; the reason is kept for the line).
int figure_of_model(const char* name, int input) {
    const std::string shown_name = std::strcmp(name, "-") == 0 ? "standard input" : name;
    std::string reason;
    int fd = import_model(name, input, shown_name, reason);
    if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) return fd;  // the child wrote it to its end
    if (fd >= 0) {
        close(fd);
        return -1;
    }
    import_failures[name] = reason;
    return memory_file();
}

// "-": standard input, read whole into memory the first time.
int open_standard_input() {
    if (input_copy < 0) {
        int copy = memory_file();
        if (copy < 0) return -1;
        if (!copy_all(input_fd, copy)) {
            const int saved = errno;
            close(copy);
            errno = saved;
            return -1;
        }
        input_copy = copy;
    }
    if (!model_format_of_content(head_of(input_copy), size_of(input_copy)).empty()) {
        int from_start = reopen_from_start(input_copy);
        if (from_start < 0) return -1;
        int fd = figure_of_model("-", from_start);
        close(from_start);
        return fd;
    }
    return reopen_from_start(input_copy);
}

bool ends_with_txt(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".txt") == 0;
}

int open_figure(const char* name) {
    if (std::strcmp(name, "-") == 0) return open_standard_input();
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ends_with_txt(name)) return fd;  // a name that cannot be opened: the loader's to tell
    // A regular file only (a directory, a pipe or a device is the
    // loader's, as ever: what is read of a pipe would be lost to it), by
    // its extension, then by its content.
    struct stat st;
    const bool model = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       (!model_extension(name).empty() ||
                        !model_format_of_content(head_of(fd), uint64_t(st.st_size)).empty());
    if (!model) return fd;
    close(fd);
    return figure_of_model(name, -1);
}

}  // namespace

bool figures_read_standard_input(const std::vector<std::string>& figures) {
    for (const std::string& name : figures)
        if (name == "-") return true;
    return false;
}

void figure_files_begin(const char* program, const std::vector<std::string>& figures, bool terminal_from_tty) {
    program_name = program;
    figure_opener = open_figure;
    if (!figures_read_standard_input(figures)) return;
    input_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input_fd < 0) input_fd = STDIN_FILENO;
    if (!terminal_from_tty || input_fd == STDIN_FILENO) return;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) tty = open("/dev/null", O_RDONLY);
    if (tty >= 0 && tty != STDIN_FILENO) {
        dup2(tty, STDIN_FILENO);
        close(tty);
    }
}

bool figures_would_load(const std::vector<std::string>& figures, std::string& refusal) {
    // kvirl-record beside this binary runs the viewer on them for one
    // frame: the same loader, the same import, its status and its line.
    const std::string recorder = sibling_path("kvirl-record");
    if (recorder.empty() || access(recorder.c_str(), X_OK) != 0) {
        for (const std::string& name : figures) {  // the least: that each can be opened
            int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                refusal = name + ": " + std::strerror(errno);
                return false;
            }
            close(fd);
        }
        return true;
    }
    std::vector<std::string> args = {"--frames", "1", "--"};
    args.insert(args.end(), figures.begin(), figures.end());
    const int err = memory_file();
    std::string reason;
    const int status = run_tool(recorder, args, -1, -1, err, reason);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (err >= 0) close(err);
        return true;
    }
    std::string said = err >= 0 ? head_of(err) : "";
    if (err >= 0) close(err);
    said = said.substr(0, said.find('\n'));
    if (said.rfind("kvirl-record: ", 0) == 0) said.erase(0, 14);
    refusal = !said.empty() ? said : !reason.empty() ? reason : "the files cannot be shown";
    return false;
}

std::string refused_file_line() {
    if (load_failure.kind == LoadFailure::NONE || !load_failure.file_name) return "";
    const std::string name = load_failure.file_name;
    const std::string shown_name = name == "-" ? "standard input" : name;
    auto failure = import_failures.find(name);
    if (load_failure.kind == LoadFailure::FORMAT && failure != import_failures.end())
        return std::string(program_name) + ": " + shown_name + ": " + failure->second + "\n";
    LoadFailureNote note = load_failure;
    note.file_name = shown_name.c_str();
    return load_failure_message(note, program_name);
}
