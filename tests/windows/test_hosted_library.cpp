// The site's 32-bit libraries, run by grafcet-host32.exe under the 64-bit
// program: the three ways a 32-bit build names its stdcall entry points,
// cdecl ones (called through the host's thunk), the 64-bit
// library still in process, and each way the host can fail.
#include "automaton/GrafcetLibrary.h"
#include "automaton/LibraryPlace.h"
#include "automaton/host32/HostedLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

QString besideTests(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The host inherits the script from the environment of its start.
std::unique_ptr<Automate> openScripted(const char* library, const char* script)
{
    qputenv("GRAFCET_SCRIPT", script);
    std::unique_ptr<Automate> automate = openInHost(besideTests(library), QCoreApplication::applicationDirPath());
    qunsetenv("GRAFCET_SCRIPT");
    return automate;
}

} // namespace

TEST(HostedLibrary, AnswersEachNameFormAsInProcess)
{
    // The MinGW build prints and reads its standard input in both entry
    // points, and answers one check 8 s late, which is waited for.
    const struct {
        const char* library;
        const char* script;
        std::vector<std::int32_t> answers;
    } rows[] = {
        {"grafcet32-msvc.dll", "2147483647,-2147483648,0,-2", {INT32_MAX, INT32_MIN, 0, -2, -2}},
        {"grafcet32-mingw.dll", "noisy,7,late,-2", {7, -2, -2}},
        {"grafcet32-plain.dll", "2147483647,-2147483648,0,-2", {INT32_MAX, INT32_MIN, 0, -2, -2}},
        {"grafcet32-cdecl.dll", "2147483647,-2147483648,0,-2", {INT32_MAX, INT32_MIN, 0, -2, -2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        const std::unique_ptr<Automate> automate = openScripted(row.library, row.script);
        ASSERT_NE(dynamic_cast<HostedLibrary*>(automate.get()), nullptr) << "a 32-bit library runs in the host";
        automate->init_grafcet();
        qint64 slowestMs = 0;
        for (std::int32_t expected : row.answers) {
            QElapsedTimer call;
            call.start();
            EXPECT_EQ(automate->VerifCardOut(5), expected);
            slowestMs = std::max(slowestMs, call.elapsed());
        }
        if (std::strstr(row.script, "late")) {
            EXPECT_GE(slowestMs, 8000);
        }

        // What one card-out check costs through the host.
        std::vector<qint64> costs;
        for (int i = 0; i < 500; ++i) {
            QElapsedTimer call;
            call.start();
            automate->VerifCardOut(5);
            costs.push_back(call.nsecsElapsed() / 1000);
        }
        std::sort(costs.begin(), costs.end());
        std::printf("%s: one VerifCardOut through the host: median %lld us, worst %lld us over %zu calls\n",
                    row.library, costs[costs.size() / 2], costs.back(), costs.size());
        EXPECT_LT(costs.back(), 2500000) << "the window stands still while a check runs";
    }
    // The 64-bit stand-in stays in the program's process.
    EXPECT_EQ(openInHost(besideTests("grafcet.dll"), QCoreApplication::applicationDirPath()), nullptr);
    GrafcetLibrary inProcess(besideTests("grafcet.dll"));
    inProcess.init_grafcet();
    EXPECT_EQ(inProcess.VerifCardOut(5), -2);
}

TEST(HostedLibrary, FailuresNameTheLibraryAndTheCause)
{
    QTemporaryDir dir;
    const QString brokenPath = dir.filePath("grafcet32-broken.dll");
    ASSERT_TRUE(QFile::copy(besideTests("grafcet32-mingw.dll"), brokenPath));
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.resize(1024)) << "its PE header says i386, the rest is gone";

    struct Case {
        const char* host;
        const char* library;
        const char* script;
        int callsBeforeFailure; // -1: it fails before any card-out check
        const char* says;
        HostedLibrary::TimeLimits limits = HostedLibrary::DefaultLimits;
        // The names a pipe of this process had when they were made from its
        // number are taken first, as any user of the desk could.
        bool oldNamesTaken = false;
    };
    const Case cases[] = {
        {"no-such-host.exe", "grafcet32-mingw.dll", "", -1, "no-such-host.exe, and that cannot start"},
        {"grafcet-host32.exe", "", "", -1, "it is a 32-bit library that does not load"},
        {"grafcet-host32.exe", "grafcet32-noverif.dll", "", -1, "it has no entry point VerifCardOut"},
        {"grafcet-host32.exe", "grafcet32-plain.dll", "7,exit", 1, "ended (exit code 3) during VerifCardOut"},
        {"grafcet-host32.exe",
         "grafcet32-plain.dll",
         "stall",
         -1,
         "2 s, and was stopped during init_grafcet",
         {20000, 2000}},
        {"grafcet-host32.exe", "grafcet32-plain.dll", "7,exit", 1, "ended (exit code 3)", HostedLibrary::DefaultLimits,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        qputenv("GRAFCET_SCRIPT", c.script);
        std::vector<HANDLE> taken;
        for (int made = 1; c.oldNamesTaken && made <= 64; ++made) {
            const auto name = QStringLiteral("\\\\.\\pipe\\cvd-operator-grafcet-host-%1-%2").arg(GetCurrentProcessId());
            taken.push_back(CreateNamedPipeW(name.arg(made).toStdWString().c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                             1, 16, 16, 0, nullptr));
        }
        QElapsedTimer took;
        took.start();
        try {
            const QString library = *c.library ? besideTests(c.library) : brokenPath;
            HostedLibrary hosted(besideTests(c.host), library, c.limits);
            hosted.init_grafcet();
            ASSERT_GE(c.callsBeforeFailure, 0) << "it loaded";
            for (int call = 0; call < c.callsBeforeFailure; ++call)
                EXPECT_EQ(hosted.VerifCardOut(5), 7);
            took.start();
            try {
                hosted.VerifCardOut(5);
                ADD_FAILURE() << "the call answered";
            } catch (const AutomateError& error) {
                EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
                EXPECT_NE(std::string(error.what()).find("No card is dispensed"), std::string::npos);
            }
            EXPECT_THROW(hosted.VerifCardOut(5), AutomateError) << "a failed host answers no more";
        } catch (const AutomateError& error) {
            EXPECT_EQ(c.callsBeforeFailure, -1) << error.what();
            EXPECT_NE(std::string(error.what()).find(*c.library ? c.library : "grafcet32-broken.dll"),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        qunsetenv("GRAFCET_SCRIPT");
        for (HANDLE pipe : taken)
            CloseHandle(pipe);
        EXPECT_LT(took.elapsed(), 10000);
    }
}
