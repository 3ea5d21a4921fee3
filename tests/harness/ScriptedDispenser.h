#pragma once

#include "link/Types.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The dispenser at the far end of every test line: the virtual-clock control
// (FakeMSComm), the pseudo-terminal peer (PtyPeer) and the far ends of the
// Windows suite's COM ports (tests/windows/line_peer) all play a script of
// this kind. cvd-sim is the other dispenser, with a protocol model of its own.
//
// To each request (the two bytes written) the script answers with the pieces
// of its reply, each sent `after` its time from the request; no piece is
// silence, and a piece that hangs up ends the line there.
struct Chunk {
    Duration after;
    std::string bytes;
    bool hangUp = false;
};
using Reply = std::vector<Chunk>;
using Responder = std::function<Reply(const std::string& request)>;

Reply noReply();
Reply replyCode(CodeReponse code, Duration after = std::chrono::milliseconds(5));
Reply hangUpAfter(Duration after);

// The same reply to every request.
Responder always(Reply reply);
// Replies taken in turn from a list; the last one repeats, then silence.
Responder inTurn(std::deque<Reply> replies);
// A status request answered by `status` (0: silence), any other by ACK.
Responder statusThenAck(std::function<CodeReponse()> status);
// The status replies in turn, the last one repeating; any other request ACK.
Responder statuses(std::vector<CodeReponse> codes);

// A script read from bytes, three a request: the kind of reply, a delay, a
// code (what the fuzz target gives). An exhausted script is silence.
//   kind % 6: 0 silence, 1 one byte, 2 exact reply, 3 long reply,
//             4 reply split in two, 5 reply after the one-second bound
Responder scriptedDispenser(std::string script);
