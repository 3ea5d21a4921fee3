/*
 * Repeats a dispense up to four times: each pass handles pending window events, shows the attempt
 * number, asks the link to dispense, then checks with the automaton. Stops early when the check
 * returns -2, and returns the last check's result.
 */
#include "window/Attempts.h"

#include "automaton/Automate.h"
#include "link/LiaisonCVD.h"
#include "link/WindowEvents.h"

namespace {

constexpr int MaxAttempts = 4;
constexpr std::int32_t CardOutCheck = 5;
constexpr std::int32_t AttemptsDone = -2;

} // namespace

std::int32_t runAttempts(LiaisonCVD& liaison, Automate& automate, WindowEvents& events,
                         const std::function<void(int attempt)>& showAttempt)
{
    int attempt = 0;
    std::int32_t result = 0;
    do {
        events.processPending();
        ++attempt;
        showAttempt(attempt);
        liaison.DistribueCarte();
        result = automate.VerifCardOut(CardOutCheck);
    } while (attempt < MaxAttempts && result != AttemptsDone);
    return result;
}
