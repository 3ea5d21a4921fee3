/*
 * Prints cvd-probe's report in the chosen style: compact JSON lines, wire-trace lines timed from
 * the Report's construction, or plain translated words. sent stores the request's time and bytes,
 * which received then uses for the JSON record and the plain reply delay, so each sent belongs
 * before its received. Trace texts stay in English, plain texts go through translation, and every
 * print is flushed at once.
 */
#include "tools/probe/Report.h"

#include "link/Protocol.h"
#include "tools/wire/WireTrace.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Times in JSON to a tenth of a millisecond, as in the trace.
double tenths(double ms)
{
    // For example 12.345 ms gives 123.45, rounded to 123, so 12.3.
    return std::round(ms * 10) / 10;
}

void printJson(const QJsonObject& object)
{
    // Flushed so each object shows as it is printed, even when stdout is a pipe.
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QJsonValue codeName(CodeReponse code)
{
    const char* name = Protocol::replyName(code);
    // JSON null when the code has no name.
    return name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue();
}

} // namespace

std::string replyMeaning(CodeReponse code, const std::string& bytes)
{
    // A named code comes first; otherwise empty bytes mean nothing came back, and any other bytes
    // are shown in hex.
    if (const char* name = Protocol::replyName(code))
        return name;
    if (bytes.empty())
        return "no reply within 1 s";              // untranslated: a wire trace reads the same on every desk
    return "no reply code in " + wire::hex(bytes); // untranslated: a wire trace
}

QString replyInWords(CodeReponse code, const std::string& bytes)
{
    if (const char* name = Protocol::replyName(code))
        return QString::fromLatin1(name);
    if (bytes.empty())
        return QCoreApplication::translate("cvd-probe", "no reply within 1 s");
    return QCoreApplication::translate("cvd-probe", "no reply code in %1")
        .arg(QString::fromStdString(wire::hex(bytes)));
}

Report::Report(Style style, bool steps)
    : style(style),
      steps(steps)
{}

double Report::elapsedMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Report::traceLine(wire::Direction direction, const std::string& bytes, const std::string& meaning)
{
    std::fputs(wire::line({std::chrono::steady_clock::now() - start, direction, bytes, meaning}).c_str(), stdout);
    std::fflush(stdout);
}

void Report::step(const std::string& trace, const QString& words)
{
    // Trace writes an event line with no bytes; Plain prints only when steps are on; Json prints
    // nothing here.
    if (style == Style::Trace)
        traceLine(wire::Direction::Event, "", trace);
    else if (style == Style::Plain && steps) {
        std::printf("%s\n", qUtf8Printable(words));
        std::fflush(stdout);
    }
}

void Report::sent(char command, const std::string& bytes)
{
    // Kept for received: the JSON record's sent fields and the plain reply delay.
    sentMs = elapsedMs();
    sentBytes = bytes;
    // In a trace the request is a frame of its own, so step gets an empty trace text in the other
    // branch.
    if (style == Style::Trace)
        traceLine(wire::Direction::ToDispenser, bytes, Protocol::requestName(command));
    else
        step("",
             QCoreApplication::translate("cvd-probe", "request %1").arg(QLatin1String(Protocol::requestName(command))));
}

void Report::received(char command, const std::string& bytes, CodeReponse code)
{
    const double ms = elapsedMs();
    if (style == Style::Json) {
        // A received with no earlier sent gives an empty "sent" and a sent_ms of 0.
        printJson({{"request", Protocol::requestName(command)},
                   {"sent", QString::fromStdString(sentBytes.empty() ? "" : wire::hex(sentBytes))},
                   {"sent_ms", tenths(sentMs)},
                   {"reply", QString::fromStdString(wire::hex(bytes))},
                   {"reply_ms", tenths(ms)},
                   {"code", code},
                   {"name", codeName(code)}});
    } else if (style == Style::Trace) {
        traceLine(wire::Direction::FromDispenser, bytes, replyMeaning(code, bytes));
    } else {
        // The hex bytes follow in brackets only when some arrived.
        const QString reply =
            replyInWords(code, bytes) +
            (bytes.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(wire::hex(bytes))));
        // The delay in whole milliseconds: sent at 100.2 ms and received at 212.9 ms gives "after
        // 113 ms".
        step("",
             QCoreApplication::translate("cvd-probe", "reply   %1 after %2 ms").arg(reply).arg(ms - sentMs, 0, 'f', 0));
    }
}

void Report::flushed(const std::string& bytes)
{
    if (style == Style::Trace)
        traceLine(wire::Direction::FromDispenser, bytes, "stale, flushed at the opening"); // untranslated: a wire trace
    else if (style == Style::Json)
        printJson({{"flushed", QString::fromStdString(wire::hex(bytes))}, {"at_ms", tenths(elapsedMs())}});
    else
        step("", QCoreApplication::translate("cvd-probe", "flushed %1 (stale bytes at the opening)")
                     .arg(QString::fromStdString(wire::hex(bytes))));
}

void Report::paused(double seconds)
{
    char text[32];
    // The trace's text; the JSON object carries the seconds unrounded.
    std::snprintf(text, sizeof text, "pause %.2f s", seconds); // untranslated: a wire trace
    if (style == Style::Json)
        printJson({{"pause_s", seconds}, {"at_ms", tenths(elapsedMs())}});
    else
        step(text, QCoreApplication::translate("cvd-probe", "pause %L1 s").arg(seconds, 0, 'f', 2));
}

void Report::closed()
{
    // Goes through step, so the Json style prints nothing for a closing.
    step("port closed", // untranslated: a wire trace
         QCoreApplication::translate("cvd-probe", "port closed"));
}

void Report::reply(CodeReponse code, const std::string& bytes)
{
    // Only Plain prints it; the other styles print nothing here.
    if (style == Style::Plain)
        std::printf("%s\n", qUtf8Printable(replyInWords(code, bytes)));
}

void Report::dispensed(bool cardOutSent, CodeReponse cardOutCode, const std::string& cardOutReply)
{
    if (style == Style::Json) {
        // card_out_code is null when no card-out went out.
        printJson({{"card_out_sent", cardOutSent},
                   {"card_out_code", cardOutSent ? QJsonValue(cardOutCode) : QJsonValue()},
                   {"card_out_name", codeName(cardOutCode)}});
        return;
    }
    // The trace names the card-out reply through replyMeaning, the plain words through
    // replyInWords.
    const std::string trace = cardOutSent ? "card-out sent; the dispenser answered " + // untranslated: a wire trace
                                                replyMeaning(cardOutCode, cardOutReply)
                                          : std::string("no card-out sent"); // untranslated: a wire trace
    step(trace, cardOutSent ? QCoreApplication::translate("cvd-probe", "card-out sent; the dispenser answered %1")
                                  .arg(replyInWords(cardOutCode, cardOutReply))
                            : QCoreApplication::translate("cvd-probe", "no card-out sent"));
}
