#include "automaton/LibraryPlace.h"

#include "automaton/AccessList.h"
#include "automaton/host32/HostedLibrary.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>
#include <vector>

namespace {

std::vector<BYTE> currentUser()
{
    HANDLE token = nullptr;
    std::vector<BYTE> info(256);
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    if (!GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size))
        info.clear();
    CloseHandle(token);
    return info;
}

// Steps checked and held open for the program's life: a held file cannot be
// written, replaced or removed, a held folder cannot be renamed or removed
// (no one else gets write or delete access while we deny it), so the way the
// program then loads from is the way it checked.
std::vector<HANDLE>& heldSteps()
{
    static std::vector<HANDLE> held;
    return held;
}

// One step opened as itself, never through a link, with its owner and access
// list read from that handle. Empty when the step is safe; else why not.
QString examine(const QString& step, bool isFile, bool holdsFile, PSID user)
{
    const DWORD sharing = isFile ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(step.utf16()), GENERIC_READ | READ_CONTROL, sharing, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return QStringLiteral("%1 cannot be examined (%2).")
            .arg(step, qt_error_string(static_cast<int>(GetLastError())));
    heldSteps().push_back(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return QStringLiteral("%1 cannot be examined (%2).")
            .arg(step, qt_error_string(static_cast<int>(GetLastError())));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("%1 is a link (a junction or a symbolic link), which may be pointed elsewhere. Keep the "
                              "library on a way of plain folders.")
            .arg(step);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (read != ERROR_SUCCESS)
        return QStringLiteral("%1 cannot be examined (%2).").arg(step, qt_error_string(static_cast<int>(read)));
    const QString writer = untrustedWriter(descriptor, isFile, holdsFile, user);
    LocalFree(descriptor);
    if (writer.isEmpty())
        return {};
    if (isFile)
        return QStringLiteral("the file may be changed by %1. Let only administrators change it "
                              "(icacls \"%2\" /inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX).")
            .arg(writer, step);
    return QStringLiteral("its folder %1 may be changed by %2. Let only administrators change it "
                          "(icacls \"%1\" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F "
                          "*S-1-5-32-545:(OI)(CI)RX).")
        .arg(step, writer);
}

} // namespace

QString siteLibraryFolder()
{
    PWSTR programData = nullptr;
    QString folder = QStringLiteral("C:/ProgramData");
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData) == S_OK)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(programData));
    CoTaskMemFree(programData);
    return folder + QStringLiteral("/cvd-operator");
}

// Every step from the drive's root down to the file: each belongs to the
// administrators, the system or the user running the program, and no one
// else may change it.
QString unsafeLibraryReason(const QString& path)
{
    const std::vector<BYTE> user = currentUser();
    const PSID userSid =
        user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(const_cast<BYTE*>(user.data()))->User.Sid;
    const QStringList steps = QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString step;
    for (int i = 0; i < steps.size(); ++i) {
        step += steps[i] + QLatin1Char('/');
        const bool isFile = i == steps.size() - 1;
        const QString why =
            examine(QDir::toNativeSeparators(isFile ? step.chopped(1) : step), isFile, i == steps.size() - 2, userSid);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

namespace {

constexpr quint16 I386 = 0x014c;
const char* const HostProgram = "grafcet-host32.exe";

// The machine a library is built for, from its PE header; 0 for a file that
// is no Windows library, which the loader then refuses.
quint16 peMachine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || !dosHeader.startsWith("MZ"))
        return 0;
    const quint32 peHeaderAt = qFromLittleEndian<quint32>(dosHeader.constData() + 0x3c);
    if (!file.seek(peHeaderAt))
        return 0;
    const QByteArray peHeader = file.read(6);
    if (peHeader.size() < 6 || !peHeader.startsWith(QByteArray("PE\0\0", 4)))
        return 0;
    return qFromLittleEndian<quint16>(peHeader.constData() + 4);
}

} // namespace

// A site that comes from the 32-bit program of old has a 32-bit library,
// which a 64-bit process cannot load: a 32-bit host of ours runs it.
std::unique_ptr<Automate> openInHost(const QString& path, const QString& programDir)
{
    if (peMachine(path) != I386)
        return nullptr;
    return std::make_unique<HostedLibrary>(QDir(programDir).filePath(QLatin1String(HostProgram)), path);
}

// LoadLibrary, which QLibrary calls, looks for what a library needs in the
// program's folder, the current one and PATH, and not in the library's own.
// Loaded for the program's life, as QLibrary keeps it.
QString loadInProcess(const QString& path)
{
    const auto native = QDir::toNativeSeparators(path);
    if (LoadLibraryExW(reinterpret_cast<LPCWSTR>(native.utf16()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32))
        return {};
    return qt_error_string(static_cast<int>(GetLastError()));
}
