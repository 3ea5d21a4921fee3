#include "platform/SerialPortControl.h"

#include "platform/SerialFailures.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Received bytes kept in memory at most; a flood beyond it waits in the driver.
constexpr std::size_t ReadBufferLimit = 4096;
// The program's bound on a write; the driver gets none of its own, so that a
// line that takes no data is told as such, never as a short write.
constexpr DWORD WriteTimeoutMs = 1000;

BYTE toWin32(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Even: return EVENPARITY;
    case LineSettings::Parity::Odd: return ODDPARITY;
    case LineSettings::Parity::Mark: return MARKPARITY;
    case LineSettings::Parity::Space: return SPACEPARITY;
    case LineSettings::Parity::None: break;
    }
    return NOPARITY;
}

BYTE toWin32(LineSettings::StopBits stopBits)
{
    switch (stopBits) {
    case LineSettings::StopBits::OneAndHalf: return ONE5STOPBITS;
    case LineSettings::StopBits::Two: return TWOSTOPBITS;
    case LineSettings::StopBits::One: break;
    }
    return ONESTOPBIT;
}

// "COM1" as the system's device path; a full path is taken as it is.
std::wstring devicePath(const QString& device)
{
    return (device.startsWith(QLatin1String("\\\\")) ? device : QStringLiteral("\\\\.\\") + device).toStdWString();
}

} // namespace

SerialPortControl::SerialPortControl(QStringList devices)
    : SerialControlBase(std::move(devices))
{
    reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writing.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

SerialPortControl::~SerialPortControl()
{
    close();
    CloseHandle(reading.hEvent);
    CloseHandle(writing.hEvent);
}

bool SerialPortControl::portOpen() const
{
    return port != INVALID_HANDLE_VALUE || lost;
}

void SerialPortControl::setPortOpen(bool open)
{
    if (open == portOpen())
        return;
    if (open)
        this->open();
    else
        close();
}

void SerialPortControl::open()
{
    // No sharing: a port held by another program cannot be opened.
    port = CreateFileW(devicePath(chosenDevice()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST: fail(SerialFailures::noSuchDevice());
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: fail(SerialFailures::busy());
        default: fail(SerialFailures::cannotOpen());
        }
    }
    configure();
}

// The line as asked, with no flow control of any kind: a dispenser has no
// handshake lines, and XON/XOFF would swallow reply bytes 0x11 and 0x13.
void SerialPortControl::configure()
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // No time-outs: a read ends when it has all the bytes it asked for. The
    // control asks only for what the driver holds, which a read that does not
    // end at once gives up on cancel, or for the one byte that ends a reply
    // wait, which the deadline timer cancels when it comes first.
    COMMTIMEOUTS timeouts{};
    // Queue sizes are advice, which some drivers do not take.
    SetupComm(port, ReadBufferLimit, ReadBufferLimit);
    // A device with no communications state is no serial port (Wine opens a
    // COM port whose device is gone, and fails here).
    if (!GetCommState(port, &dcb)) {
        close();
        fail(SerialFailures::noSuchDevice());
    }
    dcb.BaudRate = static_cast<DWORD>(line.baud);
    dcb.ByteSize = static_cast<BYTE>(line.dataBits);
    dcb.Parity = toWin32(line.parity);
    dcb.StopBits = toWin32(line.stopBits);
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != LineSettings::Parity::None;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    const bool applied = SetCommState(port, &dcb) && SetCommTimeouts(port, &timeouts);
    // Bytes that came before the opening are not replies to us.
    if (!applied || !PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR)) {
        close();
        fail(SerialFailures::refusesSettings());
    }
    received.clear();
}

void SerialPortControl::close()
{
    if (port != INVALID_HANDLE_VALUE) {
        // A read still pending writes into our buffer until it has ended.
        if (readPending) {
            DWORD count = 0;
            CancelIoEx(port, &reading);
            GetOverlappedResult(port, &reading, &count, TRUE);
            readPending = false;
        }
        CloseHandle(port);
    }
    port = INVALID_HANDLE_VALUE;
    lost = false;
    received.clear();
}

// The driver of a removed adapter fails every call, this one too.
void SerialPortControl::checkLine()
{
    DWORD errors = 0;
    if (lost || port == INVALID_HANDLE_VALUE || !ClearCommError(port, &errors, nullptr))
        failStoppedAnswering();
}

