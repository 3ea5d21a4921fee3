// The site's library on Windows: who may change the way to it, by owner and
// access list (security descriptors written as SDDL, and the entry SDDL
// cannot write under Wine, built by hand), and where what it needs is found.
#include "automaton/AccessList.h"
#include "automaton/GrafcetLibrary.h"
#include "automaton/LibraryPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Descriptor {
    std::vector<BYTE> bytes;
    PSECURITY_DESCRIPTOR get() { return bytes.data(); }
};

Descriptor fromSddl(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &made, &size)) {
        ADD_FAILURE() << "Wine cannot read the SDDL " << QString::fromWCharArray(sddl).toStdString();
        return {};
    }
    Descriptor descriptor{std::vector<BYTE>(static_cast<BYTE*>(made), static_cast<BYTE*>(made) + size)};
    LocalFree(made);
    return descriptor;
}

// Owned by the administrators, with one allow entry of everyone's written
// by hand (SDDL under Wine knows neither conditions nor object entries), or
// with no access list at all.
struct Handmade {
    enum Entry { Conditional, Object, NoList };
    BYTE owner[SECURITY_MAX_SID_SIZE];
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    std::vector<BYTE> acl = std::vector<BYTE>(256);
    SECURITY_DESCRIPTOR descriptor;

    explicit Handmade(Entry entry)
    {
        DWORD size = sizeof owner;
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, owner, &size);
        size = sizeof everyone;
        CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
        auto* list = reinterpret_cast<PACL>(acl.data());
        InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION_DS);
        // Full control for everyone: on a condition decided at each access,
        // or for one type of object (its GUID before the account).
        const char condition[] = {'a', 'r', 't', 'x'}; // an empty conditional expression
        const struct {
            DWORD flags = ACE_OBJECT_TYPE_PRESENT;
            GUID type{0x4828cc14, 0x1437, 0x45bc, {0x9b, 0x07, 0xad, 0x6f, 0x01, 0x5e, 0x5f, 0x28}};
        } object;
        if (entry == Conditional)
            add(list, ACCESS_ALLOWED_CALLBACK_ACE_TYPE, nullptr, 0, condition, sizeof condition);
        if (entry == Object)
            add(list, ACCESS_ALLOWED_OBJECT_ACE_TYPE, &object, sizeof object, nullptr, 0);
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
        SetSecurityDescriptorDacl(&descriptor, TRUE, entry == NoList ? nullptr : list, FALSE);
    }

    // An entry: its header and mask, `before`, everyone's account, `after`.
    void add(PACL list, BYTE type, const void* before, size_t beforeSize, const void* after, size_t afterSize)
    {
        const DWORD sidSize = GetLengthSid(everyone);
        std::vector<BYTE> ace(sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + beforeSize + sidSize + afterSize);
        auto* header = reinterpret_cast<ACE_HEADER*>(ace.data());
        header->AceType = type;
        header->AceSize = static_cast<WORD>(ace.size());
        BYTE* at = ace.data() + sizeof(ACE_HEADER);
        const ACCESS_MASK full = FILE_ALL_ACCESS;
        std::memcpy(at, &full, sizeof full);
        at += sizeof full;
        if (before)
            std::memcpy(at, before, beforeSize);
        CopySid(sidSize, at + beforeSize, everyone);
        if (after)
            std::memcpy(at + beforeSize + sidSize, after, afterSize);
        AddAce(list, ACL_REVISION_DS, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size()));
    }
};

} // namespace

