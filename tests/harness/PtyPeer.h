#pragma once

#include "tests/harness/FakeMSComm.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A dispenser on the far side of a pseudo-terminal: the program opens
// `path()`, the peer answers on the master side from its own thread. The
// thread sleeps until a request or its end comes, never on a time-out, so
// that it wakes nothing in the waits that the benchmark measures beside it.
class PtyPeer {
public:
    struct Received {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };
    using Part = Chunk;
    // What to answer to a two-byte request.
    using Answer = Responder;

    // `inThread` runs first in the peer's thread (the benchmark pins it to a core).
    explicit PtyPeer(Answer answer, const std::function<void()>& inThread = {});
    ~PtyPeer();

    const std::string& path() const { return slavePath; }
    std::vector<Received> received();
    // When the peer began to write its last reply.
    std::chrono::steady_clock::time_point lastReplyAt() const;
    void hangUp();

private:
    void serve();
    void stop();

    Answer answer;
    int master = -1;
    int slave = -1;
    int stopPipe[2] = {-1, -1};
    std::string slavePath;
    std::atomic<std::chrono::steady_clock::rep> lastReply{0};
    std::mutex lock;
    std::vector<Received> log;
    std::thread thread;
};
