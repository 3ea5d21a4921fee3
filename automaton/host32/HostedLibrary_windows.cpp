/*
 * Runs a 32-bit automaton library in a separate host process and forwards the Automate calls to it
 * over a named pipe. The constructor builds, in order, a kill-on-close job, a pipe only the
 * current user can open, the suspended host placed in that job, and the loaded library. A step
 * that fails leaves through refuseLibrary, and the constructor's catch closes whatever handles
 * exist by then. Each call writes one HostRequest and reads one HostAnswer through transfer, which
 * waits on the pipe and the host's process together, so a dead or silent host fails the call
 * instead of hanging it. The first failure sets broken, and every later call throws without
 * touching the pipe.
 */
#include "automaton/host32/HostedLibrary.h"

#include "automaton/GrafcetLibrary.h"

#include "automaton/host32/HostProtocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <sddl.h>

namespace {

// Turns a Windows error code into text for the operator, and always appends the code, so a code
// the system has no text for still reads as "system error N".
QString systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed() : QString();
    LocalFree(text);
    // The full stop goes because the text is set inside parentheses within a longer sentence: "X."
    // becomes "X, system error 5".
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message.isEmpty()
               ? QCoreApplication::translate("HostedLibrary", "system error %1").arg(code)
               : QCoreApplication::translate("HostedLibrary", "%1, system error %2").arg(message).arg(code);
}

// A code of 1 reads "1"; one at or above 0xC0000000 reads as upper-case hex with a 0x prefix.
QString exitCodeText(DWORD code)
{
    // Codes from the system (a crash, a kill) read as status values.
    return code >= 0xC0000000u ? QStringLiteral("0x") + QString::number(code, 16).toUpper() : QString::number(code);
}

// One instance, local only, under a name no one can guess: a name known in
// advance could be taken first by any user of the desk, and keep the
// program from starting.
std::wstring pipeName()
{
    QString name = QStringLiteral("\\\\.\\pipe\\cvd-operator-grafcet-host-");
    // Four 32-bit random values, each padded to eight hex digits, give a suffix of exactly 32
    // digits: 0x1a2b becomes 00001a2b.
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return name.toStdWString();
}

// Only the account running the program may open the pipe, and only through
// the handle its host inherits.
struct OperatorOnly {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // bInheritHandle is FALSE, so the server end itself is never inherited by the host.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    DWORD error = ERROR_SUCCESS;

    // Reads the token's user SID as text and builds the descriptor "D:P(A;;GA;;;sid)": a protected
    // DACL with one allow-all entry for that user, so no inherited entry adds anyone. A failure is
    // kept in error rather than thrown, and openPipe checks it.
    OperatorOnly()
    {
        HANDLE token = nullptr;
        std::vector<BYTE> user(256);
        DWORD size = 0;
        LPWSTR sid = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
            !GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size) ||
            !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            error = GetLastError();
        } else {
            const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
            if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                      nullptr))
                error = GetLastError();
        }
        // Runs on both paths; on failure sid and token may still be null.
        LocalFree(sid);
        if (token)
            CloseHandle(token);
        attributes.lpSecurityDescriptor = descriptor;
    }
    // The descriptor is needed only while CreateNamedPipeW runs, so openPipe keeps this object
    // local.
    ~OperatorOnly() { LocalFree(descriptor); }
    OperatorOnly(const OperatorOnly&) = delete;
    OperatorOnly& operator=(const OperatorOnly&) = delete;
};

void closeHandles(std::initializer_list<HANDLE> handles)
{
    for (HANDLE handle : handles)
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
}

// A deadline that never comes (a limit of NoLimit) waits INFINITE.
DWORD remainingMs(const QDeadlineTimer& deadline)
{
    // A forever deadline's remainingTime() is -1, which the cast makes 0xFFFFFFFF, INFINITE; a
    // passed deadline gives 0, so the wait times out at once.
    return static_cast<DWORD>(deadline.remainingTime());
}

} // namespace

