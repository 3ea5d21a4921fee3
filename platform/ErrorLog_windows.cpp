#include "platform/ErrorLog.h"

#include "platform/windows/messages.h"

#include <windows.h>

#include <string>

void logFatalError(const QString& text)
{
    // The installer registers the source and its message table (the
    // program's own resource); without it, Event Viewer still shows the text.
    HANDLE source = RegisterEventSourceW(nullptr, L"cvd-operator");
    if (!source)
        return;
    const std::wstring line = text.toStdWString();
    LPCWSTR strings[] = {line.c_str()};
    ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, CVD_FATAL_ERROR, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}
