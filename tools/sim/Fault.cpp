/*
 * Reads a --fault text of the form "name" or "name:MS" and turns one reply into the timed chunks
 * that are really sent. shape() returns pairs of a delay counted from the request and the bytes to
 * send; an empty list means no reply at all. Only late and split need a delay.
 */
#include "tools/sim/Fault.h"

#include <cerrno>
#include <cstdlib>

// Rejects empty text, trailing characters ("250ms"), overflow reported through errno, negative
// numbers, and anything above MaxMs.
bool TimeOption::parse(const char* text, long& ms)
{
    char* end = nullptr;
    errno = 0;
    ms = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && ms >= 0 && ms <= MaxMs;
}

std::vector<Fault::Chunk> Fault::shape(const std::string& reply, std::chrono::milliseconds replyDelay) const
{
    switch (kind) {
    case Kind::None: return {{replyDelay, reply}};
    case Kind::Silent: return {};
    case Kind::Late: return {{replyDelay + delay, reply}};
    case Kind::OneByte: return {{replyDelay, reply.substr(0, 1)}};
    case Kind::ExtraBytes: return {{replyDelay, reply + "\x99\x98"}};
    case Kind::Garbage: return {{replyDelay, std::string("\xff\x7e\x00", 3)}};
    // With a reply delay of 5 and split:100, the first byte goes at 5 ms and the rest at 105 ms.
    case Kind::Split: return {{replyDelay, reply.substr(0, 1)}, {replyDelay + delay, reply.substr(1)}};
    }
    return {};
}

bool Fault::parse(const std::string& text, Fault& fault)
{
    // The name runs up to the first colon, or is the whole text if there is no colon.
    const std::string name = text.substr(0, text.find(':'));
    const bool hasDelay = text.find(':') != std::string::npos;
    if (hasDelay) {
        long ms = 0;
        // The delay is read for any name. With names other than late and split it is stored, but
        // shape() does not use it.
        if (!TimeOption::parse(text.c_str() + text.find(':') + 1, ms))
            return false;
        fault.delay = std::chrono::milliseconds(ms);
    }
    if (name == "none")
        fault.kind = Kind::None;
    else if (name == "silent")
        fault.kind = Kind::Silent;
    else if (name == "late" && hasDelay)
        fault.kind = Kind::Late;
    else if (name == "one-byte")
        fault.kind = Kind::OneByte;
    else if (name == "extra-bytes")
        fault.kind = Kind::ExtraBytes;
    else if (name == "garbage")
        fault.kind = Kind::Garbage;
    else if (name == "split" && hasDelay)
        fault.kind = Kind::Split;
    else
        return false;
    return true;
}