HostedLibrary::HostedLibrary(const QString& hostPath, const QString& libraryPath, TimeLimits limits)
    : libraryPath(libraryPath),
      limits(limits)
{
    // A throwing constructor runs no destructor, so the handles made so far are closed here before
    // the error goes on.
    try {
        start(hostPath);
    } catch (...) {
        release();
        throw;
    }
}

HostedLibrary::~HostedLibrary()
{
    release();
}

// Closes the pipe before anything else: the host's blocking read then fails and its main loop
// returns.
void HostedLibrary::release()
{
    // The host sees its input end and leaves; the job ends it if it does not.
    if (pipe != INVALID_HANDLE_VALUE)
        CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
    // A broken host is not waited for; a healthy one gets up to one second to leave by itself
    // before closing the job handle ends it.
    if (process && !broken)
        WaitForSingleObject(process, 1000);
    // Closing the job's last handle triggers kill-on-close on anything still in it.
    for (HANDLE* owned : {&process, &job, &transferred}) {
        if (*owned)
            CloseHandle(*owned);
        *owned = nullptr;
    }
}

// The host starts in steps: a job that holds it, a pipe that only this
// program's user may open, the host itself with that pipe's other end, and
// the library loaded in it.
void HostedLibrary::start(const QString& hostPath)
{
    const QString host = QDir::toNativeSeparators(hostPath);
    // The job must exist before launch assigns the host to it, and the pipe before launch opens
    // the host's end by its name.
    makeJob(host);
    launch(host, openPipe(host));
    load(host);
}

void HostedLibrary::cannotStart(const QString& host, DWORD error) const
{
    refuseLibrary(libraryPath,
                  QCoreApplication::translate("HostedLibrary",
                                              "it is a 32-bit library, which runs in %1, and that cannot start (%2). "
                                              "Reinstall cvd-operator.")
                      .arg(host, systemMessage(error)));
}

// The job ends the host with its last handle, which is this program's:
// however this program ends, the host does not outlive it.
void HostedLibrary::makeJob(const QString& host)
{
    // DIE_ON_UNHANDLED_EXCEPTION makes a host that crashes end at once, so the pipe breaks and
    // transfer reports its exit code.
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION ending{};
    ending.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &ending, sizeof ending))
        cannotStart(host, GetLastError());
}

// Each error is read right after the call that failed: a later call that
// succeeds would leave "no error" in its place.
std::wstring HostedLibrary::openPipe(const QString& host)
{
    OperatorOnly operatorOnly;
    if (operatorOnly.error != ERROR_SUCCESS)
        cannotStart(host, operatorOnly.error);
    std::wstring name = pipeName();
    // FIRST_PIPE_INSTANCE makes creation fail if the name already exists, and one instance at most
    // means no second client can connect. Overlapped mode lets transfer wait with a deadline.
    pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
                            0, &operatorOnly.attributes);
    if (pipe == INVALID_HANDLE_VALUE)
        cannotStart(host, GetLastError());
    // A manual-reset event, created unsignalled, shared by every transfer, which resets it before
    // each operation.
    transferred = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!transferred)
        cannotStart(host, GetLastError());
    return name;
}

