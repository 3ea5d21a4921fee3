#include "automaton/LibraryPlace.h"

#include "automaton/AccessList.h"
#include "automaton/host32/HostedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

PSID userSid(const std::vector<BYTE>& user)
{
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// Steps checked and held open for the program's life, each once, by its
// path in lower case: a held file cannot be written, replaced or removed, a
// held folder cannot be renamed or removed (no one else gets write or delete
// access while we deny it), so the way the program then loads from is the
// way it checked.
QHash<QString, HANDLE>& heldSteps()
{
    static QHash<QString, HANDLE> held;
    return held;
}

// What one step is to the check: the rights that change it differ.
enum class Step { Folder, Holding, File, Beside };

// One check of a way: the steps it held first are let go again when the way
// is refused, so that a refused way keeps nothing held.
class Walk {
public:
    explicit Walk(PSID user)
        : user(user)
    {}
    ~Walk()
    {
        if (refused)
            for (const QString& key : taken)
                CloseHandle(heldSteps().take(key));
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Empty when the step is safe; else why not, with the command that mends it.
    QString examine(const QString& path, Step kind)
    {
        const QString why = check(QDir::toNativeSeparators(path), kind);
        refused = refused || !why.isEmpty();
        return why;
    }

private:
    HANDLE hold(const QString& step, bool isFile, DWORD* error)
    {
        const QString key = QDir::cleanPath(QDir::fromNativeSeparators(step)).toLower();
        if (const HANDLE held = heldSteps().value(key, nullptr))
            return held;
        const DWORD sharing = isFile ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
        const HANDLE handle =
            CreateFileW(reinterpret_cast<LPCWSTR>(step.utf16()), GENERIC_READ | READ_CONTROL, sharing, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            return nullptr;
        }
        heldSteps().insert(key, handle);
        taken.push_back(key);
        return handle;
    }

    // The step opened as itself, never through a link, with its owner and
    // access list read from that handle.
    QString check(const QString& step, Step kind)
    {
        const bool isFile = kind == Step::File || kind == Step::Beside;
        DWORD error = 0;
        const HANDLE handle = hold(step, isFile, &error);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle || !GetFileInformationByHandle(handle, &info))
            return QCoreApplication::translate("LibraryPlace", "%1 cannot be examined (%2).")
                .arg(step, qt_error_string(static_cast<int>(handle ? GetLastError() : error)));
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return QCoreApplication::translate(
                       "LibraryPlace", "%1 is a link (a junction or a symbolic link), which may be pointed elsewhere. "
                                       "Keep the library on a way of plain folders.")
                .arg(step);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD read =
            GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor);
        if (read != ERROR_SUCCESS)
            return QCoreApplication::translate("LibraryPlace", "%1 cannot be examined (%2).")
                .arg(step, qt_error_string(static_cast<int>(read)));
        const UntrustedWriter writer = untrustedWriter(descriptor, isFile, kind == Step::Holding, user);
        LocalFree(descriptor);
        if (writer.account.isEmpty())
            return {};
        const QString what = kind == Step::File ? QCoreApplication::translate("LibraryPlace", "the file")
                             : kind == Step::Beside
                                 ? QCoreApplication::translate("LibraryPlace", "the file %1").arg(step)
                                 : QCoreApplication::translate("LibraryPlace", "its folder %1").arg(step);
        return QCoreApplication::translate("LibraryPlace", "%1 may be changed by %2. %3 (%4).")
            .arg(what, writer.account,
                 writer.isOwner ? QCoreApplication::translate("LibraryPlace", "Give it to the administrators")
                                : QCoreApplication::translate("LibraryPlace", "Let only administrators change it"),
                 mendingCommand(writer, step, isFile));
    }

    PSID user;
    std::vector<QString> taken;
    bool refused = false;
};

// The folders from the root of the path's volume down to `path` itself: a
// drive's root ("C:/"), or a share's ("//server/share/") for a UNC path.
QStringList foldersDownTo(const QString& path)
{
    const QString clean = QDir::fromNativeSeparators(path);
    QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString step;
    if (clean.startsWith(QLatin1String("//")) && parts.size() >= 2) {
        step = QStringLiteral("//%1/%2/").arg(parts[0], parts[1]);
        parts.erase(parts.begin(), parts.begin() + 2);
    } else if (!parts.isEmpty()) {
        step = parts.takeFirst() + QLatin1Char('/');
    }
    QStringList folders{step};
    for (const QString& part : parts)
        folders << (step += part + QLatin1Char('/'));
    return folders;
}

// Every step from the volume's root down to the file, and every other file
// in the file's folder, where the system's loader looks for what the library
// needs: each belongs to the administrators, the system or the user running
// the program, and no one else may change it.
QString unsafeWay(Walk& walk, const QString& path)
{
    const QFileInfo file(path);
    const QStringList folders = foldersDownTo(file.absolutePath());
    for (int i = 0; i < folders.size(); ++i) {
        const QString why = walk.examine(folders[i], i == folders.size() - 1 ? Step::Holding : Step::Folder);
        if (!why.isEmpty())
            return why;
    }
    QString why = walk.examine(file.absoluteFilePath(), Step::File);
    QDirIterator beside(file.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (why.isEmpty() && beside.hasNext()) {
        const QString other = beside.next();
        if (other.compare(file.absoluteFilePath(), Qt::CaseInsensitive) != 0)
            why = walk.examine(other, Step::Beside);
    }
    return why;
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

QString unsafeLibraryReason(const QString& path)
{
    const std::vector<BYTE> user = currentUser();
    Walk walk(userSid(user));
    return unsafeWay(walk, path);
}

// The way to the program's folder, then every folder and file in it: the Qt
// libraries and plug-ins and the 32-bit host load from there.
QString unsafeProgramReason(const QString& programDir)
{
    const std::vector<BYTE> user = currentUser();
    Walk walk(userSid(user));
    const QStringList folders = foldersDownTo(programDir);
    QString why;
    for (int i = 0; why.isEmpty() && i < folders.size(); ++i)
        why = walk.examine(folders[i], i == folders.size() - 1 ? Step::Holding : Step::Folder);
    QDirIterator within(programDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (why.isEmpty() && within.hasNext()) {
        const QString entry = within.next();
        why = walk.examine(entry, within.fileInfo().isDir() ? Step::Holding : Step::Beside);
    }
    return why;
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
