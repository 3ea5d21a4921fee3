/*
 * Decides whether a site library can be loaded, and gives the folder where it is kept.
 * unsafeLibraryReason walks the library's path from the drive's root down, builds each step's
 * path, and passes it with the running user's SID to untrustedWriter from AccessList.h. It stops
 * at the first step that cannot be read or that names a writer, and returns a message for that
 * step. An empty result means every step passed.
 */
#include "LibraryPlace.h"
#include "AccessList.h"

#include <QDir>
#include <QStringList>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>
#include <vector>

namespace {

std::vector<BYTE> currentUser()
{
    // The 256 bytes hold the TOKEN_USER record and the SID that follows it. If they are too few,
    // GetTokenInformation fails and the user comes back empty.
    HANDLE token = nullptr;
    std::vector<BYTE> info(256);
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // On failure the buffer is emptied, so the caller passes a null SID.
    if (!GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size))
        info.clear();
    CloseHandle(token);
    return info;
}

// The owner and access list of one step on the way, read through its path.
QString untrustedWriterOf(const QString& step, bool isFile, bool holdsFile, PSID user, bool& examined)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // examined tells "no writer found" (empty result, true) apart from "could not be read" (empty
    // result, false).
    examined = GetNamedSecurityInfoW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(step).utf16()), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                     nullptr, &descriptor) == ERROR_SUCCESS;
    if (!examined)
        return {};
    const QString writer = untrustedWriter(descriptor, isFile, holdsFile, user);
    // The descriptor from GetNamedSecurityInfoW is the caller's to free with LocalFree.
    LocalFree(descriptor);
    return writer;
}

} // namespace

QString siteLibraryFolder()
{
    PWSTR programData = nullptr;
    // Used when the known-folder lookup fails.
    QString folder = QStringLiteral("C:/ProgramData");
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData) == S_OK)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(programData));
    // The shell wants the string freed whatever the outcome. It may still be null here.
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
    // For example, "C:\ProgramData\cvd-operator\site.dll" gives "C:", "ProgramData",
    // "cvd-operator" and "site.dll". The steps examined are then "C:\", "C:\ProgramData\",
    // "C:\ProgramData\cvd-operator\" and "C:\ProgramData\cvd-operator\site.dll".
    const QStringList steps = QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString step;
    for (int i = 0; i < steps.size(); ++i) {
        step += steps[i] + QLatin1Char('/');
        const bool isFile = i == steps.size() - 1;
        const QString shown = QDir::toNativeSeparators(isFile ? step.chopped(1) : step);
        bool examined = false;
        // holdsFile is true only for the folder right above the file.
        const QString writer = untrustedWriterOf(shown, isFile, i == steps.size() - 2, userSid, examined);
        if (!examined)
            return QStringLiteral("%1 cannot be examined.").arg(shown);
        if (writer.isEmpty())
            continue;
        if (isFile)
            return QStringLiteral(
                       "the file may be changed by %1. Let only administrators change it "
                       "(icacls \"%2\" /inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX).")
                .arg(writer, shown);
        // The message names the first folder found that another may change, and carries an icacls
        // command for it.
        return QStringLiteral("its folder %1 may be changed by %2. Let only administrators change it "
                              "(icacls \"%1\" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F "
                              "*S-1-5-32-545:(OI)(CI)RX).")
            .arg(shown, writer);
    }
    return {};
}
