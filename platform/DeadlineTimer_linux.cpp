/*
 * Runs the deadline timer on one non-blocking timerfd on CLOCK_MONOTONIC, always armed at absolute
 * times. start() arms either an early wake before the final stretch or the deadline less lastLead.
 * On each wake, take() either turns the early wake into the last stretch through approached(), or
 * reads the expiry, learns a new lead and spins up to the deadline. sleepOut() then polls the
 * descriptor alone until take() reports the deadline.
 */
#include "platform/DeadlineTimer.h"

#include "platform/WaitTiming.h"

#include <QCoreApplication>

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

Duration monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + Duration(now.tv_nsec);
}

} // namespace

DeadlineTimer::DeadlineTimer()
    : fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (fd < 0)
        throw std::runtime_error(
            QCoreApplication::translate("DeadlineTimer", "Cannot make a timer for the program's waits (%1).")
                .arg(QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
}

DeadlineTimer::~DeadlineTimer()
{
    ::close(fd);
}

void DeadlineTimer::start(Duration limit)
{
    // A limit of zero or less still sets the deadline one nanosecond ahead.
    deadline = monotonicNow() + std::max(limit, Duration(1));
    approaching = WaitTiming::wakesForFinalStretch(limit);
    lastStretch = false;
    arm(approaching ? deadline - WaitTiming::FinalStretch : deadline - lastLead);
}

bool DeadlineTimer::take()
{
    const Duration woke = monotonicNow();
    if (approaching) {
        if (woke < deadline - WaitTiming::FinalStretch)
            return false; // woken for nothing
        // Re-arming clears the expiry too, without a read.
        approached();
        return false;
    }
    std::uint64_t expiries = 0;
    // The descriptor is non-blocking, so a failed read means no expiry is up and the wake is not
    // the deadline.
    if (::read(fd, &expiries, sizeof expiries) != sizeof expiries)
        return false;
    // woke - deadline is how far from the deadline this wake came, negative when it came early;
    // nextLead turns it into the lead for the next wait.
    lastLead = WaitTiming::nextLead(lastLead, woke - deadline);
    while (monotonicNow() < deadline) {
    }
    lastStretch = false;
    return true;
}

void DeadlineTimer::approached()
{
    approaching = false;
    lastStretch = true;
    arm(deadline - lastLead);
}

// The dispatcher delivers the wake in the processing it ended: it is up.
void DeadlineTimer::takeWake()
{
    take();
}

bool DeadlineTimer::inLastStretch() const
{
    return lastStretch;
}

DeadlineTimer::Waitable DeadlineTimer::waitable() const
{
    return fd;
}

void DeadlineTimer::sleepOut()
{
    if (approaching)
        return; // woken for nothing: the deadline is still far
    pollfd due{fd, POLLIN, 0};
    do {
        ::poll(&due, 1, -1);
    } while (!take());
}

// Re-arming also clears an expiry not yet taken.
void DeadlineTimer::arm(Duration at)
{
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
}