// The host's end of the pipe, and NUL for its standard handles: the only
// handles it inherits, listed by name so that no other inheritable handle of
// this process leaks into it. Its command line names the pipe's end. It is
// started suspended until it is in the job, so that no moment of it runs
// outside.
void HostedLibrary::launch(const QString& host, const std::wstring& pipeName)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Opening the client end here connects it to the single instance at once, with no
    // ConnectNamedPipe step. It is opened without the overlapped flag, since the host reads and
    // writes with blocking calls.
    const HANDLE hostEnd =
        CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    if (hostEnd == INVALID_HANDLE_VALUE)
        cannotStart(host, GetLastError());
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        closeHandles({hostEnd});
        cannotStart(host, error);
    }
    HANDLE handed[] = {hostEnd, nul};
    SIZE_T listSize = 0;
    // This first call only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> list(listSize);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = nul;
    startup.StartupInfo.hStdError = nul;
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &listSize) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed,
                                   nullptr, nullptr)) {
        const DWORD error = GetLastError();
        closeHandles({hostEnd, nul});
        cannotStart(host, error);
    }
    PROCESS_INFORMATION started{};
    const std::wstring program = host.toStdWString();
    // The handle goes as a decimal number, which the host reads back with strtoul in base 10: a
    // handle of 0x1F4 is written "500".
    std::wstring commandLine =
        L"\"" + program + L"\" " + std::to_wstring(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hostEnd)));
    // The host runs in its own folder, so load sends an absolute library path.
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(host).absolutePath()).toStdWString();
    const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        folder.c_str(), &startup.StartupInfo, &started);
    // Read before DeleteProcThreadAttributeList and CloseHandle can overwrite it.
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    // Closed whether or not the host started. After this, the host holds the only client handle,
    // so its ending breaks the pipe and transfer sees it.
    closeHandles({hostEnd, nul});
    if (!created)
        cannotStart(host, createError);
    process = started.hProcess;
    // The host is still suspended here, so ending it means none of its code has run. Its handle
    // stays in process and is closed by release.
    if (!AssignProcessToJobObject(job, process)) {
        const DWORD error = GetLastError();
        TerminateProcess(process, 1);
        CloseHandle(started.hThread);
        cannotStart(host, error);
    }
    // Resumed only once it is in the job.
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
}

// The library's path goes to the host, which answers whether it loaded it.
void HostedLibrary::load(const QString& host)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(libraryPath).absoluteFilePath());
    // The message is a HostPath length in UTF-16 units, then those units. For example, an
    // 8-character path is 4 + 16 = 20 bytes. The host refuses 0 or more than HOST_PATH_MAX units
    // by exiting with 2.
    const HostPath length{static_cast<uint32_t>(path.size())};
    QByteArray named(reinterpret_cast<const char*>(&length), sizeof length);
    named.append(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
    HostAnswer loaded{};
    // One deadline covers both sending the path and reading the answer.
    const QDeadlineTimer deadline(limits.loadMs);
    if (!transfer(true, named.data(), static_cast<DWORD>(named.size()), deadline, limits.loadMs) ||
        !transfer(false, &loaded, sizeof loaded, deadline, limits.loadMs))
        refuseLibrary(libraryPath,
                      QCoreApplication::translate("HostedLibrary", "it is a 32-bit library, and %1, which runs it, %2.")
                          .arg(host, failure));

    if (loaded.status == HOST_LOADED)
        return;
    // argumentBytes is the stdcall suffix the host also tries: 0 for init_grafcet, 4 for
    // VerifCardOut.
    const auto noEntry = [](const char* entry, int argumentBytes) {
        return QCoreApplication::translate("HostedLibrary", "it has no entry point %1 (nor _%1@%2 or %1@%2).")
            .arg(QLatin1String(entry))
            .arg(argumentBytes);
    };
    switch (loaded.status) {
    // For this status, the answer's value carries the host's GetLastError.
    case HOST_NOT_LOADABLE:
        refuseLibrary(libraryPath,
                      QCoreApplication::translate("HostedLibrary", "it is a 32-bit library that does not load (%1).")
                          .arg(systemMessage(static_cast<DWORD>(loaded.value))));
    case HOST_NO_INIT_GRAFCET: refuseLibrary(libraryPath, noEntry("init_grafcet", 0));
    case HOST_NO_VERIF_CARD_OUT: refuseLibrary(libraryPath, noEntry("VerifCardOut", 4));
    default:
        refuseLibrary(libraryPath,
                      QCoreApplication::translate("HostedLibrary", "%1, which runs it, said what it never says (%2).")
                          .arg(host)
                          .arg(loaded.status));
    }
}

void HostedLibrary::init_grafcet()
{
    // Initialisation is bounded by initMs; card-out checks run with NoLimit.
    call(HOST_CALL_INIT_GRAFCET, 0, "init_grafcet", limits.initMs);
}

