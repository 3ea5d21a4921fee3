/*
 * Every message goes first to standard error, marked with its kind, and then to a modal box only
 * when boxes are wanted. fatal also logs the error and asks the event loop to end with status 1.
 */
#include "app/OperatorReport.h"

#include "platform/ErrorLog.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

void writeLine(const char* kind, const QString& text)
{
    std::fprintf(stderr, "cvd-operator: %s: %s\n", kind, qUtf8Printable(text));
    // Flushed at once, so the line is out before a modal box blocks or the program ends.
    std::fflush(stderr);
}

} // namespace

OperatorReport::OperatorReport(bool showBoxes)
    : showBoxes(showBoxes)
{}

void OperatorReport::inform(const QString& text)
{
    writeLine("note", text);
    if (showBoxes)
        QMessageBox::information(nullptr, QStringLiteral("Form1"), text);
}

void OperatorReport::fatal(const QString& text)
{
    writeLine("error", text);
    logFatalError(text);
    if (showBoxes)
        QMessageBox::critical(nullptr, QStringLiteral("Form1"),
                              text + QStringLiteral("\n\n") +
                                  QCoreApplication::translate("OperatorReport", "The program ends now."),
                              QMessageBox::Close, QMessageBox::Close);
    QCoreApplication::exit(1);
}
