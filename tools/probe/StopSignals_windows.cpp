#include "tools/probe/StopSignals.h"

#include <QCoreApplication>
#include <QWinEventNotifier>

#include <windows.h>

#include <csignal>
#include <string>

namespace {

volatile LONG caughtSignal = 0;

// Made once and never closed: the system runs the console's handler on a
// thread of its own, which may still set it while the handler is removed.
HANDLE consoleWake()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const bool keyboard = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    InterlockedCompareExchange(&caughtSignal, keyboard ? SIGINT : SIGTERM, 0);
    SetEvent(consoleWake());
    // Past a closed console the system ends the process once this returns:
    // the main thread gets the time to close the port and exit first.
    if (!keyboard)
        Sleep(3000);
    return TRUE;
}

} // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal)), // untranslated: caught, never shown
      signal(signal)
{}

StopSignals::StopSignals()
{
    const HANDLE event = consoleWake();
    if (!event)
        throw std::runtime_error(
            QCoreApplication::translate("cvd-probe", "cannot make an event for Ctrl-C").toStdString());
    wake = new QWinEventNotifier(event);
    QObject::connect(wake, &QWinEventNotifier::activated, [event] { ResetEvent(event); });
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        throw std::runtime_error(
            QCoreApplication::translate("cvd-probe", "cannot catch Ctrl-C (SetConsoleCtrlHandler failed)")
                .toStdString());
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    delete wake;
}

int StopSignals::caught()
{
    return caughtSignal;
}

void StopSignals::throwIfStopped()
{
    if (caughtSignal != 0)
        throw Interrupted(caughtSignal);
}
