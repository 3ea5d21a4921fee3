#include "bench/Cores.h"
#include "bench/Parts.h"
#include "bench/TimedLink.h"
#include "tests/harness/SimRig.h"

#include <memory>

namespace {

// A simulated dispenser on a pseudo-terminal, for the whole dispense
// sequence. It shares the program's core; a dispenser works beside it.
std::unique_ptr<SimRig> simulatedDispenser(const std::vector<std::string>& options)
{
    auto sim = std::make_unique<SimRig>(SIM_PROGRAM, options, "/dev/null");
    const sched_param none{};
    sched_setscheduler(sim->pid(), SCHED_IDLE, &none);
    return sim;
}

} // namespace

std::vector<Row> wholeDispense()
{
    // On a virtual machine a wake-up sent to the other core can stall both
    // cores until their next timer tick: 2.9 ms here, in about one
    // pseudo-terminal write of ten, which a desk's serial port never costs the
    // program. The program, the simulator it starts and the kernel's work
    // that hands bytes across share the first core.
    const ThreadOnCore onFirst(0);
    const KernelWorkOnCore withTheProgram(0);
    std::vector<double> totals, beyond;
    {
        const auto ready = simulatedDispenser({"--reply-delay", "0", "--cardout-busy", "0", "--cards", "1000"});
        TimedLink link(ready->link());
        for (int i = 0; i < 6; ++i) {
            link.timed.replies = {};
            const auto start = Steady::now();
            link.liaison.DistribueCarte();
            const double total = ms(Steady::now() - start);
            totals.push_back(total);
            beyond.push_back(total - 1500 - ms(link.timed.replies));
        }
    }
    // Twenty reply waits of just over a second and twenty-one pauses. The
    // host stalls for 10 to 27 ms about once in four runs, and has slower
    // spells of a minute: the median of five attempts is the program's.
    constexpr double NoReplyNominal = 24900;
    std::vector<double> noReply, writing, waitsBeyond, opening;
    {
        const auto silent = simulatedDispenser({"--fault", "silent"});
        TimedLink link(silent->link());
        for (int i = 0; i < 5; ++i) {
            link.timed.writing = link.timed.waitsBeyond = link.timed.opening = {};
            const auto start = Steady::now();
            link.liaison.DistribueCarte();
            noReply.push_back(ms(Steady::now() - start) - NoReplyNominal);
            writing.push_back(ms(link.timed.writing));
            waitsBeyond.push_back(ms(link.timed.waitsBeyond));
            opening.push_back(ms(link.timed.opening));
        }
    }
    const Stats t = measured(totals, "dispense on a Ready dispenser"), b = Stats::of(beyond),
                n = measured(noReply, "dispense with no reply"), w = Stats::of(writing), r = Stats::of(waitsBeyond),
                o = Stats::of(opening);
    return {
        {"dispense on a Ready dispenser (ms)", format("median %.1f, max %.1f", t.median, t.max), "1500 + reply times",
         true},
        {"dispense beyond 1.5 s and the two reply times (ms)", format("median %.2f, max %.2f", b.median, b.max),
         "median < 20", b.median < 20},
        {"dispense with no reply, beyond the nominal 24.90 s (ms), 5 attempts",
         format("median %.2f, range %.2f to %.2f", n.median, n.min, n.max), "never below 0, median < 5",
         n.min >= 0 && n.median < 5},
        {"of which: writing the 20 requests, 20 reply waits beyond 1 s, opening and closing the port (ms, median)",
         format("%.2f, %.2f, %.2f", w.median, r.median, o.median), "", true},
    };
}
