// cvd-sim: a simulated card dispenser on a pseudo-terminal.

#include "tools/sim/Dispenser.h"
#include "tools/sim/Options.h"
#include "tools/wire/WireTrace.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A reply chunk waiting to go out at an absolute time. Chunks are sent strictly in queue order.
struct Outgoing {
    Clock::time_point due;
    std::string bytes;
    std::string meaning;
};

// Runs a single poll loop over the pseudo-terminal's master, an inotify watch on the slave's path,
// and a signalfd for SIGINT and SIGTERM. Requests are answered through the queue of outgoing
// chunks.
class Simulator {
public:
    Simulator(const Options& options, std::FILE* trace)
        : options(options),
          dispenser(options.dispenser),
          trace(trace),
          start(Clock::now())
    {}

    int run();

private:
    bool openTerminal();
    void resetTerminal();
    void received(const std::string& bytes);
    void sendDue();
    int pollTimeout() const;
    void line(wire::Direction direction, const std::string& bytes, const std::string& meaning);
    void note(const std::string& what) { line(wire::Direction::Event, "", what); }

    const Options& options;
    Dispenser dispenser;
    std::FILE* trace;
    Clock::time_point start;
    // The simulator reads and writes the master. The slave stays open for the simulator's whole
    // life, and slavePath is the name that clients open through the link.
    int master = -1;
    int slave = -1;
    std::string slavePath;
    // This holds the raw form of the slave's first settings, which is written back each time a
    // client closes.
    termios pristine{};
    // Bytes received that do not yet make a whole two-byte request.
    std::string pending;
    std::deque<Outgoing> outgoing;
};

void Simulator::line(wire::Direction direction, const std::string& bytes, const std::string& meaning)
{
    // The trace is flushed after each line, so a reader following the file sees each frame as it
    // happens.
    std::fputs(wire::line({Clock::now() - start, direction, bytes, meaning}).c_str(), trace);
    std::fflush(trace);
}

// A client that was killed leaves the terminal in its own settings, and the
// next client's open fails when it finds nothing left to change: put back the
// settings the terminal had before its first client.
void Simulator::resetTerminal()
{
    tcsetattr(slave, TCSANOW, &pristine);
}

