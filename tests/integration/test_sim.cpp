/*
 * Integration tests for the dispenser simulator as a separate process, reached through its link
 * with SerialPortControl just as the program reaches it. The SimProcess fixture starts the
 * simulator with SimRig; the tests then open the link and exchange frames. They check that the
 * simulator keeps answering after repeated openings and closings and after a client is killed
 * mid-dispense, that SIGTERM ends it with status 0 and removes the link, and that its trace
 * records each frame with its meaning. reply builds the two-byte frame, with a leading 0x01, that
 * is expected back from the dispenser.
 */
#include "link/Protocol.h"
#include "link/SerialError.h"
#include "platform/SerialPortControl.h"
#include "tests/harness/SimRig.h"
#include "tests/harness/Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// These are the bytes of the status request as the simulator's records hold them.
const std::string Status{"\x01\x37"};

std::string reply(char code)
{
    return std::string{'\x01', code};
}

} // namespace

// The simulator as a process, reached through its link as the program reaches it.
class SimProcess : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& options = {})
    {
        sim = std::make_unique<SimRig>(SIM_PROGRAM, options);
        // A failed assertion returns only from start, and the test then continues with no link.
        ASSERT_TRUE(sim->linked()) << "no link";
        link = sim->link();
    }
    CodeReponse statusThroughTheLink(SerialPortControl& control)
    {
        control.output(Protocol::request(Protocol::Status));
        // This waits up to ten times one second, stopping as soon as two bytes are buffered.
        // Whatever arrived is then decoded.
        for (int i = 0; i < 10 && control.inBufferCount() < 2; ++i)
            control.waitForInput(1s);
        return Protocol::decodeReply(control.input());
    }

    std::unique_ptr<SimRig> sim;
    std::string link;
};

TEST_F(SimProcess, SurvivesCloseAndReopenAndAKilledClient)
{
    start({"--state", "busy", "--reset-busy", "0"});
    SerialPortControl control({QString::fromStdString(link)});
    control.setCommPort(1);
    control.setSettings(Protocol::LineSettings);
    for (int round = 0; round < 3; ++round) {
        control.setPortOpen(true);
        // Each round opens the port, reads Ready, and closes it again.
        EXPECT_EQ(statusThroughTheLink(control), Protocol::Ready) << round;
        control.setPortOpen(false);
    }

    // A client killed while open never restores the line settings it set.
    const pid_t client = spawn({PROBE_PROGRAM, "--device", link, "dispense"});
    auto opened = [this] {
        int count = 0;
        for (const wire::Record& r : sim->records())
            count += r.meaning == "client opened the port";
        return count;
    };
    // The three rounds above account for three openings. Polling every 10 ms for up to 3 s, the
    // loop ends once the probe's own opening makes four.
    for (int i = 0; i < 300 && opened() < 4; ++i)
        std::this_thread::sleep_for(10ms);
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    // The pause gives the simulator time to handle the dead client before the port is reopened.
    std::this_thread::sleep_for(100ms);
    control.setPortOpen(true);
    EXPECT_EQ(statusThroughTheLink(control), Protocol::Ready);
    control.setPortOpen(false);
    EXPECT_NE(sim->traceText().find("client closed the port"), std::string::npos);
}

TEST_F(SimProcess, EndsCleanlyOnSigtermAndRemovesItsLink)
{
    start();
    // stop sends SIGTERM and returns the wait status, which must show a normal exit with code 0.
    const int status = sim->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // access fails once the simulator has removed its link.
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the link is gone";
    EXPECT_NE(sim->traceText().find("stopped"), std::string::npos);
}

TEST_F(SimProcess, TracesEveryFrameWithItsMeaning)
{
    start({"--cards", "1"});
    SerialPortControl control({QString::fromStdString(link)});
    control.setCommPort(1);
    control.setSettings(Protocol::LineSettings);
    control.setPortOpen(true);
    EXPECT_EQ(statusThroughTheLink(control), Protocol::Ready);
    control.setPortOpen(false);
    // The pause lets the simulator record the exchange before the records are read.
    std::this_thread::sleep_for(50ms);
    using wire::Direction;
    std::vector<std::tuple<Direction, std::string, std::string>> frames;
    for (const wire::Record& r : sim->records())
        if (r.direction != Direction::Event)
            frames.emplace_back(r.direction, r.bytes, r.meaning);
    EXPECT_EQ(frames, (decltype(frames){{Direction::ToDispenser, Status, "status"},
                                        {Direction::FromDispenser, reply(0x23), "status -> Ready"}}))
        << sim->traceText();
}
