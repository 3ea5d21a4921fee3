/*
 * Simulates a serial port on the virtual clock. A write asks the responder for a reply and
 * schedules its chunks by arrival time, while reads and waits move the clock and pour due chunks
 * into the buffer. Every opening, closing, write and read is appended to the wire record with the
 * clock's time, and ops, opNames and wireTrace are views of that record. Once a hang-up chunk is
 * delivered, buffer queries, reads, waits, writes and openings throw SerialError.
 */
#include "tests/harness/FakeMSComm.h"

#include "link/Protocol.h"
#include "link/SerialError.h"

FakeMSComm::FakeMSComm(VirtualClock& clock, Responder responder)
    : clock(clock),
      responder(std::move(responder))
{}

void FakeMSComm::setPortOpen(bool wantOpen)
{
    // Repeated openings or closings change nothing and record nothing.
    if (wantOpen == open)
        return;
    if (wantOpen)
        failIfHungUp();
    open = wantOpen;
    if (open) {
        setup.emplace_back("open");
        record(wire::Direction::Event, "", "port " + std::to_string(commPort) + " opened", commPort);
    } else {
        record(wire::Direction::Event, "", "port closed");
        // Closing drops the awaited reply, the buffer and every scheduled arrival, so nothing from
        // before reaches a later opening.
        awaitingReply = false;
        buffer.clear();
        arrivals.clear();
    }
}

void FakeMSComm::output(const std::string& bytes)
{
    // The write still goes ahead after the violation is noted.
    if (!open)
        violations.push_back("write on a closed port");
    failIfHungUp();
    if (onWrite)
        onWrite(bytes);
    // Only a two-byte request is named by its second byte; any other length is named as request
    // '\0'.
    record(wire::Direction::ToDispenser, bytes, Protocol::requestName(bytes.size() == 2 ? bytes[1] : '\0'));
    awaitingReply = true;
    // A chunk's after counts from the write: 20 ms after a write at 1 s lands at 1.02 s.
    for (const Chunk& chunk : responder(bytes))
        arrivals.emplace(clock.now() + chunk.after, chunk);
}

std::int16_t FakeMSComm::inBufferCount()
{
    deliverDue();
    failIfHungUp();
    return static_cast<std::int16_t>(buffer.size());
}

std::string FakeMSComm::input()
{
    deliverDue();
    failIfHungUp();
    std::string taken;
    taken.swap(buffer);
    std::string meaning;
    // A read with no reply awaited is decoded as nothing; leftover bytes are marked stale.
    if (awaitingReply) {
        const char* name = Protocol::replyName(Protocol::decodeReply(taken));
        meaning = name ? name : taken.empty() ? "no reply" : "no reply code";
    } else if (!taken.empty()) {
        meaning = "stale, flushed at the opening";
    }
    awaitingReply = false;
    record(wire::Direction::FromDispenser, taken, meaning);
    return taken;
}

void FakeMSComm::waitForInput(Duration limit)
{
    if (limit <= Duration{0})
        violations.push_back("wait of no time");
    const Duration until = clock.now() + limit;
    // The clock stops at the first arrival within the limit: a 1 s wait with a chunk due in 20 ms
    // returns after 20 ms.
    if (!arrivals.empty() && arrivals.begin()->first <= until)
        clock.advanceTo(arrivals.begin()->first);
    else
        clock.advanceTo(until);
    deliverDue();
    failIfHungUp();
}

void FakeMSComm::arriveAt(Duration at, const std::string& bytes)
{
    arrivals.emplace(at, Chunk{at, bytes});
}

void FakeMSComm::deliverDue()
{
    while (!arrivals.empty() && arrivals.begin()->first <= clock.now()) {
        const Chunk& chunk = arrivals.begin()->second;
        // A chunk due while closed is consumed unbuffered, yet its hang-up still counts.
        if (open)
            buffer += chunk.bytes;
        hungUp = hungUp || chunk.hangUp;
        arrivals.erase(arrivals.begin());
    }
}

void FakeMSComm::failIfHungUp() const
{
    if (hungUp)
        throw SerialError("Serial port " + std::to_string(commPort) + ": hang-up");
}

void FakeMSComm::record(wire::Direction direction, const std::string& bytes, const std::string& meaning,
                        std::int16_t port)
{
    wire.push_back({clock.now(), direction, bytes, meaning, port});
}

namespace {

std::string nameOf(const wire::Record& r)
{
    switch (r.direction) {
    case wire::Direction::ToDispenser: return "write " + wire::hex(r.bytes);
    case wire::Direction::FromDispenser: return r.bytes.empty() ? "read" : "read " + wire::hex(r.bytes);
    case wire::Direction::Event: break;
    }
    // Openings carry their port and closings port 0, which tells the two events apart.
    return r.port != 0 ? "open " + std::to_string(r.port) : "close";
}

} // namespace

std::vector<FakeMSComm::Op> FakeMSComm::ops(const std::string& prefix) const
{
    std::vector<Op> found;
    for (const wire::Record& r : wire)
        if (nameOf(r).compare(0, prefix.size(), prefix) == 0)
            found.push_back({r.at, nameOf(r)});
    return found;
}

std::vector<std::string> FakeMSComm::opNames() const
{
    std::vector<std::string> names;
    for (const wire::Record& r : wire)
        names.push_back(nameOf(r));
    return names;
}

std::string FakeMSComm::wireTrace() const
{
    std::string out;
    for (const wire::Record& r : wire)
        if (!(r.direction == wire::Direction::FromDispenser && r.meaning.empty()))
            out += wire::line(r);
    return out;
}
