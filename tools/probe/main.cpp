// cvd-probe: asks a card dispenser from a terminal, with the operator
// program's own link (requests, reply wait, dispense sequence) and its own
// automaton-library checks. Qt Core and SerialPort only: no display needed.

#include "automaton/GrafcetLibrary.h"
#include "link/Clock.h"
#include "link/LiaisonCVD.h"
#include "link/MainWindow.h"
#include "link/SerialError.h"
#include "platform/PortDevices.h"
#include "platform/QtWindowEvents.h"
#include "platform/SerialPortControl.h"
#include "platform/Translations.h"
#include "tools/probe/ProbeComm.h"
#include "tools/probe/Report.h"
#include "tools/probe/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// These are the process's exit codes; a stop returns 128 plus the signal number instead, which is
// 130 for SIGINT (2) and 143 for SIGTERM (15).
enum Status { Decoded = 0, Failed = 1, Usage = 2, NoReply = 3 };

// The description --help prints, in the desk's language.
QString description()
{
    return QCoreApplication::translate("cvd-probe",
                                       R"(Asks a card dispenser on a serial line, as the operator program does.

Commands:
  status, reset, card-out   one request, exactly as the window's CVD buttons:
                            open the port, flush it, send the request, wait up
                            to 1 s, print the decoded reply, close the port.
  dispense                  one dispense attempt, the same sequence as one
                            attempt of a dispense button, each step printed as
                            it happens. It consults no automaton library
                            (VerifCardOut is not called).
  library                   the automaton library the operator program
                            installed beside this command would load, and
                            whether it passes the program's checks. Calls
                            neither entry point.

Exit status: 0 a reply code was decoded (or the dispense sequence ran),
3 no reply or an undecodable one, 1 an error of the line or the library,
2 a usage error, 130 or 143 stopped by Ctrl-C or SIGTERM (port closed).)");
}

// Hands LiaisonCVD the serial control it asks its window for. It keeps only a reference, and in
// ask() the probe is declared before the window, so the probe is destroyed after it.
class ProbeWindow final : public MainWindow {
public:
    explicit ProbeWindow(MSComm& control)
        : control(control)
    {}
    // Every request the link makes goes through this ProbeComm, which records and reports the
    // frames.
    MSComm* MSComm1() override { return &control; }
    // The reset reply is already told as it was read.
    void AffRep(CodeReponse) override {}

private:
    MSComm& control;
};

// The pauses of the sequence end at once on Ctrl-C or SIGTERM.
class StoppableEvents final : public WindowEvents {
public:
    // After each pass the stop flag is checked, so Interrupted is thrown from inside the link's
    // pauses and unwinds to ask().
    void processPending() override
    {
        events.processPending();
        StopSignals::throwIfStopped();
    }
    // There is no check here: the signal pipe ends the wait early, and the next processPending()
    // call throws.
    void waitForEvents(Duration limit) override { events.waitForEvents(limit); }

private:
    QtWindowEvents events;
};

// The error text is translated as a whole, with what() put in unchanged.
void printError(const std::exception& error)
{
    std::fprintf(stderr, "cvd-probe: %s\n",
                 qUtf8Printable(
                     QCoreApplication::translate("cvd-probe", "error: %1").arg(QString::fromStdString(error.what()))));
}

// Every usage error leaves with status 2 after pointing to --help.
int usageError(const QString& text)
{
    std::fprintf(stderr, "cvd-probe: %s\n%s\n", qUtf8Printable(text),
                 qUtf8Printable(QCoreApplication::translate("cvd-probe", "Try 'cvd-probe --help'.")));
    return Usage;
}

// Reports on the library file that GrafcetLibrary::locate picks in the program's folder, and runs
// the checks without calling either entry point.
int library()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString path = GrafcetLibrary::locate(programDir);
    std::printf("%s\n", qUtf8Printable(QCoreApplication::translate("cvd-probe", "library: %1").arg(path)));
    try {
        // The folder is checked first; openAutomate loads the library only if that check passes.
        refuseUnsafeProgramFolder(programDir);
        openAutomate(path, programDir);
    } catch (const AutomateError& error) {
        std::printf(
            "%s\n",
            qUtf8Printable(
                QCoreApplication::translate("cvd-probe", "refused: %1").arg(QString::fromStdString(error.what()))));
        // Only AutomateError becomes a "refused" line with status 1.
        return Failed;
    }
    std::printf("%s\n", qUtf8Printable(QCoreApplication::translate(
                            "cvd-probe", "passes the program's checks, and has both entry points (init_grafcet, "
                                         "VerifCardOut)")));
    return Decoded;
}

