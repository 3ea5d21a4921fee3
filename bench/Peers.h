#pragma once

#include "bench/Cores.h"
#include "tests/harness/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

// A dispenser on a pseudo-terminal that answers Ready at once (or, silent,
// never), from a thread on `core`; the time of its last reply is the
// peer's lastReplyAt().
inline std::unique_ptr<PtyPeer> readyPeer(bool silent, int core)
{
    return std::make_unique<PtyPeer>(always(silent ? noReply() : replyCode(0x23, Duration{0})), [core] {
        const cpu_set_t only = onlyCore(core);
        sched_setaffinity(0, sizeof only, &only);
    });
}

// The bare exchange: write, poll, read on a raw descriptor.
class BareTermios {
public:
    explicit BareTermios(const std::string& path)
    {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B9600);
        t.c_cflag |= PARENB;
        tcsetattr(fd, TCSANOW, &t);
    }
    ~BareTermios() { close(fd); }
    char status()
    {
        const char request[2] = {0x01, 0x37};
        if (write(fd, request, 2) != 2)
            return 0;
        char reply[2];
        std::size_t have = 0;
        while (have < 2) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                return 0;
            const ssize_t n = read(fd, reply + have, 2 - have);
            if (n > 0)
                have += static_cast<std::size_t>(n);
        }
        return reply[1];
    }

private:
    int fd = -1;
};
