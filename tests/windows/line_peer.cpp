// The far ends of the serial lines that the Windows suite opens under Wine:
// pseudo-terminals linked in FOLDER, which the Wine prefix maps to COM ports.
//
//   replies  answers each request with the reply shape named in FOLDER/shape,
//            and gets its first settings back whenever a client closes it and
//            whenever a new shape is named; then it writes the shape's name
//            to FOLDER/ready, which the next client waits for
//   deaf     reads nothing, so that the program's output fills its buffer
//   gone     hangs up once a request has come in, then is made anew
//
// Usage: line-peer FOLDER. It runs until it is ended (SIGTERM or SIGINT).
#include "tests/harness/PtyPeer.h"
#include "tests/harness/ReplyShapes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

std::atomic<bool> ending{false};

Reply shapeNamedIn(const std::string& folder)
{
    std::string name;
    std::getline(std::ifstream(folder + "/shape"), name);
    for (const ReplyShape& shape : replyShapes(true))
        if (name == shape.name)
            return shape.reply;
    std::cerr << "line-peer: no reply shape is named '" << name << "'; no reply\n";
    return noReply();
}

void linkAs(const std::string& folder, const std::string& name, const std::string& device)
{
    const std::string link = folder + "/" + name;
    ::unlink(link.c_str());
    if (::symlink(device.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot make the link " + link);
}

// Serves until it is ended; throws what it cannot set up.
void serve(const std::string& folder)
{
    PtyPeer replies([&folder](const std::string&) { return shapeNamedIn(folder); });
    linkAs(folder, "replies", replies.path());
    // A client leaves the terminal in its own settings, and Wine's next
    // opening fails when it finds nothing left to change.
    const int terminal = ::open(replies.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios first{};
    const int closings = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (terminal < 0 || tcgetattr(terminal, &first) != 0 || closings < 0 ||
        inotify_add_watch(closings, replies.path().c_str(), IN_CLOSE) < 0 ||
        inotify_add_watch(closings, folder.c_str(), IN_CLOSE_WRITE) < 0)
        throw std::runtime_error("cannot watch the clients of " + replies.path());
    std::string ready;

    int deafMaster = -1, deafSlave = -1;
    char deafDevice[128];
    if (openpty(&deafMaster, &deafSlave, deafDevice, nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    linkAs(folder, "deaf", deafDevice);

    const auto makeGone = [&] {
        auto peer = std::make_unique<PtyPeer>(always(hangUpAfter(Duration{0})));
        linkAs(folder, "gone", peer->path());
        return peer;
    };
    std::unique_ptr<PtyPeer> gone = makeGone();

    while (!ending) {
        pollfd closed{closings, POLLIN, 0};
        if (::poll(&closed, 1, 2) == 1) {
            alignas(inotify_event) char events[4096];
            while (::read(closings, events, sizeof events) > 0) {
            }
            tcsetattr(terminal, TCSANOW, &first);
            std::string shape;
            std::getline(std::ifstream(folder + "/shape"), shape);
            if (shape != ready) {
                std::ofstream(folder + "/ready.part") << shape;
                ::rename((folder + "/ready.part").c_str(), (folder + "/ready").c_str());
                ready = shape;
            }
        }
        if (gone->hungUp())
            gone = makeGone();
    }
    ::close(closings);
    ::close(terminal);
    ::close(deafMaster);
    ::close(deafSlave);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: line-peer FOLDER\n";
        return 2;
    }
    std::signal(SIGTERM, [](int) { ending = true; });
    std::signal(SIGINT, [](int) { ending = true; });
    try {
        serve(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "line-peer: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
