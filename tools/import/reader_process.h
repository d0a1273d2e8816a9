// A function run in a child process with limits, its result handed back
// as bytes.
//
// Model files come from anywhere, and the readers that take them apart are
// large and not all sound against lying files: a crash, an endless loop or
// an allocation of gigabytes in one of them must end the child, never the
// converter. The child runs with
//   - RLIMIT_AS (its address space; not set in a build with
//     AddressSanitizer, whose shadow memory alone exceeds any such limit:
//     there its allocator's own limits apply),
//   - RLIMIT_CPU (the kernel sends SIGXCPU, then SIGKILL),
//   - RLIMIT_FSIZE 0 (the reader writes no file) and RLIMIT_CORE 0,
// and the parent waits at most a wall-clock time, then kills it. The child
// dies with the parent (PR_SET_PDEATHSIG: SIGKILL when the parent ends in
// any way, a SIGKILL of the parent included), so no reader runs on after
// the converter was ended. The
// child's standard output goes to /dev/null; its standard error goes to the
// parent, which keeps the first 64 KB: when the child failed, a sanitizer's
// report there is summarised in the failure (its SUMMARY line), and on an
// abort the C library's last word is; the rest is the readers' chatter and
// is never shown. An emscripten build, which has no processes, runs the
// work in place (the page runs the importer in a Web Worker of its own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ReaderLimits {
    uint64_t memory_bytes = 0;     // RLIMIT_AS; 0: reader_memory_limit() of the input's size
    unsigned cpu_seconds = 60;     // RLIMIT_CPU
    unsigned wall_seconds = 120;   // then the parent kills the child
    uint64_t result_bytes = 1ull << 30;  // the most the parent takes back
};

// The default address-space limit for a model file of file_size bytes:
// 1 GiB and 64 bytes for each byte of the file, at most three quarters of
// the machine's memory, at least 512 MiB.
uint64_t reader_memory_limit(uint64_t file_size);

struct ReaderOutcome {
    bool ok = false;          // the child ended normally and bytes holds its result
    std::string bytes;
    std::string failure;      // otherwise why: "the reader crashed (Segmentation fault)", ...
};

// Runs work in a child process under limits; work's return value is the
// result. The outcome is ok only when the child returned normally within
// the limits and its result was not larger than limits.result_bytes.
ReaderOutcome run_reader(const ReaderLimits& limits, const std::function<std::string()>& work);
