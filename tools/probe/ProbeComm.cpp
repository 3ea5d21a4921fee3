/*
 * Wraps the serial control so each request, reply, stale read, pause and closing reaches the
 * report as it happens. output records which command awaits a reply, input records the exchange
 * and stamps its time, and the next output or a closing turns that stamp into a reported pause.
 */
#include "tools/probe/ProbeComm.h"

#include "link/Protocol.h"
#include "tools/probe/StopSignals.h"

namespace {

// Shorter gaps between a reply and the next step are the program's own work, not a pause.
constexpr auto ShortestPause = std::chrono::milliseconds(20);

} // namespace

ProbeComm::ProbeComm(MSComm& control, Report& report)
    : ForwardingComm(control),
      report(report)
{}

void ProbeComm::tellPause()
{
    // A zero stamp means no reply came since the last pause was told.
    if (lastReplyAt == std::chrono::steady_clock::time_point{})
        return;
    const auto gap = std::chrono::steady_clock::now() - lastReplyAt;
    // Cleared so one gap is told once only.
    lastReplyAt = {};
    // Gaps under 20 ms are left out.
    if (gap >= ShortestPause)
        report.paused(std::chrono::duration<double>(gap).count());
}

void ProbeComm::setPortOpen(bool open)
{
    // Told before closing, so the pause is reported before "port closed".
    if (!open)
        tellPause();
    inner.setPortOpen(open);
    if (!open)
        report.closed();
}

void ProbeComm::output(const std::string& bytes)
{
    StopSignals::throwIfStopped();
    tellPause();
    // Only a two-byte request awaits a reply, and its second byte is the command given to the
    // report.
    awaiting = bytes.size() == 2 ? bytes[1] : '\0';
    inner.output(bytes);
    report.sent(awaiting, bytes);
    if (awaiting == Protocol::CardOut)
        cardOutSent = true;
}

std::string ProbeComm::input()
{
    std::string bytes = inner.input();
    // With nothing awaited, the bytes read are leftovers and are reported as flushed rather than
    // as a reply.
    if (awaiting == 0) {
        if (!bytes.empty())
            report.flushed(bytes);
        return bytes;
    }
    lastCommand = awaiting;
    lastReply = bytes;
    lastCode = Protocol::decodeReply(bytes);
    awaiting = 0;
    lastReplyAt = std::chrono::steady_clock::now();
    report.received(lastCommand, bytes, lastCode);
    return bytes;
}
