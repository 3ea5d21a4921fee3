/*
 * Catches SIGINT and SIGTERM with a handler that stores the signal number in a flag and writes one
 * byte to a non-blocking pipe. A QSocketNotifier on the pipe's read end wakes the Qt event loop
 * and drains the pipe. The constructor installs all of this and the destructor takes it down. The
 * static queries read the flag, which is never cleared, so once a signal arrives every later
 * throwIfStopped() call throws.
 */
#include "tools/probe/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace {

// Once set, this is never reset; a second signal overwrites it with its own number.
volatile std::sig_atomic_t caughtSignal = 0;
// The handler has no object to reach, so it writes through this copy of the pipe's write end; it
// is -1 outside an object's life.
int wakeWrite = -1;

extern "C" void onStopSignal(int signal)
{
    // The handler is saved and restores errno, because write() may change it under the code that
    // the signal interrupted.
    const int interrupted = errno;
    caughtSignal = signal;
    const char byte = 1;
    // Because the pipe is non-blocking, a full pipe drops the byte instead of stalling the
    // handler; a full pipe already holds a pending wake.
    [[maybe_unused]] const auto written = ::write(wakeWrite, &byte, 1);
    errno = interrupted;
}

} // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal)), // untranslated: caught, never shown
      signal(signal)
{}

StopSignals::StopSignals()
{
    // O_NONBLOCK lets the drain loop stop at an empty pipe instead of blocking; O_CLOEXEC keeps
    // both ends out of child processes.
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(
            QCoreApplication::translate("cvd-probe", "cannot make a pipe for the stop signals").toStdString());
    wakeWrite = pipe[1];
    wake = new QSocketNotifier(pipe[0], QSocketNotifier::Read);
    // All bytes are read, so several signals make one wake, and the read end does not stay
    // readable to fire again.
    QObject::connect(wake, &QSocketNotifier::activated, [fd = pipe[0]] {
        char drain[16];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // System calls that the signal interrupts go on (an opening gives no
    // EINTR error); the pipe wakes the waits, and the steps look at the flag.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // Default handling is restored before the pipe closes, so a later signal ends the process and
    // writes to no closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete wake;
    ::close(pipe[0]);
    ::close(pipe[1]);
    wakeWrite = -1;
}

int StopSignals::caught()
{
    return caughtSignal;
}

void StopSignals::throwIfStopped()
{
    if (caughtSignal != 0)
        throw Interrupted(caughtSignal);
}
