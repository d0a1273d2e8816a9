// libFuzzer target of the figure loader.
//
// Every input is one figure file: it is put in a memory file and loaded
// with load_figure, as main does with a name from the command line. A bad
// file must end in fatal_error; anything else the sanitizers see (a read
// outside memory, undefined behaviour, a leak) or a broken invariant of a
// loaded figure is a crash of this target. So is a file that must read
// exactly like the input but does not: the input behind 64 KB of spaces
// (which puts it across the boundary of two reads) and the input with a CR
// in front of every byte must give the same figure or the same message.
//
// fatal_error ends the real process, which then closes the file the loader
// had open. Here it throws back to the harness instead, so the harness
// closes the descriptor the loader left open and frees the figure table
// before the next input. After a load that returned, no descriptor of the
// loader's may still be open. libFuzzer's own descriptors are left alone
// (fuzz_descriptors.h).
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
#include "fuzz_descriptors.h"
#include "figure/figure_table.h"
#include "figure/loader.h"

namespace {

struct FatalExit {                 // thrown by fatal_error in place of exit(255)
    const char* message;
};

LoadDescriptors descriptors;       // noted before each load: the loader's are told from libFuzzer's
int input_fd = -1;                 // the memory file that holds the current input
std::string input_path;            // /proc/self/fd/<input_fd>: opened afresh by the loader
const char* fatal_message = nullptr; // message of the last load that ended in fatal_error
std::vector<uint8_t> variant;      // the input rewritten into an equivalent file

void fail(const char* what) {
    std::fprintf(stderr, "loader_fuzz: %s\n", what);
    std::abort();
}

// Closes what a load ended by fatal_error left open of the input; after a
// load that returned, nothing may be left.
void close_leftovers(bool after_fatal) {
    descriptors.each_left_open(input_fd, [after_fatal](int fd) {
        if (!after_fatal) fail("a figure loaded but a file descriptor is still open");
        close(fd);
    });
}

// Loads the current input into a slot; true when the call returned.
bool load(int16_t slot) {
    bool returned = true;
    descriptors.note();
    try {
        load_figure(input_path.c_str(), slot);
    } catch (const FatalExit& e) {
        returned = false;
        fatal_message = e.message;
    }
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
[[noreturn]] void fatal_error(const char* message) { throw FatalExit{message}; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's warnings go to standard output; libFuzzer reports on
    // standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0) fail("cannot silence standard output");
    close(null_fd);
    input_fd = memfd_create("kvirl-fuzz-input", 0);
    if (input_fd < 0) fail("memfd_create");
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
    return 0;
}

namespace {

void put_input(const uint8_t* data, size_t size) {
    if (ftruncate(input_fd, 0) != 0) fail("ftruncate");
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(input_fd, data + done, size - done, off_t(done));
        if (n <= 0) fail("pwrite");
        done += size_t(n);
    }
}

// What a load of slot 0 came to: the figure, or the fatal message.
struct Outcome {
    bool loaded = false;
    const char* message = nullptr;
    std::vector<FigurePoint> points;
};

Outcome outcome_of_slot_0(bool loaded) {
    Outcome o;
    o.loaded = loaded;
    o.message = loaded ? nullptr : fatal_message;
    const FigureSlot& s = figure_table.slots[0];
    if (loaded) o.points.assign(s.points, s.points + s.point_count);
    return o;
}

bool same_points(const std::vector<FigurePoint>& a, const std::vector<FigurePoint>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(FigurePoint)) == 0);
}

// Loads the variant file and checks it against the original's outcome.
void check_variant(const Outcome& original, const char* what) {
    put_input(variant.data(), variant.size());
    Outcome o = outcome_of_slot_0(load(0));
    figure_table_reset();
    if (o.loaded != original.loaded || !same_points(o.points, original.points) ||
        (!o.loaded && std::strcmp(o.message, original.message) != 0)) {
        std::fprintf(stderr, "loader_fuzz: %s: loaded %d/%d, %zu/%zu points, message %s/%s\n", what,
                     int(original.loaded), int(o.loaded), original.points.size(), o.points.size(),
                     original.message ? original.message : "-", o.message ? o.message : "-");
        fail("an equivalent file gave another outcome");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put_input(data, size);
    Outcome original = outcome_of_slot_0(load(0));
    if (original.loaded) {
        check_loaded(0, 1);
        // A second file name: slot 1 or 2 loads the same figure again; slot
        // 3, 4 or a slot number that wrapped below 0 (from more than 32768
        // names) finds no room and changes nothing.
        static const int16_t SECOND_SLOTS[] = {1, 2, 3, 4, -1, INT16_MIN};
        int16_t slot = SECOND_SLOTS[(size / 4) % 6];
        unsigned char before[sizeof figure_table];
        std::memcpy(before, &figure_table, sizeof before);
        if (!load(slot)) fail("a file that loaded once failed the second time");
        if (slot >= 0 && slot < MAX_FIGURES) {
            check_loaded(slot, 2);
            const FigureSlot& b = figure_table.slots[slot];
            if (!same_points(original.points, std::vector<FigurePoint>(b.points, b.points + b.point_count)))
                fail("the same file loaded into two slots gave two figures");
        } else if (std::memcmp(before, &figure_table, sizeof before) != 0) {
            fail("a file name beyond the third slot changed the table");
        }
    }
    figure_table_reset();

    // Files that must read exactly like this one:
    // 1. Whitespace in front of the first integer changes nothing. So many
    //    spaces that the input starts just before the end of the loader's
    //    first 64 KB read, at an offset that varies with the input, so that
    //    records, CRs and 1Ah bytes fall across the boundary of two reads.
    //    Reading 64 KB costs more than the rest of the run, so one input in
    //    four (by its length) gets this variant.
    if (size % 4 == 0) {
        size_t pad = 65536 - 1 - (size > 0 ? data[0] % 61 : 0);
        variant.assign(pad, ' ');
        variant.insert(variant.end(), data, data + size);
        check_variant(original, "spaces in front");
    }
    // 2. Carriage returns are dropped wherever they stand: one in front of
    //    every byte (for inputs of a few KB; longer ones only cost time).
    if (size <= 4096) {
        variant.clear();
        for (size_t i = 0; i < size; ++i) {
            variant.push_back(0x0D);
            variant.push_back(data[i]);
        }
        check_variant(original, "a CR before every byte");
    }
    return 0;
}
