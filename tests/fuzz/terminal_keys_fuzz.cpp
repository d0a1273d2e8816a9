// libFuzzer target of the terminal's key reader: any bytes, split across
// reads at any points, at any times.
//
// The input's first byte is a seed for the splitting; the rest are the
// bytes the terminal sends. They are fed three ways: all in one read; in
// pieces of the lengths the seed draws, all at the same time; and in
// pieces at times that advance by amounts drawn too, with expire() called
// whenever the reader's deadline passes. The first two must give the
// same keys (a split never changes what is read as long as no time
// passes); every way gives keys of valid actions, no more keys than bytes
// and expiries, and a reader with nothing waiting once its deadline has
// passed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "terminal_keys_fuzz: %s\n", what);
    std::abort();
}

void check(const std::vector<TerminalKey>& keys, size_t most) {
    if (keys.size() > most) fail("more keys than bytes");
    for (const TerminalKey& k : keys) {
        if (k.action != TerminalKey::PUSH && k.action != TerminalKey::SCREENSHOT && k.action != TerminalKey::LINES &&
            k.action != TerminalKey::RECORDING)
            fail("an action out of range");
        if (k.action != TerminalKey::PUSH && k.code != 0) fail("a host key with a code");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;

    std::vector<TerminalKey> whole, split, timed;
    TerminalKeyReader a, b, c;
    a.feed(bytes, count, 0, whole);
    for (size_t at = 0; at < count;) {
        size_t piece = 1 + next() % 8;
        if (piece > count - at) piece = count - at;
        b.feed(bytes + at, piece, 0, split);
        at += piece;
    }
    if (whole != split) fail("a split changed the keys");
    check(whole, count);

    int64_t now = 0;
    size_t expiries = 0;
    for (size_t at = 0; at < count;) {
        size_t piece = 1 + next() % 8;
        if (piece > count - at) piece = count - at;
        c.feed(bytes + at, piece, now, timed);
        at += piece;
        now += int64_t(next() % 4) * ESCAPE_ALONE_NS / 2;
        if (c.deadline() <= now) {
            c.expire(now, timed);
            ++expiries;
            if (c.deadline() <= now) fail("a deadline still passed after expire");
        }
    }
    // Past the longest wait there is: a reply string broken off (ESC P, ESC _).
    now += 2 * (REPLY_SILENCE_NS > ESCAPE_ALONE_NS ? REPLY_SILENCE_NS : ESCAPE_ALONE_NS);
    c.expire(now, timed);
    if (c.deadline() != INT64_MAX) fail("something still waits after its time");
    check(timed, count + expiries + 1);
    return 0;
}
