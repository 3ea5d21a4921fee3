#pragma once

#include "link/Types.h"

#ifdef _WIN32
#include <windows.h>
#endif

// A one-shot timer that wakes its waiter on a deadline, for waits that must
// end on time to the tenth of a millisecond. It never fires late by design
// and never lets a wait end early.
//
// Call order: start(); then, each time the timer's waitable() wakes the
// caller (waited on with the caller's own), take(), which is true once the
// deadline has come. A wait wakes once a little before its deadline, for the
// last stretch (inLastStretch() says it came); sleepOut() waits that stretch
// out on the timer alone. A caller that slept on its own until near the
// deadline calls approached() instead of waiting for that first wake; a
// dispatcher that was woken calls takeWake(). start() begins a new wait in
// any state.
//
// Linux: a timerfd on the monotonic clock, whose descriptor becomes readable.
// A poll() or Qt timer sleep of an ordinary process may end up to 0.1 % of
// its length late (the kernel's slack for such sleeps: 1 ms on a one-second
// wait), and Qt's timers count whole milliseconds; a timerfd has neither.
// What is left is the time the machine takes to wake from a long idle: about
// 0.15 ms on a virtual machine, against 0.04 ms from a short one. So a long
// wait wakes once a little before its deadline, and then sleeps the last
// stretch, whose timer fires early by about as long as the machine took to
// wake from the last ones (the numbers are in WaitTiming.h).
//
// Windows: a waitable timer, signalled a little before the deadline (a short
// wait at once) for the last stretch, as a wake through Qt's event
// dispatcher may come late, and a second one at the deadline. A
// high-resolution timer where Windows has one (10 version 1803 and later);
// elsewhere the system timer is asked for 1 ms ticks while the program runs,
// since its default tick is 15.6 ms. Before the deadline take() arms the
// timer for the rest, and clears the signal in any case.
class DeadlineTimer {
public:
#ifdef _WIN32
    using Waitable = HANDLE;
#else
    using Waitable = int;
#endif

    DeadlineTimer();
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Arms the timer `limit` from now (at once when it is not positive),
    // replacing any earlier deadline.
    void start(Duration limit);
    // After the timer woke the caller: true once the deadline has come,
    // false when it woke for its last stretch, or for nothing.
    bool take();
    // After a sleep of the caller's own that ended near the deadline: the
    // timer now wakes at the deadline.
    void approached();
    // After a dispatcher woke on the timer, maybe some time ago: takes the
    // wake if it is still up, so that it wakes the dispatcher no more.
    void takeWake();
    // The timer has woken for the wait's last stretch, which sleepOut() then
    // waits out.
    bool inLastStretch() const;
    // In the last stretch, sleeps on the timer alone until the deadline.
    void sleepOut();
    // What the caller waits on: the timer's handle or descriptor.
    Waitable waitable() const;

private:
#ifdef _WIN32
    static void arm(HANDLE which, Duration from_now);
    bool signalled() const;

    // Signalled before the deadline, for the dispatcher; and at the deadline.
    HANDLE timer = nullptr;
    HANDLE exact = nullptr;
    bool coarse = false;
    Duration deadline{0};
#else
    void arm(Duration at);

    int fd = -1;
    Duration deadline{0};
    bool approaching = false;
    bool lastStretch = false;
    // How long before the deadline the last timer fires.
    Duration lastLead = std::chrono::microseconds(40);
#endif
};
