#pragma once

#include <stdexcept>

#ifdef _WIN32
class QWinEventNotifier;
#else
class QSocketNotifier;
#endif

// Ctrl-C or SIGTERM arrived (on Windows: Ctrl-C or Ctrl-Break as SIGINT, the
// console closed as SIGTERM; a log-off or a shutdown is never told to a
// program that loads user32, as Qt does, and ends it as the system ends any
// program): no new request may go out.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal);
    const int signal;
};

// Catches SIGINT and SIGTERM (the console's events) for the life of the object. A signal wakes the
// event loop (a pause ends at once); the caller asks stopRequested() or
// throwIfStopped() between steps.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static int caught();
    static void throwIfStopped();

private:
#ifdef _WIN32
    QWinEventNotifier* wake = nullptr;
#else
    int pipe[2] = {-1, -1}; // written by the signal handler
    QSocketNotifier* wake = nullptr;
#endif
};