std::int32_t HostedLibrary::VerifCardOut(std::int32_t value)
{
    return call(HOST_CALL_VERIF_CARD_OUT, value, "VerifCardOut", NoLimit);
}

// Sends one request and reads exactly one answer under a single deadline. The pipe therefore
// carries at most one exchange at a time.
std::int32_t HostedLibrary::call(std::int32_t call, std::int32_t argument, const char* name, int limitMs)
{
    if (broken)
        failDuring(name);
    HostRequest request{call, argument};
    HostAnswer answer{};
    const QDeadlineTimer deadline(limitMs);
    if (!transfer(true, &request, sizeof request, deadline, limitMs) ||
        !transfer(false, &answer, sizeof answer, deadline, limitMs))
        failDuring(name);
    // A reply other than HOST_DONE means the two sides no longer agree on the exchange, so it
    // counts as a failure.
    if (answer.status != HOST_DONE) {
        failure = QCoreApplication::translate("HostedLibrary", "answered out of turn");
        failDuring(name);
    }
    return answer.value;
}

// Loops until all of size has moved, since one read or write may move only part: a 20-byte write
// that moves 12 bytes leaves 8 bytes for the next round.
bool HostedLibrary::transfer(bool sending, void* bytes, DWORD size, const QDeadlineTimer& deadline, int limitMs)
{
    auto* at = static_cast<char*>(bytes);
    while (size > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = transferred;
        // The event is manual-reset, so a signal left over from the previous operation would
        // otherwise look like this one completing.
        ResetEvent(transferred);
        BOOL done =
            sending ? WriteFile(pipe, at, size, nullptr, &overlapped) : ReadFile(pipe, at, size, nullptr, &overlapped);
        DWORD woke = WAIT_OBJECT_0;
        if (!done && GetLastError() == ERROR_IO_PENDING) {
            const HANDLE either[] = {transferred, process};
            // Wakes on completion, on the host's exit, or at the deadline.
            woke = WaitForMultipleObjects(2, either, FALSE, remainingMs(deadline));
            // After a cancel, GetOverlappedResult with bWait TRUE waits for the operation to
            // finish, so the stack OVERLAPPED and buffer are no longer in use on return. An
            // operation that completed in the race still counts as done.
            if (woke != WAIT_OBJECT_0)
                CancelIoEx(pipe, &overlapped);
            done = TRUE;
        }
        DWORD moved = 0;
        if (done)
            done = GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        if (!done && woke == WAIT_TIMEOUT) {
            // It stopped answering: it is ours to end.
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            failure = QCoreApplication::translate("HostedLibrary", "gave no answer within %1 s, and was stopped")
                          .arg(limitMs / 1000.0);
            return false;
        }
        // Reached when the operation fails outright, or when it is aborted because the host
        // exited. The host gets 2 s to yield an exit code; otherwise the pipe error is reported.
        if (!done) {
            // A host that ends breaks the pipe; its exit code says how it ended.
            const DWORD error = GetLastError();
            DWORD code = STILL_ACTIVE;
            if (WaitForSingleObject(process, 2000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code))
                failure = QCoreApplication::translate("HostedLibrary", "ended (exit code %1)").arg(exitCodeText(code));
            else
                failure =
                    QCoreApplication::translate("HostedLibrary", "broke the pipe to it (%1)").arg(systemMessage(error));
            return false;
        }
        at += moved;
        size -= moved;
    }
    return true;
}

void HostedLibrary::failDuring(const char* name)
{
    // Setting broken makes every later call throw at once and lets release skip its wait. failure
    // holds the reason set by transfer or call.
    broken = true;
    throw AutomateError(
        QCoreApplication::translate("HostedLibrary",
                                    "The automaton library %1 failed: grafcet-host32.exe, which runs it, %2 during "
                                    "%3. No card is dispensed after this. Restart the program; if it happens "
                                    "again, have the library checked.")
            .arg(libraryPath, failure, QLatin1String(name))
            .toStdString());
}
