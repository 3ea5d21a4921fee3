#include "tools/probe/StopSignals.h"

#include <QWinEventNotifier>

#include <windows.h>

#include <csignal>
#include <string>

namespace {

volatile LONG caughtSignal = 0;
HANDLE consoleWake = nullptr;

// The system runs this on a thread of its own for each console event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const bool keyboard = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    InterlockedCompareExchange(&caughtSignal, keyboard ? SIGINT : SIGTERM, 0);
    SetEvent(consoleWake);
    // Past a closed console, a log-off or a shutdown, the system ends the
    // process once this returns: the main thread gets the time to close the
    // port and exit first.
    if (!keyboard)
        Sleep(3000);
    return TRUE;
}

} // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal)),
      signal(signal)
{}

StopSignals::StopSignals()
{
    wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wakeEvent)
        throw std::runtime_error("cannot make an event for Ctrl-C");
    consoleWake = wakeEvent;
    wake = new QWinEventNotifier(wakeEvent);
    QObject::connect(wake, &QWinEventNotifier::activated, [event = wakeEvent] { ResetEvent(event); });
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        throw std::runtime_error("cannot catch Ctrl-C (SetConsoleCtrlHandler failed)");
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    delete wake;
    consoleWake = nullptr;
    CloseHandle(wakeEvent);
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
