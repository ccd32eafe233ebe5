/*
 * Real definitions of the tool's fallible calls, each a thin pass-through to malloc, write(2),
 * select(2), nanosleep, tcdrain, fclose or the clock, with no retry of its own.
 */
#include "fallible_calls.hpp"

#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::int32_t* allocateElements(std::size_t count) {
    return static_cast<std::int32_t*>(std::malloc(count * sizeof(std::int32_t)));
}

char* allocateOutputBuffer(std::size_t size) { return static_cast<char*>(std::malloc(size)); }

ssize_t writeOutput(const char* data, std::size_t size) { return write(STDOUT_FILENO, data, size); }

int waitForOutput() {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(STDOUT_FILENO, &writable);
    // No timeout: blocks until descriptor 1 is writable, and any negative select result becomes -1
    // with select's errno.
    return select(STDOUT_FILENO + 1, nullptr, &writable, nullptr, nullptr) < 0 ? -1 : 0;
}

void sleepFor(std::chrono::nanoseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    // tv_nsec must stay below one second, so the time is split; 64 ms gives {0, 64000000}.
    const timespec wanted{static_cast<time_t>(seconds.count()),
                          static_cast<long>((time - seconds).count())};
    // The remainder is not asked for, so a signal simply ends the sleep early.
    nanosleep(&wanted, nullptr);
}

int drainOutput(int fd) { return tcdrain(fd); }

int closeOutput() { return std::fclose(stdout); }

std::optional<std::chrono::nanoseconds> monotonicNow() { return readClock(); }
