/*
 * Opens a pseudo-terminal in raw mode and serves its master side from a thread that blocks in poll
 * on the master and on a stop pipe. Each read is logged under the mutex, split into two-byte
 * requests, and answered by playing the responder's chunks with sleeps timed from the request.
 * hangUp closes the pipe's write end to wake the thread, joins it and closes the master; the
 * destructor does this before closing the slave and the pipe's read end.
 */
#include "tests/harness/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

PtyPeer::PtyPeer(Responder answer, const std::function<void()>& inThread)
    : answer(std::move(answer))
{
    char name[128];
    int masterSide = -1;
    if (openpty(&masterSide, &slave, name, nullptr, nullptr) != 0 || pipe(stopPipe) != 0)
        throw std::runtime_error("openpty or pipe failed");
    master = masterSide;
    slavePath = name;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The slave stays open here so that the master sees no hang-up between
    // the program's openings; the peer never reads from it.
    thread = std::thread([this, inThread] {
        if (inThread)
            inThread();
        serve();
    });
}

PtyPeer::~PtyPeer()
{
    hangUp();
    close(slave);
    close(stopPipe[0]);
}

void PtyPeer::hangUp()
{
    if (!thread.joinable())
        return;
    close(stopPipe[1]);
    thread.join();
    closeMaster();
}

void PtyPeer::closeMaster()
{
    // The exchange closes the master once, whether the hang-up chunk or hangUp comes first, and
    // leaves the -1 that hungUp reports.
    const int fd = master.exchange(-1);
    if (fd >= 0)
        close(fd);
}

std::vector<PtyPeer::Received> PtyPeer::received()
{
    std::lock_guard<std::mutex> guard(lock);
    return log;
}

void PtyPeer::serve()
{
    std::string pending;
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) <= 0)
            continue;
        // Closing the pipe's write end wakes this poll, which ends the thread.
        if (p[1].revents != 0)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const std::string bytes(buffer, static_cast<std::size_t>(n));
        {
            std::lock_guard<std::mutex> guard(lock);
            log.push_back({std::chrono::steady_clock::now(), bytes});
        }
        pending += bytes;
        // Bytes go in pairs; an odd byte waits for the next read: three bytes make one request and
        // keep one.
        while (pending.size() >= 2) {
            const std::string request = pending.substr(0, 2);
            pending.erase(0, 2);
            const auto start = std::chrono::steady_clock::now();
            for (const Chunk& part : answer(request)) {
                // Times count from the request, so chunks at 10 ms and 300 ms go 290 ms apart; the
                // master is not read meanwhile.
                std::this_thread::sleep_until(start + part.after);
                if (part.hangUp)
                    return closeMaster();
                lastReply = std::chrono::steady_clock::now().time_since_epoch().count();
                if (write(master, part.bytes.data(), part.bytes.size()) < 0)
                    return;
            }
        }
    }
}
