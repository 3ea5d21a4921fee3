#pragma once

#include <QString>

#include <windows.h>

// Who other than the trusted accounts (the system, the administrators, the
// installer service and `user`) may change one step on the way to the site's
// library, by the step's owner and access list: replace the file, or rename,
// remove or re-permit the folder or what it holds, and where the folder holds
// the library (`holdsFile`), add a file beside it. Every kind of allow entry
// counts (plain, conditional, object); deny entries and entries that only
// pass on to children do not. Empty when no one.
QString untrustedWriter(PSECURITY_DESCRIPTOR descriptor, bool isFile, bool holdsFile, PSID user);
