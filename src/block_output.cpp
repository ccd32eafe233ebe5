#include "block_output.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "fallible_calls.hpp"
#include "invariant.hpp"

namespace {

// Whether standard output is a pipe or socket, read by another process as
// it is written.
bool outputIsPipe() {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// The most one write(2) call is given. Darwin refuses a write of more than
// INT_MAX bytes with EINVAL, where other systems take part of it; a larger
// block goes out in several calls, as a partial write would.
constexpr std::size_t kLargestWrite = INT_MAX;

// Whether a write's errno says that a non-blocking output is full. POSIX
// allows EAGAIN and EWOULDBLOCK to differ, and either to be the answer.
bool isFull(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Calls `call` (0, or -1 with errno set) again while a signal cuts it
// short. Returns 0, or the errno of its failure.
template <typename Call>
int resumedAfterSignals(Call call) {
    while (call() != 0) {
        if (errno != EINTR) {
            return errno != 0 ? errno : EIO;
        }
    }
    return 0;
}

// The sleep after the `tries`-th write in a row, from 2 on, that found the
// output full: 1 ms, doubling up to kLongestSleep.
constexpr std::chrono::nanoseconds sleepAfter(unsigned tries) {
    // Past 2^16 ms the doubling has long reached the cap.
    const std::chrono::milliseconds doubled{1U << std::min(tries - 2, 16U)};
    return std::min<std::chrono::nanoseconds>(doubled, kLongestSleep);
}

// Waits, using no CPU, until standard output takes more, after the
// `tries`-th write in a row (since one last took bytes) that found it full.
// After the first, the kernel's wait: a signal that cuts it short does not
// end it. After the others, a sleep that grows while nothing moves: there
// the wait said the output was writable and the write found no room, as
// Darwin's select(2) does for a small pipe (pipe_select in sys_pipe.c calls
// a pipe writable while 16 KiB less its contents leave PIPE_BUF free, but a
// pipe stays at 512 bytes once the system's pipe memory is short), and the
// same wait would answer at once again, for as long as the reader takes.
// Returns 0, or the errno of a wait that failed, which fails the write.
int awaitRoom(unsigned tries) {
    if (tries > 1) {
        sleepFor(sleepAfter(tries));
        return 0;
    }
    return resumedAfterSignals(waitForOutput);
}

// The largest of `sizes`, which size() takes in turn and so must not be
// empty.
std::size_t largestOf(std::span<const std::size_t> sizes) {
    POWERFACTS_ASSERT(!sizes.empty(), "a list of block sizes holds one at least");
    return *std::max_element(sizes.begin(), sizes.end());
}

}  // namespace

BlockOutput::BlockOutput()
    : sizer_(std::in_place, kSmallestBlock, kLargestBlock,
             outputIsPipe() ? kMiddleBlock : kLargestBlock),
      largest_(kLargestBlock) {}

BlockOutput::BlockOutput(std::span<const std::size_t> sizes)
    : sizes_(sizes), largest_(largestOf(sizes)) {}

int BlockOutput::put(const char* data, std::size_t bytes) {
    // The writes in a row that found a non-blocking output full.
    unsigned fullTries = 0;
    while (bytes > 0) {
        const ssize_t taken = writeOutput(data, std::min(bytes, kLargestWrite));
        if (taken < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A non-blocking output that is full for now: a CI log streamer,
            // a terminal left non-blocking by an earlier program, an event
            // loop's pipe. Its reader is only slower than this writer, so the
            // rest of the block waits for room rather than fail the run.
            if (isFull(errno)) {
                if (const int error = awaitRoom(++fullTries)) {
                    return error;
                }
                continue;
            }
            return errno != 0 ? errno : EIO;
        }
        // write(2) takes nothing of a non-empty block only where it should
        // have failed; as coreutils' full_write does, call that a full device
        // rather than try for ever.
        if (taken == 0) {
            return ENOSPC;
        }
        data += taken;
        bytes -= static_cast<std::size_t>(taken);
        fullTries = 0;
    }
    // Any wait for room above falls within this block's time, as a blocking
    // write's wait in the kernel does: the sizer sees what the block cost.
    if (sizer_) {
        sizer_->written(monotonicNow());
    } else {
        next_ = (next_ + 1) % sizes_.size();
    }
    return 0;
}

int drainTerminal(int fd) {
    if (isatty(fd) == 0) {
        return 0;
    }
    // A drain is a terminal control operation: where the tool is a
    // background job of its terminal (`powerfacts 3 &`), XNU and Linux send
    // its process group SIGTTOU for one, which would stop it before its end
    // (or fail the drain with EIO in an orphaned group), though writing
    // needed no leave. POSIX lets a process that blocks SIGTTOU go on.
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    const int error = resumedAfterSignals([fd] { return drainOutput(fd); });
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return error;
}
