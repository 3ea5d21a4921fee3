#pragma once

#include <QString>

#include <windows.h>

// Who other than the trusted accounts (the system, the administrators, the
// installer service and `user`) may change one step on the way to the site's
// library, by the step's owner and access list: replace the file, or rename,
// remove or re-permit the folder or what it holds, and where the folder holds
// the library (`holdsFile`), add a file beside it or change the files it
// passes its entries on to. Every kind of allow entry counts (plain,
// conditional, object); deny entries do not, nor entries that pass on to
// subfolders only or to whoever creates a file (CREATOR OWNER).
struct UntrustedWriter {
    // Empty when no one.
    QString account;
    // The account owns the step: it may give itself any right, so the mend
    // is to change the owner.
    bool isOwner = false;
};
UntrustedWriter untrustedWriter(PSECURITY_DESCRIPTOR descriptor, bool isFile, bool holdsFile, PSID user);

// The command that mends what `writer` says of the step at `path`: a new
// owner for an owner (who may give itself any right back), else an access
// list for the administrators alone.
QString mendingCommand(const UntrustedWriter& writer, const QString& path, bool isFile);
