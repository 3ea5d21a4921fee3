#pragma once

#include "Types.h"

#include <windows.h>

// A one-shot waitable timer that is signalled at its deadline, for waits
// that must end on time. A high-resolution timer where Windows has one (10
// version 1803 and later); elsewhere the system timer is asked for 1 ms
// ticks while the program runs, since its default tick is 15.6 ms.
//
// A wait is signalled a little before its deadline (a short one at once),
// for the last stretch, as a wake through Qt's event dispatcher may come late.
//
// Call order: start(), then wait on handle() with other objects; each time
// it is signalled, take() says whether the deadline has come (before it,
// take() arms the timer for the rest, and clears the signal in any case).
// sleepOut() waits on a timer alone until the deadline. signalled() says
// whether the timer's signal is up now; clearIfOver() clears a signal left
// up by a wait that has ended.
class DeadlineTimer {
public:
    DeadlineTimer();
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    void start(Duration limit);
    bool take();
    void sleepOut();
    bool signalled() const;
    void clearIfOver();
    HANDLE handle() const { return timer; }

private:
    static void arm(HANDLE which, Duration from_now);

    // Signalled before the deadline, for the dispatcher; and at the deadline.
    HANDLE timer = nullptr;
    HANDLE exact = nullptr;
    bool coarse = false;
    Duration deadline{0};
};
