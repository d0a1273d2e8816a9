// The figure loader: reads one figure file into one slot of the figure
// table.
//
// A figure file is text: records of four decimal integers x,y,z,pen with
// a comma directly after each of the first three. Carriage returns are
// dropped wherever they stand, the data end at the first 1Ah (Ctrl-Z) or
// at the end of the file, and whitespace (space, 09h..0Dh) may stand in
// front of every integer and after the fourth. A file yields 1 to 2100
// records; whatever follows the 2100th is never read.
//
// The file is read with read() through one fixed buffer, so the memory used
// is the same whatever the file's size. The only heap memory is the
// figure's own arrays, taken through the figure table's allocator.
#include "figure/loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/fatal_error.h"
#include "figure/figure_table.h"

namespace {

constexpr size_t READ_BUFFER_BYTES = 65536;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t END_OF_DATA = 0x1A;  // Ctrl-Z: nothing after it is data
constexpr int NO_BYTE = -1;            // what peek gives at the end of the data

// The open figure file and the part of it read but not yet used.
struct FigureReader {
    int fd;
    size_t next;        // index of the next unused byte in buffer
    size_t filled;      // bytes of buffer holding data, CRs already dropped
    bool data_ended;    // true once EOF or a 1Ah has been reached
    uint8_t buffer[READ_BUFFER_BYTES];
};

FigureReader reader;
const char* loading_name;  // the file load_figure is reading, for the failure note

// Notes why loading gives up, then gives up with the program's message.
[[noreturn]] void give_up(LoadFailure kind, int error_number, const char* message) {
    load_failure = {kind, loading_name, error_number};
    fatal_error(message);
}

// Whitespace of the format: the space and 09h..0Dh.
inline bool is_space(uint8_t byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

inline bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

// Reads the next block of the file into the buffer, drops its carriage
// returns and cuts it at a 1Ah. A read error ends the program: a figure is
// never left silently cut short.
void refill() {
    reader.next = 0;
    reader.filled = 0;
    while (!reader.data_ended && reader.filled == 0) {
        ssize_t got = read(reader.fd, reader.buffer, READ_BUFFER_BYTES);
        if (got < 0) {
            if (errno == EINTR) continue;
            give_up(LoadFailure::READ, errno, "Kunne ikke åpne filen");
        }
        if (got == 0) {
            reader.data_ended = true;
            break;
        }
        size_t length = size_t(got);
        if (const void* stop = std::memchr(reader.buffer, END_OF_DATA, length)) {
            length = size_t(static_cast<const uint8_t*>(stop) - reader.buffer);
            reader.data_ended = true;  // the rest of the file is never read
        }
        // Drop CRs in place: [0, kept) is the data so far, [from, length) unseen.
        uint8_t* cr = static_cast<uint8_t*>(std::memchr(reader.buffer, CARRIAGE_RETURN, length));
        size_t kept = cr ? size_t(cr - reader.buffer) : length;
        for (size_t from = kept; from < length; ++from) {
            uint8_t byte = reader.buffer[from];
            if (byte != CARRIAGE_RETURN) reader.buffer[kept++] = byte;
        }
        reader.filled = kept;  // a block of CRs only gives 0: read on
    }
}

// The next byte of the data without using it, or NO_BYTE at their end.
inline int peek() {
    if (reader.next == reader.filled) {
        if (reader.data_ended) return NO_BYTE;
        refill();
        if (reader.filled == 0) return NO_BYTE;
    }
    return reader.buffer[reader.next];
}

inline void advance() { ++reader.next; }  // only after a peek that gave a byte

// Eight spaces, as one 64-bit word.
constexpr uint64_t EIGHT_SPACES = 0x2020202020202020ull;

// Skips whitespace up to the next other byte or the end of the data. The
// inner loop scans the buffer directly, eight bytes at a time while they
// are all spaces, so long runs cost little.
void skip_whitespace() {
    for (;;) {
        const uint8_t* data = reader.buffer;
        size_t at = reader.next;
        const size_t filled = reader.filled;
        for (;;) {
            uint64_t word;
            while (at + 8 <= filled && (std::memcpy(&word, data + at, 8), word == EIGHT_SPACES)) at += 8;
            if (at < filled && is_space(data[at])) {
                ++at;
                continue;
            }
            break;
        }
        reader.next = at;
        if (at < filled || peek() == NO_BYTE) return;
    }
}

// Reads one integer: whitespace, at most one sign, one or more digits. Every
// digit is read; the value kept is the number's low 16 bits in two's
// complement (arithmetic modulo 2^16 gives exactly those bits). False when
// no integer can begin here; the byte that stops it is left unread.
bool read_integer(int16_t& value) {
    skip_whitespace();
    int byte = peek();
    bool negative = false;
    if (byte == '+' || byte == '-') {
        negative = byte == '-';
        advance();
        byte = peek();
    }
    if (!is_digit(byte)) return false;
    uint16_t magnitude = 0;  // |number| mod 2^16
    do {
        magnitude = uint16_t(magnitude * 10u + unsigned(byte - '0'));
        advance();
        byte = peek();
    } while (is_digit(byte));
    value = int16_t(negative ? uint16_t(0u - magnitude) : magnitude);
    return true;
}

// Reads the comma that must follow an integer's last digit directly.
bool read_comma() {
    if (peek() != ',') return false;
    advance();
    return true;
}

enum class PassResult {
    STORED,           // a record was stored, more data may follow
    STORED_AT_END,    // a record was stored and the data ended
    FORMAT_ERROR,     // the record broke off or could not begin
};

// One pass of the reading loop: one record into points[point_count].
PassResult read_record(FigureSlot& slot) {
    FigurePoint point{};
    // An integer that cannot begin is a format error in every position;
    // in the first one that includes the data ending before any digit.
    if (!read_integer(point.x) || !read_comma()) return PassResult::FORMAT_ERROR;
    if (!read_integer(point.y) || !read_comma()) return PassResult::FORMAT_ERROR;
    if (!read_integer(point.z) || !read_comma()) return PassResult::FORMAT_ERROR;
    if (!read_integer(point.pen)) return PassResult::FORMAT_ERROR;
    slot.points[slot.point_count] = point;
    ++slot.point_count;
    // The last record a figure can hold ends reading here: not even the
    // whitespace after it is read.
    if (slot.point_count == MAX_POINTS) return PassResult::STORED;
    skip_whitespace();
    return peek() == NO_BYTE ? PassResult::STORED_AT_END : PassResult::STORED;
}

}  // namespace

LoadFailureNote load_failure;
FigureOpener figure_opener = nullptr;

void load_failure_reset() { load_failure = {LoadFailure::NONE, nullptr, 0}; }

void load_figure(const char* file_name, int16_t slot_index) {
    // A negative index can only come from a slot number that wrapped: no
    // slot either.
    if (slot_index < 0 || slot_index >= MAX_FIGURES) {
        std::printf("%s: Ikke plass til flere figurer\n", file_name);
        return;
    }
    loading_name = file_name;
    FigureSlot& slot = figure_table.slots[slot_index];
    slot.point_count = 0;
    slot.angle_x = 0;
    slot.angle_y = 0;
    slot.angle_z = 0;
    slot.dirty = 1;
    slot.active = 1;

    slot.points = static_cast<FigurePoint*>(figure_alloc(MAX_POINTS * sizeof(FigurePoint)));
    if (!slot.points) give_up(LoadFailure::MEMORY, ENOMEM, "Kunne ikke allokere minne");

    reader.fd = figure_opener ? figure_opener(file_name) : open(file_name, O_RDONLY | O_CLOEXEC);
    if (reader.fd < 0) give_up(LoadFailure::OPEN, errno, "Kunne ikke åpne filen");
    reader.next = 0;
    reader.filled = 0;
    reader.data_ended = false;

    bool format_error = false;
    bool data_ended = false;
    while (!format_error && !data_ended && slot.point_count < MAX_POINTS) {
        switch (read_record(slot)) {
        case PassResult::STORED: break;
        case PassResult::STORED_AT_END: data_ended = true; break;
        case PassResult::FORMAT_ERROR: format_error = true; break;
        }
    }
    close(reader.fd);
    reader.fd = -1;

    // Cut the reservation back to what was read. Should the heap refuse
    // even that, the larger block still holds the figure.
    if (void* cut = figure_realloc(slot.points, size_t(slot.point_count) * sizeof(FigurePoint))) {
        slot.points = static_cast<FigurePoint*>(cut);
    }

    // Without points (a file that yielded none) the screen arrays stay empty.
    slot.screen_x = nullptr;
    slot.screen_y = nullptr;
    if (slot.point_count > 0) {
        const size_t bytes = size_t(slot.point_count) * sizeof(int16_t);
        slot.screen_x = static_cast<int16_t*>(figure_alloc(bytes));
        if (!slot.screen_x) give_up(LoadFailure::MEMORY, ENOMEM, "Kunne ikke allokere minne");
        slot.screen_y = static_cast<int16_t*>(figure_alloc(bytes));
        if (!slot.screen_y) give_up(LoadFailure::MEMORY, ENOMEM, "Kunne ikke allokere minne");
    }
    ++figure_table.figure_count;

    if (slot.point_count == MAX_POINTS) std::printf("%s: For mange punkter\n", file_name);
    if (format_error) give_up(LoadFailure::FORMAT, 0, "Feil filformat");
}