bool Simulator::openTerminal()
{
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "cvd-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    slavePath = name;
    // The settings are made raw and applied at once, so the first client also finds raw settings.
    tcgetattr(slave, &pristine);
    cfmakeraw(&pristine);
    resetTerminal();
    // Our own slave descriptor stays open, so the master never sees a hang-up
    // between the client's openings.
    struct stat existing {};
    // lstat() reports the link itself, so an old link is recognised even when its target is gone;
    // anything that is not a link is left alone.
    if (lstat(options.link.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            std::fprintf(stderr, "cvd-sim: %s exists and is not a link; not replacing it\n", options.link.c_str());
            return false;
        }
        // An existing link is replaced so that it points to this run's slave.
        unlink(options.link.c_str());
    }
    if (symlink(slavePath.c_str(), options.link.c_str()) != 0) {
        std::fprintf(stderr, "cvd-sim: cannot make the link %s: %s\n", options.link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void Simulator::received(const std::string& bytes)
{
    pending += bytes;
    while (!pending.empty()) {
        // Stray bytes are dropped one at a time until a start byte comes, which resynchronises on
        // the next request.
        if (pending[0] != 0x01) {
            line(wire::Direction::ToDispenser, pending.substr(0, 1), "stray byte, ignored");
            pending.erase(0, 1);
            continue;
        }
        // Half a request waits for the next read.
        if (pending.size() < 2)
            return;
        const std::string request = pending.substr(0, 2);
        pending.erase(0, 2);
        const auto now = Clock::now();
        // The dispenser is given whole milliseconds since start, rounded down.
        const Dispenser::Answer answer = dispenser.answer(request, std::chrono::duration_cast<Ms>(now - start));
        // The request line keeps the meaning up to " ->", so "status -> Ready" is traced as
        // "status".
        line(wire::Direction::ToDispenser, request, answer.meaning.substr(0, answer.meaning.find(" ->")));
        bool first = true;
        // Chunk times are counted from the moment the request was decoded; only the first chunk
        // carries the answer's meaning.
        for (const auto& chunk : options.fault.shape(answer.reply, options.replyDelay)) {
            outgoing.push_back({now + chunk.after, chunk.bytes, first ? answer.meaning : "(rest of the reply)"});
            first = false;
        }
        // If `first` is still true, the fault gave no chunks (silent), and the trace records the
        // answer that was held back.
        if (first)
            note("(no reply: " + answer.meaning + ")");
    }
}

void Simulator::sendDue()
{
    // Only the front is looked at, and every chunk whose time has come is sent in one pass.
    while (!outgoing.empty() && outgoing.front().due <= Clock::now()) {
        const Outgoing out = outgoing.front();
        outgoing.pop_front();
        // A failed write is reported, but the frame is still traced.
        if (write(master, out.bytes.data(), out.bytes.size()) < 0)
            std::fprintf(stderr, "cvd-sim: write failed: %s\n", std::strerror(errno));
        line(wire::Direction::FromDispenser, out.bytes, out.meaning);
    }
}

int Simulator::pollTimeout() const
{
    // Nothing is waiting, so poll() waits with no timeout.
    if (outgoing.empty())
        return -1;
    // Rounding up stops poll() from waking a moment early and spinning: 2.3 ms left gives 3. An
    // overdue chunk gives 0.
    const auto left = std::chrono::ceil<Ms>(outgoing.front().due - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

int Simulator::run()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocking the signals before signalfd() queues them on the descriptor instead of killing the
    // process, so the loop can end and remove the link.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    if (signals < 0) {
        // Without it SIGTERM would stay blocked and never end the simulator.
        std::fprintf(stderr, "cvd-sim: cannot watch for SIGINT and SIGTERM: %s\n", std::strerror(errno));
        sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        return 1;
    }

    if (!openTerminal())
        return 1;
    // Opens and closes of the slave's path by clients are reported here; the simulator's own slave
    // descriptor was opened before the watch existed.
    const int clients = inotify_init1(IN_CLOEXEC);
    if (clients < 0 || inotify_add_watch(clients, slavePath.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        std::fprintf(stderr, "cvd-sim: cannot watch %s for clients: %s\n", slavePath.c_str(), std::strerror(errno));
        return 1;
    }

    std::fprintf(stderr, "cvd-sim: dispenser on %s, linked at %s, %d cards, %s\n", slavePath.c_str(),
                 options.link.c_str(), dispenser.cards(), Dispenser::nameOf(dispenser.state(Ms(0))).c_str());
    note("started");

    for (;;) {
        // The signal descriptor is checked first, so a stop ends the loop without handling
        // anything else from the same wake.
        pollfd fds[3] = {{master, POLLIN, 0}, {clients, POLLIN, 0}, {signals, POLLIN, 0}};
        // EINTR only repeats the loop; any other poll() error ends it with status 0 and still
        // removes the link.
        if (poll(fds, 3, pollTimeout()) < 0 && errno != EINTR)
            break;
        if (fds[2].revents & POLLIN)
            break;
        if (fds[1].revents & POLLIN) {
            // Aligned so the cast below is valid. One read returns whole events, each a header
            // followed by `len` bytes of name.
            alignas(inotify_event) char events[4096];
            const ssize_t n = read(clients, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN) {
                    note("client opened the port");
                } else if (event->mask & IN_CLOSE) {
                    // Putting the raw settings back here lets the next client's open succeed, as
                    // explained above.
                    resetTerminal();
                    note("client closed the port");
                }
                // The read moves to the next event past this one's name bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (fds[0].revents & POLLIN) {
            char buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                received(std::string(buffer, static_cast<std::size_t>(n)));
        }
        // This runs on every wake, including a timeout with nothing read, which is how delayed
        // chunks go out.
        sendDue();
    }

    note("stopped");
    // The link is removed on every way out of the loop.
    unlink(options.link.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    bool help = false;
    if (!parseOptions(argc, argv, options, error, help)) {
        std::fprintf(stderr, "cvd-sim: %s\n\n%s", error.c_str(), Usage);
        return 2;
    }
    if (help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    std::FILE* trace = stdout;
    // fopen with "w" empties an existing trace file.
    if (!options.traceFile.empty() && !(trace = std::fopen(options.traceFile.c_str(), "w"))) {
        std::fprintf(stderr, "cvd-sim: cannot write the trace to %s: %s\n", options.traceFile.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Status is 0 after a signal, 1 when setup fails, and 2 (above) for a usage error.
    return Simulator(options, trace).run();
}
