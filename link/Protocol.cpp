/*
 * Builds the two-byte requests and names request and reply bytes; decoding accepts only the codes
 * that replyName names.
 */
#include "link/Protocol.h"

namespace Protocol {

std::string request(char command)
{
    return std::string{RequestStart, command};
}

const char* requestName(char command)
{
    switch (command) {
    case Status: return "status";
    case Reset: return "reset";
    case CardOut: return "card-out";
    default: return "unknown";
    }
}

const char* replyName(CodeReponse code)
{
    switch (code) {
    case Empty: return "Empty";
    case Ready: return "Ready";
    case Busy: return "Busy";
    case Error: return "Error";
    case Nack: return "NACK";
    case Ack: return "ACK";
    default: return nullptr;
    }
}

CodeReponse decodeReply(const std::string& reply)
{
    if (reply.size() < 2)
        return 0;
    // Through unsigned char, so a byte above 0x7F is not sign-extended; an unknown code, like a
    // short reply, decodes to 0.
    const auto code = static_cast<CodeReponse>(static_cast<unsigned char>(reply[1]));
    return replyName(code) ? code : CodeReponse{0};
}

} // namespace Protocol
