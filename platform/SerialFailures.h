/*
 * Builds operator messages through Qt translation under the context "SerialFailures". Most
 * functions return a fragment that fail() places after "Serial port N (device): ". noSuchPort and
 * invalidSettings are complete messages that their callers throw as SerialError. fail() always
 * throws.
 */
#pragma once

#include "link/SerialError.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What the serial controls tell the operator, the same on every platform, in
// the desk's language. Each text names the port and its device, says what
// failed and what to do.
namespace SerialFailures {

// For port 5 with devices ttyS0 and ttyUSB0, this reads "Serial port 5 does not exist: this
// program was built for ports 1 to 2 (ttyS0, ttyUSB0)."
inline QString noSuchPort(int port, const QStringList& devices)
{
    return QCoreApplication::translate("SerialFailures",
                                       "Serial port %1 does not exist: this program was built for ports 1 to %2 (%3). "
                                       "Rebuild it with SERIAL_PORT_DEVICES listing the device of each port.")
        .arg(port)
        .arg(devices.size())
        .arg(devices.join(QStringLiteral(", ")));
}

inline QString noSuchDevice()
{
    return QCoreApplication::translate("SerialFailures",
                                       "no such device: it is gone, or the device stopped answering. Check that the "
                                       "dispenser's cable or adapter is plugged in.");
}

// The Windows text alone leaves out the dialout group.
inline QString busy()
{
#ifdef _WIN32
    return QCoreApplication::translate("SerialFailures",
                                       "busy or no permission. Close any other program using the port, and check "
                                       "that your account may use serial ports.");
#else
    return QCoreApplication::translate("SerialFailures",
                                       "busy or no permission. Close any other program using the port, and check "
                                       "that your account may use serial ports (group dialout).");
#endif
}

inline QString refusesSettings()
{
    return QCoreApplication::translate("SerialFailures", "the device does not accept the line settings.");
}

inline QString cannotOpen()
{
    return QCoreApplication::translate("SerialFailures", "the device cannot be opened.");
}

inline QString takesNoData()
{
    return QCoreApplication::translate("SerialFailures",
                                       "the line takes no data: a request could not be sent within one second. Check "
                                       "the cable and the dispenser's power, then start the program again.");
}

inline QString stoppedAnswering()
{
    return QCoreApplication::translate("SerialFailures",
                                       "the device stopped answering (hang-up). Check the cable and the dispenser's "
                                       "power, then start the program again.");
}

// The system's error text is filled in after translation, so translators see only the placeholder.
inline QString cannotWatch(const QString& why)
{
    return QCoreApplication::translate("SerialFailures",
                                       "the line cannot be watched for a hang-up (%1). Close other programs, or start "
                                       "the program again.")
        .arg(why);
}

// The settings are quoted as given, so stray spaces stay visible.
inline QString invalidSettings(const std::string& settings)
{
    return QCoreApplication::translate("SerialFailures", "Invalid line settings \"%1\".")
        .arg(QString::fromStdString(settings));
}

// "Serial port N (device): what".
[[noreturn]] inline void fail(int port, const QString& device, const QString& what)
{
    // arg(device, what) fills %2 and %3 in one pass, so a percent sign inside the device or
    // message is not taken as a placeholder.
    throw SerialError(QCoreApplication::translate("SerialFailures", "Serial port %1 (%2): %3")
                          .arg(port)
                          .arg(device, what)
                          .toStdString());
}

} // namespace SerialFailures