// The outer catch of this function-try-block receives failures that happen while the objects below
// are being built. The inner catch handles a stop or a line error during the exchange.
int ask(const QString& command, const QStringList& devices, std::int16_t port, Report::Style style)
try {
    // Declared first, so its handlers are in place before the port opens and are removed last,
    // after every other object here is destroyed.
    StopSignals stop;
    SerialPortControl control(devices);
    // The second argument is true only for dispense.
    Report report(style, command == QLatin1String("dispense"));
    ProbeComm probe(control, report);
    ProbeWindow window(probe);
    SteadyClock clock;
    StoppableEvents events;
    LiaisonCVD liaison(window, clock, events);
    // NumPort selects device N of `devices`; with --device the list holds one entry and N is 1.
    liaison.NumPort = port;
    try {
        if (command == QLatin1String("dispense")) {
            liaison.DistribueCarte();
            // A dispense that runs to the end returns status 0 whatever the dispenser answered;
            // the outcome is printed from what the probe recorded.
            report.dispensed(probe.cardOutSent, probe.lastCode, probe.lastReply);
            return Decoded;
        }
        // Any other command is card-out, because main() has already rejected every other name.
        const CodeReponse code = command == QLatin1String("status")  ? liaison.CVDStatut()
                                 : command == QLatin1String("reset") ? liaison.CVDReset()
                                                                     : liaison.CVDCardOut();
        // The port is closed before anything is printed or the flag is checked.
        liaison.FermePort();
        report.reply(code, probe.lastReply);
        // A signal that came in during the exchange, if no pause caught it, still ends with 128
        // plus the signal number, after the reply is printed.
        StopSignals::throwIfStopped();
        // A code of zero gives status 3, which the help text describes as no reply or an
        // undecodable one.
        return code != 0 ? Decoded : NoReply;
    } catch (const Interrupted& stopped) {
        // A stop can come in the middle of a sequence with the port still open; closing it here
        // makes the message's claim hold.
        if (control.portOpen())
            control.setPortOpen(false);
        std::fprintf(
            stderr, "cvd-probe: %s\n",
            qUtf8Printable(QCoreApplication::translate("cvd-probe", "stopped; no further request sent, port closed")));
        // For example, SIGTERM (15) gives 143.
        return 128 + stopped.signal;
    } catch (const SerialError& error) {
        printError(error);
        return Failed;
    }
} catch (const std::exception& error) {
    // What the probe could not set up: its signal pipe, its timers, its watch on the line.
    printError(error);
    // These failures are reported like line errors, with status 1.
    return Failed;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any translate(), applicationDirPath() or
    // arguments() call below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cvd-probe"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CVD_VERSION));
    // Called before the first translate() so that the description, options and messages all use
    // the chosen language.
    useTheDesksLanguage();

    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const auto help = parser.addHelpOption();
    const auto version = parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QCoreApplication::translate("cvd-probe", "The operator program's port N: device N of %1.")
            .arg(portDevices().join(QStringLiteral(", "))),
        QStringLiteral("N"));
    const QCommandLineOption deviceOption(QStringLiteral("device"),
                                          QCoreApplication::translate("cvd-probe", "Any serial device."),
                                          QCoreApplication::translate("cvd-probe", "PATH"));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QCoreApplication::translate("cvd-probe", "Print every frame: ms since start, direction, hex bytes, meaning."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QCoreApplication::translate("cvd-probe", "Print one JSON object per line."));
    parser.addOptions({portOption, deviceOption, traceOption, jsonOption});
    parser.addPositionalArgument(
        QCoreApplication::translate("cvd-probe", "command"),
        QCoreApplication::translate("cvd-probe", "status, reset, card-out, dispense or library"));

    // parse() is used rather than process(), so a bad option gives this program's status 2. That
    // means help and version have to be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // --help-all is checked by name and prints the same text.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        return Decoded;
    }
    if (parser.isSet(version)) {
        std::printf("cvd-probe %s\n", CVD_VERSION);
        return Decoded;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return usageError(QCoreApplication::translate(
            "cvd-probe", "give one command: status, reset, card-out, dispense or library."));
    const QString& command = args[0];
    // library needs no serial line, so it is handled before the port and device checks.
    if (command == QLatin1String("library"))
        return library();
    if (!QStringList{"status", "reset", "card-out", "dispense"}.contains(command))
        return usageError(QCoreApplication::translate("cvd-probe", "unknown command '%1'.").arg(command));
    // Exactly one of the two must be given; both or neither is a usage error.
    if (parser.isSet(portOption) == parser.isSet(deviceOption))
        return usageError(
            QCoreApplication::translate("cvd-probe", "name the dispenser with either --port N or --device PATH."));
    if (parser.isSet(traceOption) && parser.isSet(jsonOption))
        return usageError(QCoreApplication::translate("cvd-probe", "--trace and --json do not go together."));
    // The two style options are mutually exclusive at this point, so the order of the tests does
    // not matter.
    const Report::Style style = parser.isSet(jsonOption)    ? Report::Style::Json
                                : parser.isSet(traceOption) ? Report::Style::Trace
                                                            : Report::Style::Plain;
    // The single device is passed as a one-entry list and is selected as port 1.
    if (parser.isSet(deviceOption))
        return ask(command, {parser.value(deviceOption)}, 1, style);
    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    // toInt() fails on anything but an integer. With four devices, for example, 0, 5 and "x" are
    // all refused.
    if (!ok || port < 1 || port > portDevices().size())
        return usageError(
            QCoreApplication::translate("cvd-probe", "--port takes a port number, 1 to %1.").arg(portDevices().size()));
    // The whole device list is passed, and the link opens entry N of it through NumPort.
    return ask(command, portDevices(), static_cast<std::int16_t>(port), style);
}
