// The Windows waits in real time: the pause, how late it ends against the
// floor (a bare high-resolution waitable timer of the same length, measured
// in the same run) and whether window events are served all through it; and
// the waits that a line's faults end, over COM ports whose far ends
// tests/windows/line_peer holds.
#include "link/Clock.h"
#include "link/LiaisonCVD.h"
#include "link/Protocol.h"
#include "link/SerialError.h"
#include "platform/QtWindowEvents.h"
#include "tests/harness/FakeMSComm.h"
#include "tests/harness/FakeMainWindow.h"
#include "tests/harness/RealPlatform.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// MinGW's headers lack it (Windows 10 version 1803 and later).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

double lateMs(Steady::time_point start, double seconds)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count() - seconds * 1000;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How late a bare wait on a high-resolution waitable timer ends.
double floorLateMs(double seconds)
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer)
        timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);
    const auto start = Steady::now();
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    const double late = lateMs(start, seconds);
    CloseHandle(timer);
    return late;
}

} // namespace

TEST(Pause, EndsNearTheTimersFloorAndServesTheWindowThroughout)
{
    VirtualClock unused;
    FakeMSComm control(unused, [](const std::string&) { return noReply(); });
    FakeMainWindow window(control);
    SteadyClock clock;
    QtWindowEvents events;
    LiaisonCVD liaison(window, clock, events);
    // A window's own timer, every 10 ms: its ticks are served during pauses.
    std::vector<Steady::time_point> ticks;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ticks.push_back(Steady::now()); });
    ticking.start(10);

    const struct {
        double seconds;
        int runs;
    } rows[] = {{0.1, 9}, {0.5, 5}, {1.0, 3}};
    for (const auto& row : rows) {
        std::vector<double> pause, bare, longestGap;
        for (int run = 0; run < row.runs; ++run) {
            // Posted for the final stretch, which sleeps on the timer alone.
            bool lastStretchServed = false;
            QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(row.seconds * 1000) - 10), Qt::PreciseTimer,
                               &ticking, [&lastStretchServed] { lastStretchServed = true; });
            ticks.clear();
            const auto start = Steady::now();
            liaison.Tempo(row.seconds);
            pause.push_back(lateMs(start, row.seconds));
            // From the pause's start, over its ticks, to its end.
            ticks.insert(ticks.begin(), start);
            ticks.push_back(Steady::now());
            double gap = 0;
            for (std::size_t i = 1; i < ticks.size(); ++i)
                gap = std::max(gap, std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
            longestGap.push_back(gap);
            EXPECT_TRUE(lastStretchServed) << "an event of the final stretch waited past the pause";
            bare.push_back(floorLateMs(row.seconds));
        }
        std::printf("pause of %.1f s: late by %.3f ms at the median (worst %.3f); a bare waitable timer by %.3f ms; "
                    "the window waited %.1f ms at most between ticks (median of the pauses)\n",
                    row.seconds, median(pause), *std::max_element(pause.begin(), pause.end()), median(bare),
                    median(longestGap));
        // Between two ticks, or the last one and the end, the window waits a
        // tick and the final stretch (20 ms) at most, and a loaded machine
        // some more; at the median, since
        // one run that the machine held up (a whole process stalled for 0.2 s
        // under Wine) is no fault of the pause's.
        EXPECT_LT(median(longestGap), 60.0) << "the window waited within pauses of " << row.seconds << " s";
        EXPECT_GE(*std::min_element(pause.begin(), pause.end()), 0.0) << "a pause ended early";
        EXPECT_LT(median(pause), median(bare) + 5.0) << "a pause of " << row.seconds << " s";
    }
}

// A hang-up in the reply wait ends it at once (unnoticed, it would leave the
// wait to its bound, past a second); a line that takes no data ends
// the write at the program's own one-second bound, not the driver's. Each is
// told as on Linux.
TEST(LineFaults, AHangUpAndALineThatTakesNoDataAreToldAsOnLinux)
{
    if (!std::getenv("CVD_LINE_PEER"))
        GTEST_SKIP() << "no far ends of the lines: scripts/test-windows starts them";
    const struct {
        const char* device;
        std::function<void(RealLink&)> exchange;
        const char* says;
        std::chrono::milliseconds atLeast, below;
    } rows[] = {
        {"COM7", [](RealLink& link) { link.liaison.CVDStatut(); }, "(COM7): the device stopped answering", 0ms, 1000ms},
        {"COM6",
         [](RealLink& link) {
             link.control.setSettings(Protocol::LineSettings);
             link.control.setPortOpen(true);
             link.control.output(std::string(1 << 20, Protocol::Status));
         },
         "(COM6): the line takes no data", 1000ms, 3000ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        RealLink link(row.device);
        link.control.setCommPort(1);
        const auto start = Steady::now();
        try {
            row.exchange(link);
            ADD_FAILURE() << "the exchange went through";
        } catch (const SerialError& error) {
            EXPECT_NE(std::string(error.what()).find(row.says), std::string::npos) << error.what();
        }
        const auto took = Steady::now() - start;
        EXPECT_GE(took, row.atLeast);
        EXPECT_LT(took, row.below);
    }
}
