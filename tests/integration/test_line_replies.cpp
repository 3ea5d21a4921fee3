// The reply shapes over a real serial line: on Linux a pseudo-terminal, on
// Windows (under Wine) a COM port that leads to one.
#include "tests/harness/RealPlatform.h"
#include "tests/harness/ReplyShapes.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <cstdlib>
#include <fstream>
#else
#include "tests/harness/PtyPeer.h"
#endif

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

namespace {

#ifdef _WIN32
// COM5 leads to a pseudo-terminal whose far end, tests/windows/line_peer (run
// by scripts/test-windows, its folder in CVD_LINE_PEER), answers with the
// shape named in the folder's file "shape", once it has said in "ready" that
// the line is back in its first settings (a client leaves its own, and Wine's
// next opening fails when it finds nothing to change). That end is one for
// all rows, so a row waits until its reply's last byte went, lest it fall
// into the next.
class ShapePeer {
public:
    explicit ShapePeer(const ReplyShape& shape)
    {
        const char* folder = std::getenv("CVD_LINE_PEER");
        if (!folder)
            return;
        const std::string farEnd = std::string("Z:") + folder;
        std::ofstream(farEnd + "/shape", std::ios::binary) << shape.name;
        // Until the far end has put the line back in its first settings.
        std::string ready;
        for (int i = 0; i < 500 && ready != shape.name; ++i) {
            std::this_thread::sleep_for(10ms);
            std::getline(std::ifstream(farEnd + "/ready"), ready);
        }
        for (const Chunk& chunk : shape.reply)
            lastByte = std::max(lastByte, SteadyTime::now() + chunk.after);
        line = "COM5";
    }
    ~ShapePeer() { std::this_thread::sleep_until(lastByte + 100ms); }
    const std::string& device() const { return line; }

private:
    std::string line;
    SteadyTime::time_point lastByte = SteadyTime::now();
};
#else
class ShapePeer {
public:
    explicit ShapePeer(const ReplyShape& shape)
        : pty([reply = shape.reply](const std::string&) { return reply; })
    {}
    const std::string& device() const { return pty.path(); }

private:
    PtyPeer pty;
};
#endif

std::string shapeName(const ::testing::TestParamInfo<ReplyShape>& info)
{
    return info.param.name;
}

} // namespace

class LineReplies : public ::testing::TestWithParam<ReplyShape> {};

// Whatever comes down the line, the exchange decodes the second byte of what
// was waiting when two bytes had come, or after more than a second. Lower
// bounds are strict; upper ones leave room for a loaded machine, yet end
// well before a second where the wait must end before its bound.
TEST_P(LineReplies, DecodeTheSecondByteOfWhatWasWaiting)
{
    ShapePeer peer(GetParam());
    if (peer.device().empty())
        GTEST_SKIP() << "no far end of the line: scripts/test-windows starts one";
    RealLink link(peer.device());
    const auto start = SteadyTime::now();
    EXPECT_EQ(link.liaison.CVDStatut(), GetParam().code);
    const auto took = SteadyTime::now() - start;
    const Duration readAt = GetParam().readAt;
    EXPECT_GE(took, std::chrono::floor<std::chrono::milliseconds>(readAt));
    EXPECT_LT(took, readAt < 1s ? readAt + 700ms : 2000ms);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(OverACom, LineReplies, ::testing::ValuesIn(replyShapes(true)), shapeName);
#else
INSTANTIATE_TEST_SUITE_P(OverAPty, LineReplies, ::testing::ValuesIn(replyShapes(true)), shapeName);
#endif
