// The monotonic clock the hosts pace themselves by.
#include "host/frame_clock.h"

#include <time.h>

#include <cerrno>

int64_t monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * NS_PER_SECOND + t.tv_nsec;
}

void sleep_until_ns(int64_t when) {
    timespec t{time_t(when / NS_PER_SECOND), long(when % NS_PER_SECOND)};
    // The deadline is absolute, so a sleep cut short by a signal starts again with the same t and
    // ends no later.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}
