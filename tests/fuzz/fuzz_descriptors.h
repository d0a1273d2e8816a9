// The descriptors a load under a fuzz harness left open, told apart from
// libFuzzer's own.
//
// libFuzzer opens files of its own between inputs (the control file of
// -merge=1, the corpus and the inputs it saves, the pipes of -fork): a
// harness that closed every descriptor not open at its start closed those
// too, and the next write of libFuzzer failed with EBADF (a merge kept
// nothing, a fork run saw no seed and no coverage). So the descriptors are
// noted just before each load, and only one that the load opened on the
// harness's own input file counts as the loader's.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class LoadDescriptors {
public:
    static constexpr int SCAN = 256;

    // Before the load.
    void note() {
        for (int fd = 0; fd < SCAN; ++fd) open_before[fd] = is_open(fd);
    }

    // Calls found(fd) for each descriptor opened since note() on the file
    // that input_fd holds (the loader opens it by /proc/self/fd/N, which
    // gives a new descriptor of the same file).
    template <typename Found>
    void each_left_open(int input_fd, Found found) const {
        struct stat input;
        if (fstat(input_fd, &input) != 0) return;
        for (int fd = 0; fd < SCAN; ++fd) {
            struct stat st;
            if (open_before[fd] || fd == input_fd || !is_open(fd) || fstat(fd, &st) != 0) continue;
            if (st.st_dev == input.st_dev && st.st_ino == input.st_ino) found(fd);
        }
    }

private:
    static bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }
    bool open_before[SCAN] = {};
};
