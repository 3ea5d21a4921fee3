/*
 * Integration tests for loading the automaton library and for the program that depends on it.
 * openAutomate must refuse a library that is missing, unloadable, lacks an entry point, has an
 * unresolved symbol, is given by a relative path, or is reachable through files or folders that
 * others may write. expectRefused checks that each refusal names the path and its cause. copyInto
 * places the built test libraries in temporary folders. runProgram starts the operator program
 * offscreen, and its results show whether the program ended with status 1 or kept serving its
 * window until it was killed.
 */
#include "automaton/GrafcetLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The library's own folder is passed as the second argument. If the call returns, the failure is
// recorded and the test goes on. Exceptions other than AutomateError propagate out of this helper.
void expectRefused(const QString& path, const std::string& says)
{
    try {
        openAutomate(path, QFileInfo(path).path());
        ADD_FAILURE() << "loaded " << path.toStdString();
    } catch (const AutomateError& error) {
        const std::string text = error.what();
        // Both checks must hold: the message names the exact path given and contains the expected
        // phrase.
        EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
        EXPECT_NE(text.find(says), std::string::npos) << text;
    }
}

QString copyInto(const QTemporaryDir& dir, const QString& from, const QString& name)
{
    QString to = dir.filePath(name);
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    return to;
}

// When ranUntilKilled is true, exitCode is whatever QProcess reports for a killed process, not a
// status chosen by the program.
struct ProgramRun {
    int exitCode;
    QString errors;
    bool ranUntilKilled;
};

// Runs a copy of the program, offscreen, for at most `ms` milliseconds.
ProgramRun runProgram(const QString& program, const QString& workDir, const QStringList& environment, int ms)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program build its window without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.start(program, {});
    // A false result means the time limit ran out while the program was still running.
    const bool ended = process.waitForFinished(ms);
    if (!ended) {
        process.kill();
        // Waiting again after the kill lets the exit code and standard error be collected.
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()), !ended};
}

} // namespace

TEST(Loading, TheStandInLoadsAndAnswers)
{
    GrafcetLibrary library(STANDIN_LIBRARY);
    library.init_grafcet();
    // Loaded and initialised, this library answers a card-out check of 5 with -2.
    EXPECT_EQ(library.VerifCardOut(5), -2);
}

TEST(Loading, RefusesWhatIsNotACompleteLibrary)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("libgrafcet.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();

    // The message for a missing file includes where the site's library must be installed.
    expectRefused(dir.filePath("missing.so"),
                  "no such file. Install the site's libgrafcet.so in /usr/local/lib/cvd-operator.");
    expectRefused(dir.filePath("libgrafcet.so"), "not a loadable library");
    expectRefused(copyInto(dir, NO_VERIF_LIBRARY, "noverif.so"), "no entry point VerifCardOut");
    expectRefused(copyInto(dir, NO_INIT_LIBRARY, "noinit.so"), "no entry point init_grafcet");
    // Bound at load: a lazily bound library would crash at its first VerifCardOut.
    expectRefused(copyInto(dir, UNRESOLVED_LIBRARY, "unresolved.so"), "grafcet_symbol_nobody_defines");
    // A relative name is refused outright, whatever the current directory holds.
    expectRefused("libgrafcet.so", "not absolute");
}

