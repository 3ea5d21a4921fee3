/*
 * Decides from a file's or folder's security descriptor whether an account outside the trusted set
 * may change it, and builds an icacls command that takes that right away. untrustedWriter reads
 * the owner first and then the allow entries of the access list. It uses allowedAccount to find
 * each entry's account whatever the entry's layout, and isTrusted to skip trusted accounts.
 * accountName turns the first offending account into readable text, and mendingCommand is given
 * that result with the same path.
 */
#include "automaton/AccessList.h"

#include <QCoreApplication>

#include <sddl.h>

#include <cstring>

namespace {

// The well-known accounts that may own or write the way to the library, besides the user running the program.
bool isTrusted(PSID sid, PSID user)
{
    static const char* const TrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
        (user && EqualSid(sid, user)))
        return true;
    LPSTR text = nullptr;
    // text stays null when the conversion fails, so it is compared only on success and freed on
    // both paths.
    const bool installer = ConvertSidToStringSidA(sid, &text) && strcmp(text, TrustedInstaller) == 0;
    LocalFree(text);
    return installer;
}

QString accountName(PSID sid)
{
    // Both buffers hold 256 wide characters; when the lookup fails, for example for an unknown
    // account, the SID's string form is shown instead, or "?" when even that fails.
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    // On success domainSize is the domain's length, so an empty domain gives the bare name and any
    // other gives domain\name.
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return (domainSize > 0 ? QString::fromWCharArray(domain) + QLatin1Char('\\') : QString()) +
               QString::fromWCharArray(name);
    LPSTR text = nullptr;
    const QString shown = ConvertSidToStringSidA(sid, &text) ? QString::fromLatin1(text) : QStringLiteral("?");
    LocalFree(text);
    return shown;
}

// The account an allow entry of any kind grants its rights to; null for
// entries that grant nothing (deny, audit, labels).
PSID allowedAccount(ACE_HEADER* header)
{
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: // a condition decided at access time may hold
        return &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        // Object entries keep up to two GUIDs before the SID, each present only when its flag is
        // set, so the SID starts at ObjectType plus 0, 16 or 32 bytes.
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(header);
        auto* sid = reinterpret_cast<BYTE*>(&ace->ObjectType);
        if (ace->Flags & ACE_OBJECT_TYPE_PRESENT)
            sid += sizeof(GUID);
        if (ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
            sid += sizeof(GUID);
        return sid;
    }
    default: return nullptr;
    }
}

} // namespace

UntrustedWriter untrustedWriter(PSECURITY_DESCRIPTOR descriptor, bool isFile, bool holdsFile, PSID user)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL dacl = nullptr;
    // A descriptor that cannot be read counts as writable by anyone; isOwner stays false, so the
    // mend is a new access list.
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return {QCoreApplication::translate("AccessList", "anyone (its security descriptor cannot be read)")};
    // anyStep holds the rights that delete, re-permit, take over or fully write any step. A file
    // adds writing and appending its data, and a folder adds deleting what it holds. A folder
    // holding the library is thus checked against anyStep | FILE_DELETE_CHILD | FILE_ADD_FILE.
    constexpr DWORD anyStep = DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | GENERIC_WRITE;
    constexpr DWORD fileChanging = anyStep | FILE_WRITE_DATA | FILE_APPEND_DATA;
    DWORD changing = isFile ? fileChanging : anyStep | FILE_DELETE_CHILD;
    if (holdsFile)
        changing |= FILE_ADD_FILE; // a library beside it could be loaded in its stead
    // The owner is checked before the list because an owner can rewrite the list whatever it says;
    // an owner that reads as null is not counted.
    if (owner && !isTrusted(owner, user))
        return {accountName(owner) + QCoreApplication::translate("AccessList", " (its owner)"), true};
    // A missing or null access list grants every access to everyone.
    if (!present || !dacl)
        return {QCoreApplication::translate("AccessList", "everyone (it has no access list)")};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            continue;
        const PSID sid = allowedAccount(header);
        if (!sid || isTrusted(sid, user))
            continue;
        // Every allow entry keeps its mask right after its header.
        const ACCESS_MASK mask = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->Mask;
        // An inherit-only entry does not apply to the step itself, only to what is created below
        // it.
        const bool onTheStep = !(header->AceFlags & INHERIT_ONLY_ACE);
        // What the folder passes on to the files it holds is theirs too.
        const bool onItsFiles = holdsFile && (header->AceFlags & OBJECT_INHERIT_ACE) &&
                                !IsWellKnownSid(sid, WinCreatorOwnerSid) && !IsWellKnownSid(sid, WinCreatorGroupSid);
        // The first offending entry decides. Entries passed on to the files are tested against
        // fileChanging, since they land on files whatever the step itself is.
        if ((onTheStep && (mask & changing)) || (onItsFiles && (mask & fileChanging)))
            return {accountName(sid)};
    }
    // An empty account means no one outside the trusted set may change the step.
    return {};
}

QString mendingCommand(const UntrustedWriter& writer, const QString& path, bool isFile)
{
    if (writer.isOwner)
        return QStringLiteral("icacls \"%1\" /setowner *S-1-5-32-544").arg(path);
    // A folder's grants carry (OI)(CI) so they pass on to what it holds. /inheritance:r drops
    // inherited entries, and /grant:r replaces any explicit grant for the accounts named.
    const QString rights = isFile
                               ? QStringLiteral("*S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX")
                               : QStringLiteral("*S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX");
    return QStringLiteral("icacls \"%1\" /inheritance:r /grant:r %2").arg(path, rights);
}
