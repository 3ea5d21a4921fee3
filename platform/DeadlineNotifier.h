#pragma once

#include "platform/DeadlineTimer.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

// Wakes Qt's event dispatcher when the deadline timer wakes, and hands the
// wake to the timer.
#ifdef _WIN32
using WaitableNotifier = QWinEventNotifier;
#else
class WaitableNotifier : public QSocketNotifier {
public:
    explicit WaitableNotifier(int descriptor)
        : QSocketNotifier(descriptor, QSocketNotifier::Read)
    {}
};
#endif

class DeadlineNotifier : public WaitableNotifier {
public:
    explicit DeadlineNotifier(DeadlineTimer& timer)
        : WaitableNotifier(timer.waitable())
    {
        connect(this, &WaitableNotifier::activated, [&timer] { timer.takeWake(); });
    }
};
