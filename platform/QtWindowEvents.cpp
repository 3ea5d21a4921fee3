#include "platform/QtWindowEvents.h"

#include <QCoreApplication>
#include <QEventLoop>

void QtWindowEvents::processPending()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The last stretch (under a millisecond on Linux, 20 ms on Windows, where a
// wake through the dispatcher may come that late) is slept outside the
// dispatcher: that wake-up costs less and ends nearer the deadline, and a
// window event that comes meanwhile is run by the caller's next processing.
void QtWindowEvents::waitForEvents(Duration limit)
{
    deadline.start(limit);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (deadline.inLastStretch())
        deadline.sleepOut();
}
