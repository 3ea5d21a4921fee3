#pragma once

#include <QString>

// Keeps a fatal error where the system keeps programs' errors, for the site's
// administrator once the operator has closed the message box: the Windows
// Application event log, under the source cvd-operator. On Linux the error
// line on standard error is that record (the desktop session's journal).
void logFatalError(const QString& text);
