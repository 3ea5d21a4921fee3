#pragma once

#include "DeadlineTimer.h"

#include <QWinEventNotifier>

// Wakes Qt's event dispatcher when the deadline timer is signalled. Qt posts
// the activation and delivers it only at the start of the next processing,
// after the wait that it ended: so the timer's own signal says whether the
// wait has come to its last stretch, and a late activation only clears a
// signal that outlived its wait (the timer resets on re-arming alone).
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
