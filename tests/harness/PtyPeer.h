#pragma once

#include "tests/harness/ScriptedDispenser.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A dispenser on the far side of a pseudo-terminal: the program opens
// `path()`, the peer plays its script on the master side from its own
// thread, and a piece that hangs up closes the master side. The
// thread sleeps until a request or its end comes, never on a time-out, so
// that it wakes nothing in the waits that the benchmark measures beside it.
class PtyPeer {
public:
    using Clock = std::chrono::steady_clock;
    struct Received {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };
    // `inThread` runs first in the peer's thread (the benchmark pins it to a core).
    explicit PtyPeer(Responder answer, const std::function<void()>& inThread = {});
    ~PtyPeer();

    const std::string& path() const { return slavePath; }
    std::vector<Received> received();
    // When the peer began to write its last reply.
    Clock::time_point lastReplyAt() const { return Clock::time_point(Clock::duration(lastReply.load())); }
    void hangUp();
    bool hungUp() const { return master < 0; }

private:
    void serve();

    void closeMaster();

    Responder answer;
    std::atomic<int> master{-1};
    int slave = -1;
    int stopPipe[2] = {-1, -1};
    std::string slavePath;
    std::atomic<Clock::rep> lastReply{0};
    std::mutex lock;
    std::vector<Received> log;
    std::thread thread;
};
