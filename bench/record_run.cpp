// Figures, command lines and the process runner of the kvirl-record
// comparison.
#include "bench/record_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/scenes.h"

// record-peer applies one key after each frame, so from frame 7 on it turns by 2, 3 and 1 degrees
// a frame about x, y and z; frame 7 itself is drawn at angles 11, 9 and 1.
const char* const RECORD_KEYS = "qqwwwe";

std::vector<std::string> write_record_figures(const std::string& dir) {
    std::vector<std::string> paths;
    for (int k = 0; k < 3; ++k) {
        paths.push_back(dir + "/long-lines-" + std::to_string(k + 1) + ".txt");
        write_figure_file(paths.back(), make_long_lines(k));
    }
    return paths;
}

std::vector<std::string> kvirl_record_command(int frames, const std::vector<std::string>& figures) {
    std::vector<std::string> c = {KVIRL_RECORD_BINARY, "--frames", std::to_string(frames), "--keys", RECORD_KEYS, "--"};
    c.insert(c.end(), figures.begin(), figures.end());
    return c;
}

std::vector<std::string> record_peer_command(int frames, const std::vector<std::string>& figures) {
    std::vector<std::string> c = {RECORD_PEER_BINARY, std::to_string(frames), RECORD_KEYS};
    c.insert(c.end(), figures.begin(), figures.end());
    return c;
}

int run_quietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // The pointers borrow the strings of command, which outlive their use here; execv needs the
    // null pointer after them.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            close(null_fd);
        }
        execv(argv[0], argv.data());
        // _exit, unlike exit, does not flush the stdio buffers that fork copied, so pending output
        // is not written twice.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // 127 marks a failed execv, so a program that itself exits with 127 also gives -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
