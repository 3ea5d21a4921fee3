/*
 * Simulates a dispenser as a state machine that answers two-byte requests. answer() first brings
 * the state up to date for the time it is given, then reads the request and returns the reply
 * bytes together with a text for the trace. The caller supplies the time as milliseconds since
 * start, and the object keeps no clock of its own. Reset, and a card-out from Ready, make it Busy
 * for a set length. When that length has passed, state() turns Busy into Ready or Empty depending
 * on the stock.
 */
#include "tools/sim/Dispenser.h"

namespace {

// The dispenser's side of the protocol, written from the dispenser's point of
// view and on purpose not shared with the program: a mistake made in one is
// then caught by the other.
constexpr char Start = 0x01;
constexpr char StatusRequest = 0x37;
constexpr char ResetRequest = 0x40;
constexpr char CardOutRequest = 0x42;
constexpr char Ack = 0x50;
constexpr char Nack = 0x4B;

// Each state has its own status code, and a status request sends that code back.
char codeOf(Dispenser::State state)
{
    switch (state) {
    case Dispenser::State::Ready: return 0x23;
    case Dispenser::State::Busy: return 0x24;
    case Dispenser::State::Empty: return 0x22;
    case Dispenser::State::Error: return 0x25;
    }
    // This is reached only for a value outside the four named states.
    return 0;
}

std::string reply(char code)
{
    return std::string{Start, code};
}

} // namespace

Dispenser::Dispenser(const Settings& settings)
    : settings(settings),
      current(settings.start),
      stock(settings.cards)
{
    // With no cards, a Ready start becomes Empty, so a status request never reports Ready with
    // nothing to dispense.
    if (current == State::Ready && stock <= 0)
        current = State::Empty;
    // A Busy start acts like a reset at time 0: with resetBusy at 2000, it becomes free at 2000
    // ms.
    if (current == State::Busy)
        busyUntil = settings.resetBusy;
}

Dispenser::State Dispenser::state(Ms now)
{
    // Busy ends only when the state is asked for. After a card-out at 1000 with cardOutBusy at
    // 500, state(1499) is Busy and state(1500) is Ready, or Empty once the stock reaches 0.
    if (current == State::Busy && now >= busyUntil)
        current = stock > 0 ? State::Ready : State::Empty;
    return current;
}

void Dispenser::becomeBusy(Ms now, Ms length)
{
    current = State::Busy;
    busyUntil = now + length;
}

Dispenser::Answer Dispenser::answer(const std::string& request, Ms now)
{
    // The state is brought up to date before the request is read, so a status request reports the
    // present state and an expired Busy does not refuse a card-out.
    const State before = state(now);
    if (request.size() != 2 || request[0] != Start)
        return {reply(Nack), "unknown request -> NACK"};

    switch (request[1]) {
    case StatusRequest: return {reply(codeOf(before)), "status -> " + nameOf(before)};
    // A reset is accepted in any state, and it is the only request that leaves Error, through
    // Busy.
    case ResetRequest: becomeBusy(now, settings.resetBusy); return {reply(Ack), "reset -> ACK"};
    case CardOutRequest:
        if (before != State::Ready)
            return {reply(Nack), "card-out -> NACK (" + nameOf(before) + ")"};
        // The stock changes only here and only from Ready, so it never goes below zero through
        // this path.
        --stock;
        becomeBusy(now, settings.cardOutBusy);
        return {reply(Ack), "card-out -> ACK, card dispensed, " + std::to_string(stock) + " left"};
    default: return {reply(Nack), "unknown request -> NACK"};
    }
}

std::string Dispenser::nameOf(State state)
{
    switch (state) {
    case State::Ready: return "Ready";
    case State::Busy: return "Busy";
    case State::Empty: return "Empty";
    case State::Error: return "Error";
    }
    return "?";
}

bool Dispenser::parseState(const std::string& text, State& state)
{
    for (State s : {State::Ready, State::Busy, State::Empty, State::Error}) {
        std::string name = nameOf(s);
        // This turns "Ready" into "ready", so both spellings are accepted.
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
        if (text == name || text == nameOf(s)) {
            state = s;
            return true;
        }
    }
    return false;
}
