/*
 * Builds the replies and responders that the scripted dispensers play. A reply code is the byte
 * 0x01 then the code, and a hang-up is one empty chunk flagged to end the line. Each responder is
 * a function from request to reply that keeps its own state in its lambda.
 */
#include "tests/harness/ScriptedDispenser.h"

#include "link/Protocol.h"

#include <memory>

using namespace std::chrono_literals;

Reply noReply()
{
    return {};
}

Reply replyCode(CodeReponse code, Duration after)
{
    return {{after, std::string{'\x01', static_cast<char>(code)}}};
}

Reply hangUpAfter(Duration after)
{
    return {{after, {}, true}};
}

Responder always(Reply reply)
{
    return [reply = std::move(reply)](const std::string&) { return reply; };
}

Responder inTurn(std::deque<Reply> replies)
{
    return [replies = std::move(replies)](const std::string&) mutable {
        if (replies.empty())
            return noReply();
        Reply next = replies.front();
        // The last reply is never popped, so it repeats for every later request.
        if (replies.size() > 1)
            replies.pop_front();
        return next;
    };
}

Responder statusThenAck(std::function<CodeReponse()> status)
{
    return [status = std::move(status)](const std::string& request) {
        if (request[1] == Protocol::Status) {
            const CodeReponse code = status();
            return code ? replyCode(code) : noReply();
        }
        return replyCode(Protocol::Ack);
    };
}

Responder statuses(std::vector<CodeReponse> codes)
{
    // n grows with each status request and stops at the last index: codes {A, B} give A, B, B.
    return statusThenAck([codes, n = std::size_t{0}]() mutable { return codes[std::min(n++, codes.size() - 1)]; });
}

Responder scriptedDispenser(std::string bytes)
{
    static const char Codes[] = {Protocol::Empty, Protocol::Ready, Protocol::Busy,
                                 Protocol::Error, Protocol::Nack,  Protocol::Ack};
    // Shared so that copies of the responder read one script and advance one position.
    auto script = std::make_shared<std::pair<std::string, std::size_t>>(std::move(bytes), 0);
    return [script](const std::string&) -> Reply {
        auto& [text, next] = *script;
        // Fewer than three unread bytes end the script: seven bytes script two requests, then
        // silence.
        if (text.size() - next < 3)
            return noReply();
        const auto kind = static_cast<unsigned char>(text[next]);
        const auto delay = static_cast<unsigned char>(text[next + 1]);
        const auto code = static_cast<unsigned char>(text[next + 2]);
        next += 3;
        // Half of the code values name a reply code, the rest stand as they are.
        const char second = code < 128 ? Codes[code % 6] : static_cast<char>(code);
        // Delay 25 gives 100 ms; case 3 then adds 25 % 7 + 1 = 5 bytes, and case 4 sends the
        // second byte at 150 ms.
        const Duration after = delay * 4ms;
        const std::string reply{'\x01', second};
        switch (kind % 6) {
        case 0: return noReply();
        case 1: return {{after, "\x01"}};
        case 2: return {{after, reply}};
        case 3: return {{after, reply + std::string(delay % 7 + 1, '\x23')}};
        case 4: return {{after, "\x01"}, {after + delay * 2ms, std::string(1, second)}};
        // With delay 0 this lands at 1001 ms.
        default: return {{1s + after + 1ms, reply}};
        }
    };
}
