// The far ends of the serial lines that the Windows suite opens under Wine:
// pseudo-terminals linked in FOLDER, which the Wine prefix maps to COM ports.
//
//   replies  answers each request with the reply shape named in FOLDER/shape
//   deaf     reads nothing, so that the program's output fills its buffer
//   gone     hangs up once a request has come in, then is made anew
//
// Usage: line-peer FOLDER. It runs until it is ended (SIGTERM or SIGINT).
#include "PtyPeer.h"
#include "ReplyShapes.h"

#include <pty.h>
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

    int deafMaster = -1, deafSlave = -1;
    char deafDevice[128];
    if (openpty(&deafMaster, &deafSlave, deafDevice, nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    linkAs(folder, "deaf", deafDevice);

    std::atomic<bool> requested{false};
    const auto makeGone = [&] {
        requested = false;
        auto peer = std::make_unique<PtyPeer>([&requested](const std::string&) {
            requested = true;
            return noReply();
        });
        linkAs(folder, "gone", peer->path());
        return peer;
    };
    std::unique_ptr<PtyPeer> gone = makeGone();

    while (!ending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (requested) {
            gone->hangUp();
            gone = makeGone();
        }
    }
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
