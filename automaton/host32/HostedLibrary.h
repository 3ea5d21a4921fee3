#pragma once

#include "automaton/Automate.h"

#include <QDeadlineTimer>
#include <QString>

#include <string>

#include <windows.h>

// A 32-bit automaton library, which the 64-bit program cannot load, run by
// grafcet-host32.exe: the host loads it and answers each call over a pipe.
// The host lives in a job that ends with this object or with the program,
// however the program ends. A host that dies, or does not start or initialise
// the library in time, fails the call with an AutomateError, and every call
// after it.
class HostedLibrary final : public Automate {
public:
    struct TimeLimits {
        int loadMs;
        int initMs;
    };
    // The host's start and the library's own initialisation may wait on the
    // system (a new program scanned before it runs, a slow disk). A card-out
    // check is waited for as long as it takes, as the same library's call in
    // the process is: an automaton may look something up before it answers,
    // and a site's library must behave the same whatever its build. A host
    // that dies meanwhile is seen at once, through its process handle.
    static constexpr TimeLimits DefaultLimits{20000, 20000};
    static constexpr int NoLimit = -1;

    HostedLibrary(const QString& hostPath, const QString& libraryPath, TimeLimits limits = DefaultLimits);
    ~HostedLibrary() override;
    HostedLibrary(const HostedLibrary&) = delete;
    HostedLibrary& operator=(const HostedLibrary&) = delete;

    void init_grafcet() override;
    std::int32_t VerifCardOut(std::int32_t value) override;

private:
    void start(const QString& hostPath);
    void makeJob(const QString& host);
    std::wstring openPipe(const QString& host);
    void launch(const QString& host, const std::wstring& pipeName);
    void load(const QString& host);
    [[noreturn]] void cannotStart(const QString& host, DWORD error) const;
    std::int32_t call(std::int32_t call, std::int32_t argument, const char* name, int limitMs);
    // Sends or receives on the pipe before the deadline, the end of a limit of
    // `limitMs` (or NoLimit); false if the host ended or the time ran out,
    // with the reason in `failure`.
    bool transfer(bool sending, void* bytes, DWORD size, const QDeadlineTimer& deadline, int limitMs);
    void release();
    [[noreturn]] void failDuring(const char* name);

    const QString libraryPath;
    const TimeLimits limits;
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE transferred = nullptr;
    QString failure;
    bool broken = false;
};
