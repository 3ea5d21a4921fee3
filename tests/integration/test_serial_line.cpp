/*
 * Integration tests that drive the real serial code against a pseudo-terminal peer that plays
 * scripted replies and records what it reads, with timestamps. Through RealWindow they click
 * buttons on the real window; through RealLink they call LiaisonCVD directly; some tests use
 * SerialPortControl alone. They check the bounds of reply waits and pauses, the CPU time those
 * waits cost, the exact bytes the peer receives, and the wording of errors for failed openings,
 * bad settings, hang-ups and full lines. They also check how stale, late or flooding bytes are
 * read, and that an error in a handler ends the program with status 1. allReceived joins every
 * chunk the peer read into one string.
 */
#include "app/Operator.h"
#include "app/OperatorReport.h"
#include "link/Protocol.h"
#include "link/SerialError.h"
#include "platform/QtWindowEvents.h"
#include "platform/SerialPortControl.h"
#include "tests/harness/FakeAutomate.h"
#include "tests/harness/FakeMainWindow.h"
#include "tests/harness/ProcessStats.h"
#include "tests/harness/PtyPeer.h"
#include "tests/harness/RealPlatform.h"
#include "tests/harness/WindowFixture.h"
#include "window/FrmPrincipal.h"

#include <QSerialPort>
#include <QTimer>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

namespace {

std::string allReceived(PtyPeer& peer)
{
    std::string bytes;
    for (const auto& r : peer.received())
        bytes += r.bytes;
    return bytes;
}

} // namespace

TEST(SerialPty, NoReplyShowsZeroAfterOneSecond)
{
    // The peer never answers. The click blocks until the handler returns, so the elapsed time
    // spans one whole reply wait.
    PtyPeer peer(always(noReply()));
    RealWindow real(peer.path());
    real.window->liaison().NumPort = 1;
    const double cpuBefore = cpuSeconds();
    const auto start = SteadyTime::now();
    QTest::mouseClick(real.window->Command2, Qt::LeftButton);
    const auto took = SteadyTime::now() - start;
    // A request that gets no reply shows 0.
    EXPECT_EQ(real.window->Text1->text(), "0");
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 2000ms);
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.25) << "the wait sleeps (a busy wait costs a whole second)";
}

