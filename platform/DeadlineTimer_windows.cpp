#include "platform/DeadlineTimer.h"

#include <QCoreApplication>

#include <chrono>
#include <stdexcept>
#include <string>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Manual reset: the timer stays signalled until take() re-arms it, so that
// Qt's notifier on it and a wait of our own cannot take the signal from
// each other.
constexpr DWORD Kind = CREATE_WAITABLE_TIMER_MANUAL_RESET;
// Armed this far ahead, the timer is as good as off.
constexpr Duration Never = std::chrono::hours(24 * 365);
// A wait wakes this much before its deadline (a shorter one at once), and
// sleeps the rest on the timer alone: a wake that goes through Qt's event
// dispatcher may come some milliseconds late (up to 16 under Wine), and a
// window event then waits the final stretch at most.
constexpr Duration FinalStretch = std::chrono::milliseconds(20);

Duration now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

DeadlineTimer::DeadlineTimer()
{
    for (HANDLE* made : {&timer, &exact}) {
        *made =
            CreateWaitableTimerExW(nullptr, nullptr, Kind | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!*made) {
            coarse = true;
            *made = CreateWaitableTimerExW(nullptr, nullptr, Kind, TIMER_ALL_ACCESS);
        }
        if (!*made) {
            const DWORD error = GetLastError();
            if (timer)
                CloseHandle(timer);
            throw std::runtime_error(
                QCoreApplication::translate("DeadlineTimer", "Cannot make a timer for the program's waits (%1).")
                    .arg(qt_error_string(static_cast<int>(error)))
                    .toStdString());
        }
    }
    if (coarse)
        timeBeginPeriod(1);
    arm(timer, Never);
}

DeadlineTimer::~DeadlineTimer()
{
    if (coarse)
        timeEndPeriod(1);
    CloseHandle(timer);
    CloseHandle(exact);
}

void DeadlineTimer::start(Duration limit)
{
    deadline = now() + std::max(limit, Duration(1));
    arm(timer, limit > FinalStretch ? limit - FinalStretch : Duration(0));
    arm(exact, std::max(limit, Duration(1)));
}

bool DeadlineTimer::take()
{
    const Duration left = deadline - now();
    arm(timer, left > Duration(0) ? left : Never);
    return left <= Duration(0);
}

// On the timer armed for the deadline itself when the wait began, as a bare
// wait of that length would be: no re-arming in the last stretch.
void DeadlineTimer::sleepOut()
{
    for (;;) {
        WaitForSingleObject(exact, INFINITE);
        const Duration left = deadline - now();
        if (left <= Duration(0))
            break;
        arm(exact, left); // woken early (a coarse timer): the rest
    }
    arm(timer, Never);
}

// The timer then wakes at the deadline, signalled until the wait is taken.
void DeadlineTimer::approached()
{
    arm(timer, std::max(deadline - now(), Duration(1)));
}

// Qt posts the activation and delivers it only at the start of the next
// processing, after the wait that it ended: a signal that outlived its wait
// (a pause left before its last stretch) would wake the dispatcher at every
// turn until the deadline. It is taken, and the timer armed for the rest,
// which then wakes it once more at most.
void DeadlineTimer::takeWake()
{
    if (signalled())
        take();
}

// The signal stays up until take(): after a wait in the dispatcher, it says
// whether the wait came to its last stretch.
bool DeadlineTimer::inLastStretch() const
{
    return signalled();
}

DeadlineTimer::Waitable DeadlineTimer::waitable() const
{
    return timer;
}

bool DeadlineTimer::signalled() const
{
    return WaitForSingleObject(timer, 0) == WAIT_OBJECT_0;
}

// A negative due time is relative, in units of 100 ns. Setting the timer
// also clears its signal.
void DeadlineTimer::arm(HANDLE which, Duration from_now)
{
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>((from_now.count() + 99) / 100));
    SetWaitableTimer(which, &due, 0, nullptr, nullptr, FALSE);
}
