#pragma once

#include "link/WindowEvents.h"
#include "platform/DeadlineNotifier.h"
#include "platform/DeadlineTimer.h"

// Window events processed by Qt on the calling (window) thread. A wait sleeps
// in Qt's event dispatcher, which a deadline timer wakes on time when no
// window event does.
class QtWindowEvents final : public WindowEvents {
public:
    void processPending() override;
    void waitForEvents(Duration limit) override;

private:
    DeadlineTimer deadline;
    DeadlineNotifier deadlineNotifier{deadline};
};