TEST(SerialPty, OpeningFailuresNameTheDeviceAndTheCause)
{
    PtyPeer peer(always(noReply()));
    // The holder already has the pty open, so the second case's opening of the same device is
    // refused.
    QSerialPort holder(QString::fromStdString(peer.path()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));

    struct Case {
        QStringList devices;
        std::int16_t port;
        std::string says;
    };
    // Port numbers count from 1 over the list of devices. Port 0 does not exist, and port 3 with
    // two devices is out of range, so the message gives the range 1 to 2 with both paths.
    for (const Case& c : {Case{{"/dev/cvd-no-such-device"}, 1, "/dev/cvd-no-such-device): no such device"},
                          Case{{QString::fromStdString(peer.path())}, 1, "busy or no permission"},
                          Case{{"/dev/a", "/dev/b"}, 0, "Serial port 0 does not exist"},
                          Case{{"/dev/a", "/dev/b"}, 3, "ports 1 to 2 (/dev/a, /dev/b)"}}) {
        SerialPortControl control(c.devices);
        control.setCommPort(c.port);
        control.setSettings(Protocol::LineSettings);
        try {
            control.setPortOpen(true);
            ADD_FAILURE() << "opened " << c.devices.join(",").toStdString();
        } catch (const SerialError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        // Every failed opening leaves the control reporting a closed port.
        EXPECT_FALSE(control.portOpen());
    }
}

// What reaches the kernel is checked by the probe test's interposer.
TEST(SerialPty, MalformedLineSettingsAreRefused)
{
    SerialPortControl control({QStringLiteral("/nonexistent")});
    // Each string breaks one field: the parity letter, the speed, the data bits (9), a missing
    // stop-bits field, and the stop bits (3).
    for (const char* bad : {"9600,X,8,1", "fast,E,8,1", "9600,E,9,1", "9600,E,8", "9600,E,8,3"})
        EXPECT_THROW(control.setSettings(bad), SerialError) << bad;
}

// One whole dispense in real time against a dispenser that is Ready: status,
// then card-out 1.5 s later, then the port is closed.
TEST(SerialPty, DispenseInRealTime)
{
    PtyPeer peer(statuses({Protocol::Ready}));
    RealWindow real(peer.path());
    const double cpuBefore = cpuSeconds();
    const auto start = SteadyTime::now();
    QTest::mouseClick(real.window->Command4, Qt::LeftButton);
    const auto took = SteadyTime::now() - start;
    const double cpu = cpuSeconds() - cpuBefore;

    const auto received = peer.received();
    // The peer must receive exactly these four bytes, in two reads. The time between those reads
    // spans the dispense's pause.
    ASSERT_EQ(allReceived(peer), std::string("\x01\x37\x01\x42"));
    ASSERT_EQ(received.size(), 2u);
    const auto gap = received[1].at - received[0].at;
    EXPECT_GE(gap, 1500ms);
    EXPECT_LT(gap, 2500ms);
    // The dispense closes the port when it ends.
    EXPECT_FALSE(real.control.portOpen());
    EXPECT_EQ(real.window->Text1->text(), "-2");
    EXPECT_LT(cpu, 0.4) << "the pauses sleep (spinning through them costs 1.5 s)";
    std::printf("dispense took %.1f ms, %.1f ms of CPU\n", std::chrono::duration<double, std::milli>(took).count(),
                cpu * 1000);
}

TEST(LineFaults, LateBytesAreReadFirstByTheNextExchange)
{
    // The first reply comes 1100 ms after the request, past the one-second wait, so the first call
    // returns 0.
    PtyPeer peer(inTurn({{{1100ms, "\x01\x24"}}, {{50ms, "\x01\x23"}}}));
    RealLink link(peer.path());
    EXPECT_EQ(link.liaison.CVDStatut(), 0);
    std::this_thread::sleep_for(300ms);
    // The 300 ms sleep lets the late reply arrive. The next exchange reads it first and returns
    // Busy rather than its own reply.
    EXPECT_EQ(link.liaison.CVDStatut(), Protocol::Busy);
}

TEST(LineFaults, AFloodIsReadInBoundedPieces)
{
    // A valid two-byte reply is followed by 200000 more bytes.
    const std::string flood = "\x01\x24" + std::string(200000, '\x55');
    PtyPeer peer(always({{0ms, flood}}));
    RealLink link(peer.path());
    EXPECT_EQ(link.liaison.CVDStatut(), Protocol::Busy);
    std::size_t largest = 0;
    // Across 100 waits of 20 ms each, the control's input buffer never holds more than 4096 bytes.
    for (int i = 0; i < 100; ++i) {
        link.control.waitForInput(20ms);
        largest = std::max(largest, link.control.input().size());
    }
    EXPECT_LE(largest, 4096u) << "the control keeps at most 4 KiB of received bytes";
}

// The far end hangs up: in the reply wait (once the request is in, however
// slowly a loaded machine opens the port), in a dispense's pause after the
// status reply, or before the opening. The command ends with the device
// named, at once or (in the pause) at the card-out, which is never written.
TEST(LineFaults, AHangUpEndsTheCommandAtOnce)
{
    const struct {
        const char* when;
        Reply reply;
        bool hungUpFirst;
        const char* button;
        const char* received;
        Duration within; // unnoticed, the reply wait lasts its second
        double cpu;      // a busy wait costs 0.7 s after a hang-up, a spinning pause 0.8 s
    } rows[] = {
        {"in the reply wait", hangUpAfter(0ms), false, "Command1", "\x01\x37", 1000ms, 0.25},
        {"in a dispense's pause", {{0ms, "\x01\x23"}, {700ms, {}, true}}, false, "Command4", "\x01\x37", 2500ms, 0.1},
        {"before the opening", {}, true, "Command1", "", 1000ms, 0.25},
    };
    for (const auto& row : rows) {
        PtyPeer peer(always(row.reply));
        // Hanging up before the window opens the port exercises the failure at the opening.
        if (row.hungUpFirst)
            peer.hangUp();
        RealWindow real(peer.path());
        real.window->liaison().NumPort = 1;
        const double cpuBefore = cpuSeconds();
        const auto start = SteadyTime::now();
        // Each row names its button, so the same loop covers a status request and a dispense.
        QTest::mouseClick(real.window->findChild<QPushButton*>(row.button), Qt::LeftButton);
        EXPECT_LT(SteadyTime::now() - start, row.within) << row.when;
        EXPECT_LT(cpuSeconds() - cpuBefore, row.cpu) << row.when;
        // Every case ends with exactly one fatal message, which names the device and says it
        // stopped answering. Text1 stays empty.
        ASSERT_EQ(real.messages.fatals.size(), 1u) << row.when;
        const std::string text = real.messages.fatals[0].toStdString();
        EXPECT_NE(text.find(peer.path()), std::string::npos) << text;
        EXPECT_NE(text.find("stopped answering"), std::string::npos) << text;
        EXPECT_EQ(real.window->Text1->text(), "") << row.when;
        // The dispense row's card-out request is never written; the peer read only the status
        // request.
        EXPECT_EQ(allReceived(peer), row.received) << row.when << ": nothing after the hang-up";
        EXPECT_TRUE(real.automate.arguments.empty()) << row.when << ": the handler ended at the error";
    }
}

// A far end that wrote a reply before the opening, and then never reads:
// the stale reply is discarded at the opening, and the line is there but
// takes no more data.
TEST(LineFaults, StaleBytesAreDiscardedAndAFullOutputBufferIsNotAHangUp)
{
    int master = -1, slave = -1;
    char path[128];
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    // A reply is written into the master before the port is opened, so it waits in the slave's
    // input.
    ASSERT_EQ(write(master, "\x01\x23", 2), 2);
    SerialPortControl control({QString::fromLatin1(path)});
    control.setCommPort(1);
    control.setSettings(Protocol::LineSettings);
    control.setPortOpen(true);
    control.waitForInput(50ms);
    // Opening the port discarded that reply, and 50 ms of waiting brought nothing new.
    EXPECT_EQ(control.inBufferCount(), 0) << "a reply from before the opening was kept";
    const auto start = SteadyTime::now();
    try {
        // Nobody reads the master, so the line fills. After at least a second of no progress, the
        // control throws an error that names the device.
        control.output(std::string(1 << 20, '\x37'));
        ADD_FAILURE() << "a megabyte went into a line that nobody reads";
    } catch (const SerialError& error) {
        EXPECT_NE(std::string(error.what()).find(std::string(path) + "): the line takes no data"), std::string::npos)
            << error.what();
    }
    EXPECT_GE(SteadyTime::now() - start, 1000ms);
    control.setPortOpen(false);
    close(slave);
    close(master);
}

// The error leaves the window's event loop with exit status 1.
TEST(LineFaults, AnErrorInAHandlerEndsTheProgramWithStatusOne)
{
    PtyPeer peer(always(noReply()));
    peer.hangUp();
    SerialPortControl control({QString::fromStdString(peer.path())});
    SteadyClock clock;
    QtWindowEvents events;
    OperatorReport report(false);
    FakeAutomate automate;
    Platform platform{control, clock, events, report};
    // The zero-delay timer runs only once runWindow's event loop is running. It clicks Command4 on
    // whichever top-level widget has that button.
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* button = top->findChild<QPushButton*>("Command4"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    // The peer has already hung up, so the click raises an error inside the handler, and runWindow
    // returns 1.
    EXPECT_EQ(runWindow(automate, platform), 1);
}