TEST(LibraryPlace, WhoMayChangeAStepOnTheWay)
{
    // Folders on the way (the last one holds the library), and the file.
    enum Kind { Above, Holding, File };
    const wchar_t* const user = L"S-1-5-21-1-2-3-1001"; // the account running the program
    struct Row {
        const char* what;
        const wchar_t* sddl;
        Kind kind;
        const char* writer; // part of the account named, or "" when no one
        const char* mend;   // part of the command that mends it
    } const rows[] = {
        {"administrators and the system only", L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)", Holding, "", ""},
        {"owned by Users", L"O:BUD:(A;;FA;;;SY)", Above, "Users (its owner)", "/setowner *S-1-5-32-544"},
        {"owned by TrustedInstaller", L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;SY)",
         File, "", ""},
        {"the running user's own, with full control", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)", File, "",
         ""},
        {"Users may add a file beside the library", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", Holding, "Users",
         "/grant:r *S-1-5-32-544:(OI)(CI)F"},
        {"Users may add a file to a folder above", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", Above, "", ""},
        {"Users may remove what the folder holds", L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", Above, "Users", ""},
        {"CREATOR OWNER, passed on to children only", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CO)", Holding, "", ""},
        {"Users may modify the files the folder holds", L"O:BAD:(A;;FA;;;BA)(A;OIIO;0x1301bf;;;BU)", Holding, "Users",
         ""},
        {"Users may modify what a folder above passes on", L"O:BAD:(A;;FA;;;BA)(A;OIIO;0x1301bf;;;BU)", Above, "", ""},
        {"a deny entry for Users", L"O:BAD:(A;;FA;;;BA)(D;;FA;;;BU)", Holding, "", ""},
        {"Users may write the file", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", File, "Users", "/grant:r *S-1-5-32-544:F"},
        {"Users may append to the file", L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;BU)", File, "Users", ""},
        {"Users may delete the file", L"O:BAD:(A;;FA;;;BA)(A;;0x10000;;;BU)", File, "Users", ""},
        {"Users may change the file's permissions", L"O:BAD:(A;;FA;;;BA)(A;;0x40000;;;BU)", File, "Users", ""},
        {"Users may take the file's ownership", L"O:BAD:(A;;FA;;;BA)(A;;0x80000;;;BU)", File, "Users", ""},
    };
    for (const Row& row : rows) {
        Descriptor descriptor = fromSddl(row.sddl);
        Descriptor running = fromSddl((std::wstring(L"O:") + user).c_str());
        if (descriptor.bytes.empty() || running.bytes.empty())
            continue;
        PSID userSid = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(running.get(), &userSid, &defaulted);
        const UntrustedWriter writer =
            untrustedWriter(descriptor.get(), row.kind == File, row.kind == Holding, userSid);
        EXPECT_EQ(writer.account.isEmpty(), !*row.writer) << row.what << ": " << writer.account.toStdString();
        EXPECT_TRUE(writer.account.contains(QLatin1String(row.writer)))
            << row.what << ": " << writer.account.toStdString();
        EXPECT_TRUE(mendingCommand(writer, QStringLiteral("C:\\x"), row.kind == File).contains(QLatin1String(row.mend)))
            << row.what << ": " << mendingCommand(writer, QStringLiteral("C:\\x"), row.kind == File).toStdString();
    }
    const struct {
        const char* what;
        Handmade::Entry entry;
        const char* writer;
    } handmade[] = {
        {"a conditional allow entry for everyone", Handmade::Conditional, "Everyone"},
        {"an object allow entry for everyone", Handmade::Object, "Everyone"},
        {"no access list at all", Handmade::NoList, "everyone (it has no access list)"},
    };
    for (const auto& row : handmade) {
        Handmade made(row.entry);
        const QString writer = untrustedWriter(&made.descriptor, false, false, nullptr).account;
        EXPECT_TRUE(writer.contains(QLatin1String(row.writer))) << row.what << ": " << writer.toStdString();
    }
}

TEST(LibraryPlace, WhatTheLibraryNeedsComesFromItsOwnFolder)
{
    // grafcet_helper.dll lies beside the library only: not in the program's
    // folder, the current one or PATH.
    GrafcetLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/with-helper/grafcet.dll"));
    library.init_grafcet();
    EXPECT_EQ(library.VerifCardOut(5), 42);
}

TEST(LibraryPlace, TheWayStaysAsCheckedUntilTheProgramEnds)
{
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); };
    // Under C:\, which only the administrators and the user may change.
    QTemporaryDir made(QStringLiteral("C:/cvd-held-way-XXXXXX"));
    made.setAutoRemove(false); // held until the suite ends
    const QString folder = made.path();
    const QString library = folder + QStringLiteral("/grafcet.dll");
    ASSERT_TRUE(made.isValid());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/grafcet.dll"), library));
    ASSERT_EQ(unsafeLibraryReason(library).toStdString(), "");

    const HANDLE writing =
        CreateFileW(native(library).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writing, INVALID_HANDLE_VALUE) << "the checked library could be opened for writing";
    if (writing != INVALID_HANDLE_VALUE)
        CloseHandle(writing);
    EXPECT_FALSE(MoveFileW(native(folder).c_str(), native(folder + QStringLiteral("-moved")).c_str()))
        << "a folder on the checked way could be renamed";
    DWORD handles = 0, handlesAgain = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    EXPECT_EQ(unsafeLibraryReason(library).toStdString(), "");
    GetProcessHandleCount(GetCurrentProcess(), &handlesAgain);
    if (handles > 0) { // (Wine counts no handles: a desk shows that row.)
        EXPECT_EQ(handlesAgain, handles) << "a step checked again was held again";
    }

    // A refused way holds nothing: its folder may still be renamed.
    QTemporaryDir refused(QStringLiteral("C:/cvd-refused-way-XXXXXX"));
    EXPECT_TRUE(unsafeLibraryReason(refused.filePath(QStringLiteral("missing.dll")))
                    .contains(QLatin1String("cannot be examined")));
    EXPECT_TRUE(MoveFileW(native(refused.path()).c_str(), native(refused.path() + QStringLiteral("-moved")).c_str()))
        << "a refused way stayed held";
    MoveFileW(native(refused.path() + QStringLiteral("-moved")).c_str(), native(refused.path()).c_str());
    // A share's way begins at the share, not at a folder of the server's name.
    EXPECT_TRUE(unsafeLibraryReason(QStringLiteral("//cvd-no-server/site/grafcet.dll"))
                    .startsWith(QLatin1String("\\\\cvd-no-server\\site\\ cannot be examined")))
        << unsafeLibraryReason(QStringLiteral("//cvd-no-server/site/grafcet.dll")).toStdString();

    // A link on the way, where Wine can make one.
    const QString link = folder + QStringLiteral("-link");
    // (Wine 8 says it made one and makes nothing.)
    if (CreateSymbolicLinkW(native(link).c_str(), native(folder).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        QFileInfo::exists(link))
        EXPECT_TRUE(unsafeLibraryReason(link + QStringLiteral("/grafcet.dll")).contains(QLatin1String("is a link")))
            << unsafeLibraryReason(link + QStringLiteral("/grafcet.dll")).toStdString();
    else
        std::printf("No symbolic link under this Wine: a desk's NTFS shows that row.\n");
}
