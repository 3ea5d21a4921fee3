#pragma once

#include "platform/DeadlineTimer.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

// Wakes Qt's event dispatcher when the deadline timer wakes, and says after
// a wait in the dispatcher whether the wait's last stretch came.
#ifdef _WIN32
// Qt posts the activation and delivers it only at the start of the next
// processing, after the wait that it ended: so the timer's own signal says
// whether the wait has come to its last stretch, and a late activation only
// clears a signal that outlived its wait (the timer resets on re-arming
// alone).
class DeadlineNotifier : public QWinEventNotifier {
public:
    explicit DeadlineNotifier(DeadlineTimer& timer)
        : QWinEventNotifier(timer.handle()),
          timer(timer)
    {
        connect(this, &QWinEventNotifier::activated, [&timer] { timer.clearIfOver(); });
    }

    void expect() {}
    bool lastStretchCame() const { return timer.signalled(); }

private:
    DeadlineTimer& timer;
};
#else
// Qt delivers the activation in the same processing, which takes the timer's
// expiry at once and notes whether the wait's last stretch came.
class DeadlineNotifier : public QSocketNotifier {
public:
    explicit DeadlineNotifier(DeadlineTimer& timer)
        : QSocketNotifier(timer.descriptor(), QSocketNotifier::Read)
    {
        connect(this, &QSocketNotifier::activated, [this, &timer] { lastStretch = !timer.take(); });
    }

    // Before a wait in the dispatcher.
    void expect() { lastStretch = false; }
    // After it: the timer woke the dispatcher for the wait's last stretch.
    bool lastStretchCame() const { return lastStretch; }

private:
    bool lastStretch = false;
};
#endif