TEST(Loading, RefusesALibraryOthersMayWrite)
{
    QTemporaryDir dir;
    const QString library = copyInto(dir, STANDIN_LIBRARY, "libgrafcet.so");
    // 0664 lets the group write and 0646 lets others write; each mode alone is enough to refuse.
    for (mode_t mode : {0664, 0646}) {
        chmod(library.toLocal8Bit().constData(), mode);
        expectRefused(library, "may be written by others");
    }
    chmod(library.toLocal8Bit().constData(), 0644);
    // A folder that anyone may write, without the sticky bit, is refused with the message naming
    // "its folder". Mode 0755 is restored before the next check.
    chmod(dir.path().toLocal8Bit().constData(), 0777);
    expectRefused(library, "its folder");
    chmod(dir.path().toLocal8Bit().constData(), 0755);
    // What the library may load from its own folder ($ORIGIN) is held to the same rule.
    const QString helper = copyInto(dir, STANDIN_LIBRARY, "libhelper.so");
    chmod(helper.toLocal8Bit().constData(), 0666);
    expectRefused(library, "the file " + helper.toStdString() + " may be written by others");
    chmod(helper.toLocal8Bit().constData(), 0644);
    // The same folder with sound modes now loads, even though its parent temporary folder is
    // writable by all.
    EXPECT_NO_THROW(openAutomate(library, dir.path())) << "under /tmp: a sticky folder others may write is no danger";

    // A link that leads through a folder others may write, or a link found in one.
    QTemporaryDir open;
    chmod(open.path().toLocal8Bit().constData(), 0777);
    const QString inOpen = copyInto(open, STANDIN_LIBRARY, "libgrafcet.so");
    QFile::link(inOpen, dir.filePath("to-open.so"));
    // This link sits in a sound folder and leads into the open one.
    expectRefused(dir.filePath("to-open.so"), "its folder " + open.path().toStdString());
    QFile::link(library, open.filePath("to-sound.so"));
    // This link sits in the open folder and leads to a sound file. Both cases name the open
    // folder.
    expectRefused(open.filePath("to-sound.so"), "its folder " + open.path().toStdString());

    // A step that belongs to someone else.
    if (getuid() == 0) {
        ASSERT_EQ(chown(dir.path().toLocal8Bit().constData(), 65534, 65534), 0);
        expectRefused(library, "belongs to user 65534");
        // The advice, run as it is given, mends it.
        try {
            openAutomate(library, dir.path());
        } catch (const AutomateError& error) {
            // The advice is the text after "(sudo ", minus its last two characters. The shell must
            // run it with status 0, and the load must then succeed. If openAutomate did not throw,
            // only the check after the catch runs.
            const QString advice = QString::fromUtf8(error.what()).section(QStringLiteral("(sudo "), 1).chopped(2);
            EXPECT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), advice}), 0) << error.what();
        }
        EXPECT_NO_THROW(openAutomate(library, dir.path()));
    }
}

TEST(Loading, ProgramWithoutItsLibraryEndsWithStatusOne)
{
    QTemporaryDir dir;
    const QString program = copyInto(dir, OPERATOR_PROGRAM, "cvd-operator");
    copyInto(dir, NO_VERIF_LIBRARY, "libgrafcet.so");
    // A library lacking VerifCardOut sits beside the program. The program must end within 10 s,
    // naming the library's full path and the missing entry point.
    const ProgramRun run = runProgram(program, dir.path(), {}, 10000);
    EXPECT_FALSE(run.ranUntilKilled) << "the window must not be served";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(dir.filePath("libgrafcet.so"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("VerifCardOut")) << run.errors.toStdString();
}

// A libgrafcet.so in the current directory, or reached through an empty
// element of LD_LIBRARY_PATH, is never loaded: only the one beside the program.
TEST(Loading, DecoysAreNeverLoaded)
{
    QTemporaryDir programDir, workDir;
    const QString program = copyInto(programDir, OPERATOR_PROGRAM, "cvd-operator");
    copyInto(workDir, DECOY_LIBRARY, "libgrafcet.so");

    // Without its own library the program must fail rather than take the decoy.
    const ProgramRun alone = runProgram(program, workDir.path(), {"LD_LIBRARY_PATH=:" + workDir.path()}, 10000);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_FALSE(QFile::exists(workDir.filePath("decoy-was-loaded")));

    copyInto(programDir, STANDIN_LIBRARY, "libgrafcet.so");
    // With its own library present, the program keeps running for the full 1.5 s and is killed,
    // and the decoy still leaves no marker.
    const ProgramRun withOwn = runProgram(program, workDir.path(), {"LD_LIBRARY_PATH=:" + workDir.path()}, 1500);
    EXPECT_TRUE(withOwn.ranUntilKilled) << withOwn.errors.toStdString();
    EXPECT_FALSE(QFile::exists(workDir.filePath("decoy-was-loaded")));
}
