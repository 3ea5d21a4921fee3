#include "platform/ErrorLog.h"

void logFatalError(const QString&)
{
    // The session's journal already has the line the program wrote on
    // standard error.
}