void SerialPortControl::output(const std::string& bytes)
{
    checkLine();
    ResetEvent(writing.hEvent);
    if (!WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &writing) &&
        GetLastError() != ERROR_IO_PENDING)
        failStoppedAnswering();
    // The driver holds the bytes for the line; only a full output buffer
    // makes this wait. A write that completes as its bound passes has gone
    // out all the same: the cancel then finds nothing to cancel, and the
    // result below says so.
    if (WaitForSingleObject(writing.hEvent, WriteTimeoutMs) != WAIT_OBJECT_0)
        CancelIoEx(port, &writing);
    DWORD written = 0;
    if (!GetOverlappedResult(port, &writing, &written, TRUE)) {
        if (GetLastError() == ERROR_OPERATION_ABORTED)
            fail(SerialFailures::takesNoData());
        failStoppedAnswering();
    }
    // Cut short by the cancel, or by a driver's write time-out of its own.
    if (written != bytes.size())
        fail(SerialFailures::takesNoData());
}

std::int16_t SerialPortControl::inBufferCount()
{
    takeInReceived();
    return static_cast<std::int16_t>(std::min<std::size_t>(received.size(), std::numeric_limits<std::int16_t>::max()));
}

std::string SerialPortControl::input()
{
    takeInReceived();
    const std::size_t count = inputLen > 0 ? std::min<std::size_t>(inputLen, received.size()) : received.size();
    std::string bytes = received.substr(0, count);
    received.erase(0, count);
    return bytes;
}

void SerialPortControl::waitForInput(Duration limit)
{
    checkLine();
    deadline.start(limit);
    if (received.size() >= ReadBufferLimit)
        return;
    if (startRead(1))
        return;
    const HANDLE sleepers[2] = {reading.hEvent, deadline.waitable()};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, sleepers, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            if (!finishRead(false))
                failStoppedAnswering();
            return;
        }
        if (woke != WAIT_OBJECT_0 + 1)
            failStoppedAnswering();
        if (deadline.take()) {
            // What came before the cancel is kept.
            CancelIoEx(port, &reading);
            if (!finishRead(true))
                failStoppedAnswering();
            return;
        }
    }
}

// Only what the driver already holds: the read then ends at once.
void SerialPortControl::takeInReceived()
{
    if (lost)
        failStoppedAnswering();
    if (port == INVALID_HANDLE_VALUE || received.size() >= ReadBufferLimit)
        return;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status))
        failStoppedAnswering();
    if (status.cbInQue == 0 || startRead(status.cbInQue))
        return;
    // A driver whose count runs ahead of the bytes it can give would keep
    // this read waiting: what it has, it gives as the read is cancelled.
    CancelIoEx(port, &reading);
    if (!finishRead(true))
        failStoppedAnswering();
}

bool SerialPortControl::startRead(DWORD wanted)
{
    ResetEvent(reading.hEvent);
    const DWORD room =
        static_cast<DWORD>(std::min({sizeof readBuffer, ReadBufferLimit - received.size(), std::size_t{wanted}}));
    DWORD count = 0;
    // On an overlapped handle the count comes from the overlapped result.
    if (ReadFile(port, readBuffer, room, nullptr, &reading)) {
        if (!GetOverlappedResult(port, &reading, &count, FALSE) || count == 0)
            failStoppedAnswering();
        received.append(readBuffer, count);
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING)
        failStoppedAnswering();
    readPending = true;
    return false;
}

// Without time-outs a read never ends empty on its own: an empty end that the
// deadline did not cause is a line gone away.
bool SerialPortControl::finishRead(bool cancelled)
{
    DWORD count = 0;
    const bool ended = GetOverlappedResult(port, &reading, &count, TRUE);
    const DWORD error = GetLastError();
    readPending = false;
    // A cancelled read keeps what it had read.
    received.append(readBuffer, count);
    if (!ended)
        return cancelled && error == ERROR_OPERATION_ABORTED;
    return count > 0 || cancelled;
}

void SerialPortControl::failStoppedAnswering()
{
    // The port still counts as open, and fails every exchange, until closed.
    if (port != INVALID_HANDLE_VALUE) {
        close();
        lost = true;
    }
    fail(SerialFailures::stoppedAnswering());
}
