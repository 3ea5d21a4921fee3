/*
 * Rebuilds dispense attempts from the fake port's wire record and checks each one against the
 * expected sequence. It uses its own byte readings, not the program's protocol code. attemptsOf
 * splits the record into attempts of timed exchanges. checkAttempt then walks one attempt with
 * Walk, which checks each request's letter and the pause before it. Every rule broken is collected
 * as a message.
 */
#include "tests/harness/DispenseOracle.h"

#include "link/Protocol.h"

using namespace std::chrono_literals;

namespace {

// The oracle's own reading, apart from the program's encoder and decoder:
// the three requests and the six reply codes, by value.
char letterOf(const std::string& written)
{
    if (written == "\x01\x37")
        return 'S';
    if (written == "\x01\x40")
        return 'R';
    if (written == "\x01\x42")
        return 'C';
    return '?';
}

// The code is the reply's second byte. A reply shorter than two bytes, or a code outside the six
// listed, gives 0.
CodeReponse codeOf(const std::string& read)
{
    if (read.size() < 2)
        return 0;
    const int code = static_cast<unsigned char>(read[1]);
    for (int known : {0x22, 0x23, 0x24, 0x25, 0x4B, 0x50})
        if (code == known)
            return static_cast<CodeReponse>(code);
    return 0;
}

// Walks the exchanges of one attempt, expecting each request and the pause before it.
class Walk {
public:
    Walk(const Attempt& a, std::vector<std::string>& broken)
        : a(a),
          broken(broken),
          last(a.opened)
    {}

    // The pause is measured from the previous reply's read, or from the opening for the first
    // request, and must match exactly. A wrong pause is recorded and the walk goes on. A wrong
    // letter, or no request left, returns false so that the caller stops.
    bool expect(char request, Duration pause)
    {
        if (i >= a.exchanges.size()) {
            broken.push_back(std::string("expected a request ") + request + " after " + lettersOf(a));
            return false;
        }
        const Exchange& e = a.exchanges[i];
        if (e.request != request)
            broken.push_back(std::string("request ") + std::to_string(i) + " is " + e.request + ", expected " +
                             request + " in " + lettersOf(a));
        if (e.sent - last != pause)
            broken.push_back("pause before request " + std::to_string(i) + " is " +
                             std::to_string((e.sent - last).count()) + " ns, expected " +
                             std::to_string(pause.count()));
        // A request with no reply has read equal to sent, so the next pause counts from the send.
        last = e.read;
        code = e.code;
        ++i;
        return e.request == request;
    }

    void expectClosed(Duration pause)
    {
        if (i != a.exchanges.size())
            broken.push_back("requests after the end of the sequence: " + lettersOf(a));
        if (!a.closed)
            broken.push_back("the port was not closed");
        else if (a.closedAt - last != pause)
            broken.push_back("closed " + std::to_string((a.closedAt - last).count()) + " ns after the last read");
    }

    Duration lastRead() const { return last; }
    CodeReponse code = 0;

private:
    const Attempt& a;
    std::vector<std::string>& broken;
    std::size_t i = 0;
    Duration last;
};

} // namespace

std::vector<Attempt> attemptsOf(const FakeMSComm& comm)
{
    using wire::Direction;
    std::vector<Attempt> attempts;
    const auto& wire = comm.wire;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const wire::Record& r = wire[i];
        // An event on a nonzero port opens an attempt. Any other event closes the current one.
        // Writes before the first opening are dropped.
        if (r.direction == Direction::Event && r.port != 0) {
            attempts.emplace_back();
            attempts.back().opened = r.at;
        } else if (r.direction == Direction::ToDispenser && !attempts.empty()) {
            // Only a reply right after a write belongs to it.
            const bool hasRead = i + 1 < wire.size() && wire[i + 1].direction == Direction::FromDispenser;
            attempts.back().exchanges.push_back({letterOf(r.bytes), r.at, hasRead ? wire[i + 1].at : r.at,
                                                 hasRead ? codeOf(wire[i + 1].bytes) : CodeReponse{0}});
        } else if (r.direction == Direction::Event && !attempts.empty()) {
            attempts.back().closed = true;
            attempts.back().closedAt = r.at;
        }
    }
    return attempts;
}

std::string lettersOf(const Attempt& attempt)
{
    std::string letters;
    for (const Exchange& e : attempt.exchanges)
        letters += e.request;
    return letters;
}

std::vector<std::string> checkAttempt(const Attempt& attempt)
{
    std::vector<std::string> broken;
    Walk walk(attempt, broken);

    // Up to three status requests, the first at once and the others 500 ms apart. A Ready reply
    // ends the loop early.
    for (int n = 0; n < 3; ++n) {
        if (!walk.expect('S', n == 0 ? 0s : 500ms))
            return broken;
        if (walk.code == Protocol::Ready)
            break;
    }
    if (walk.code == Protocol::Ready) {
        walk.expect('C', 1500ms);
        walk.expectClosed(0s);
        return broken;
    }

    // With no Ready, a reset comes 1500 ms after the last status.
    if (!walk.expect('R', 1500ms))
        return broken;
    // Reset read at 2 s gives a deadline of 14.3 s. Polling every 100 ms then stops after the
    // first read later than 14.2 s, or on Ready.
    const Duration deadline = walk.lastRead() + 300ms + 12s;
    Duration pause = 300ms;
    for (;;) {
        if (!walk.expect('S', pause))
            return broken;
        pause = 100ms;
        if (walk.lastRead() + 100ms > deadline || walk.code == Protocol::Ready)
            break;
    }
    // Even after a Ready in polling, this final round runs, and its first status comes 100 ms
    // later. Up to five statuses are sent, 200 ms apart after the first.
    for (int n = 0; n < 5; ++n) {
        if (!walk.expect('S', n == 0 ? 100ms : 200ms))
            return broken;
        if (walk.code == Protocol::Ready) {
            walk.expect('C', 200ms);
            walk.expectClosed(0s);
            return broken;
        }
    }
    // With no Ready in the final round, the port closes 200 ms after the last read.
    walk.expectClosed(200ms);
    return broken;
}
