/*
 * Starts the operator program. It refuses a program folder that others may change, then opens the
 * automaton library found from that folder. It builds the serial ports, the clock, the window
 * events and the report into a Platform and runs the main window's event loop. Any std::exception
 * thrown on the way goes to the report as fatal, and the exit status is then 1.
 */
#include "app/Operator.h"

#include "app/OperatorReport.h"
#include "automaton/GrafcetLibrary.h"
#include "link/Clock.h"
#include "platform/QtWindowEvents.h"
#include "platform/SerialPortControl.h"
#include "window/FrmPrincipal.h"

#include <QApplication>
#include <QGuiApplication>

#include <exception>

std::unique_ptr<FrmPrincipal> openWindow(Automate& automate, Platform& platform)
{
    auto window =
        std::make_unique<FrmPrincipal>(platform.msComm1, automate, platform.clock, platform.events, platform.messages);
    // Form_Load runs before show, so the window is set up before it is first seen.
    window->Form_Load();
    window->show();
    return window;
}

int runWindow(Automate& automate, Platform& platform)
{
    // The window is held in this scope, so it is destroyed only after exec returns.
    const std::unique_ptr<FrmPrincipal> window = openWindow(automate, platform);
    return QApplication::exec();
}

int runCvdOperator(QApplication& app, const QStringList& devices)
{
    // Boxes are shown unless Qt runs on the offscreen platform, where no one could see them.
    OperatorReport report(QGuiApplication::platformName() != QStringLiteral("offscreen"));
    try {
        const QString programDir = app.applicationDirPath();
        refuseUnsafeProgramFolder(programDir);
        const std::unique_ptr<Automate> automate = openAutomate(GrafcetLibrary::locate(programDir), programDir);
        SerialPortControl msComm1(devices);
        SteadyClock clock;
        QtWindowEvents events;
        Platform platform{msComm1, clock, events, report};
        return runWindow(*automate, platform);
    } catch (const std::exception& error) {
        report.fatal(QString::fromStdString(error.what()));
        return 1;
    }
}
