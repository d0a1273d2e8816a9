// libFuzzer target of the figure loader.
//
// Every input is one figure file: it is put in a memory file and loaded
// with load_figure, as main does with a name from the command line. A bad
// file must end in fatal_error; anything else the sanitizers see (a read
// outside memory, undefined behaviour, a leak) or a broken invariant of a
// loaded figure is a crash of this target.
//
// fatal_error ends the real process, which then closes the file the loader
// had open. Here it throws back to the harness instead, so the harness
// closes what the loader left open (the stream it opened, or a bare
// descriptor) and frees the figure table before the next input.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/fatal_error.h"
#include "figure/figure_table.h"
#include "figure/loader.h"

namespace {

struct FatalExit {};               // thrown by fatal_error in place of exit(255)

constexpr int FD_SCAN = 256;       // descriptors watched for ones the loader leaves open
bool open_at_start[FD_SCAN];       // open before the first input: libFuzzer's, ours
int input_fd = -1;                 // the memory file that holds the current input
std::string input_path;            // /proc/self/fd/<input_fd>: opened afresh by the loader
bool tracking = false;             // inside load_figure: streams opened are the loader's
std::vector<FILE*> loader_streams; // streams the loader opened and has not closed

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

void fail(const char* what) {
    std::fprintf(stderr, "loader_fuzz: %s\n", what);
    std::abort();
}

// Closes what a load ended by fatal_error left open; after a load that
// returned, nothing may be left.
void close_leftovers(bool after_fatal) {
    for (FILE* stream : loader_streams) std::fclose(stream);
    if (!loader_streams.empty() && !after_fatal) fail("a figure loaded but its stream is still open");
    loader_streams.clear();
    for (int fd = 0; fd < FD_SCAN; ++fd) {
        if (open_at_start[fd] || !fd_open(fd)) continue;
        if (!after_fatal) fail("a figure loaded but a file descriptor is still open");
        close(fd);
    }
}

// Loads the current input into a slot; true when the call returned.
bool load(int16_t slot) {
    tracking = true;
    bool returned = true;
    try {
        load_figure(input_path.c_str(), slot);
    } catch (const FatalExit&) {
        returned = false;
    }
    tracking = false;
    close_leftovers(!returned);
    return returned;
}

// What every figure the loader leaves in the table must be.
void check_loaded(int slot, int expected_count) {
    const FigureSlot& s = figure_table.slots[slot];
    if (figure_table.figure_count != expected_count) fail("figure_count not raised by one");
    if (s.point_count < 1 || s.point_count > MAX_POINTS) fail("loaded figure without 1..2100 points");
    if (!s.points || !s.screen_x || !s.screen_y) fail("loaded figure without its arrays");
    if (s.angle_x != 0 || s.angle_y != 0 || s.angle_z != 0) fail("loaded figure with angles not 0");
    if (s.dirty != 1 || s.active != 1) fail("loaded figure not dirty and active");
    // Touch every element: ASan reports an array shorter than point_count.
    volatile int16_t sink = 0;
    for (int i = 0; i < s.point_count; ++i) {
        sink = int16_t(sink ^ s.points[i].x ^ s.points[i].pen);
        sink = int16_t(sink ^ s.screen_x[i] ^ s.screen_y[i]);
    }
}

}  // namespace

// The harness's own exit path of the loader.
[[noreturn]] void fatal_error(const char*) { throw FatalExit{}; }

// The loader's streams, recorded so that the harness can close them (link
// option --wrap=fopen,--wrap=fclose).
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_fclose(FILE* stream);

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    FILE* stream = __real_fopen(path, mode);
    if (stream && tracking) loader_streams.push_back(stream);
    return stream;
}

extern "C" int __wrap_fclose(FILE* stream) {
    for (size_t i = 0; i < loader_streams.size(); ++i) {
        if (loader_streams[i] == stream) {
            loader_streams.erase(loader_streams.begin() + long(i));
            break;
        }
    }
    return __real_fclose(stream);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's warnings go to standard output; libFuzzer reports on
    // standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0) fail("cannot silence standard output");
    close(null_fd);
    input_fd = memfd_create("kvirl-fuzz-input", 0);
    if (input_fd < 0) fail("memfd_create");
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
    for (int fd = 0; fd < FD_SCAN; ++fd) open_at_start[fd] = fd_open(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(input_fd, 0) != 0) fail("ftruncate");
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(input_fd, data + done, size - done, off_t(done));
        if (n <= 0) fail("pwrite");
        done += size_t(n);
    }

    if (load(0)) {
        check_loaded(0, 1);
        // A second file name: slot 1 or 2 loads the same figure again,
        // slot 3 or 4 finds the table full and changes nothing.
        int16_t slot = int16_t(1 + size % 4);
        unsigned char before[sizeof figure_table];
        std::memcpy(before, &figure_table, sizeof before);
        if (!load(slot)) fail("a file that loaded once failed the second time");
        if (slot < MAX_FIGURES) {
            check_loaded(slot, 2);
            const FigureSlot& a = figure_table.slots[0];
            const FigureSlot& b = figure_table.slots[slot];
            if (a.point_count != b.point_count ||
                std::memcmp(a.points, b.points, sizeof(FigurePoint) * size_t(a.point_count)) != 0)
                fail("the same file loaded into two slots gave two figures");
        } else if (std::memcmp(before, &figure_table, sizeof before) != 0) {
            fail("a file name beyond the third slot changed the table");
        }
    }
    figure_table_reset();
    return 0;
}
