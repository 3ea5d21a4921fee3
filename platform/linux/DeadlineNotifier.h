#pragma once

#include "DeadlineTimer.h"

#include <QSocketNotifier>

// Wakes Qt's event dispatcher when the deadline timer's descriptor becomes
// readable. Qt delivers the activation in the same processing, which takes
// the timer's expiry at once and notes whether the wait's last stretch came.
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
