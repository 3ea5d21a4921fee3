#pragma once

#include "platform/DeadlineTimer.h"
#include "platform/SerialControlBase.h"

#include <QStringList>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include "platform/HangUpWatch.h"

#include <QSerialPort>
#endif

// The serial control. Port number N opens entry N of the device list the
// program was built with.
//
// Linux: over QSerialPort. QSerialPort moves received bytes into its buffer
// only inside its wait calls (there is no event loop while a request waits),
// so the count and the read first take in what the system has received,
// without blocking. When the far end hangs up, the control closes the
// descriptor at once (a dead descriptor would keep QSerialPort's read
// notifier firing while window events run) and reports the hang-up at the
// next exchange.
//
// Windows: over the Win32 communications API (COM1, COM2, ...). The port is
// opened for overlapped I/O, without read time-outs. The count and the read
// take in what the driver holds without waiting; the reply wait is a read of
// one byte raced against the deadline timer, and cancelled when the deadline
// comes first. A removed adapter makes the driver fail every call: the
// control then keeps the port counted as open, and every exchange on it
// fails with the hang-up error, until it is closed.
class SerialPortControl final : public SerialControlBase {
public:
    explicit SerialPortControl(QStringList devices);
    ~SerialPortControl() override;
    SerialPortControl(const SerialPortControl&) = delete;
    SerialPortControl& operator=(const SerialPortControl&) = delete;

    bool portOpen() const override;
    void setPortOpen(bool open) override;

    void output(const std::string& bytes) override;
    std::int16_t inBufferCount() override;
    std::string input() override;
    void waitForInput(Duration limit) override;

private:
    void open();
    void checkLine();
#ifdef _WIN32
    void close();
    void configure();
    void takeInReceived();
    // Starts a read of `wanted` bytes: what the driver holds, or the next
    // byte to come; true when it ended at once.
    bool startRead(DWORD wanted);
    // The end of the read started last; false when the line is gone.
    bool finishRead(bool wait);
    [[noreturn]] void failStoppedAnswering();

    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED reading{};
    OVERLAPPED writing{};
    char readBuffer[4096]{};
    // Received bytes not yet read by the link.
    std::string received;
    // A read started and not yet ended (finishRead, or close()).
    bool readPending = false;
#else
    void lineLost();
    void takeInArrived();
    bool waitAndTakeIn(int ms);
    [[noreturn]] void failStoppedAnswering() const;

    QSerialPort port;
    // The last wait took in what the line held, and nothing was sent since:
    // the count and the read that follow need no second look at the line.
    bool takenInByWait = false;
    HangUpWatch hangUpWatch{[this] { lineLost(); }};
#endif
    // The far end hung up while the port was open: it still counts as open,
    // and every exchange on it fails, until it is closed.
    bool lost = false;
    DeadlineTimer deadline;
};
