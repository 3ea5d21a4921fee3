/*
 * Finds, vets and loads the site's automaton library. locate picks a path from the program's
 * folder and the site's folder. openAutomate refuses a path that is relative, missing or
 * changeable by untrusted writers. It then hands the path to a host when openInHost returns one,
 * and otherwise loads it in the process as a GrafcetLibrary. The constructor loads the file
 * through loadInProcess before QLibrary and resolves both entry points at once, so init_grafcet
 * and VerifCardOut call straight through. Every refusal is an AutomateError built by
 * refuseLibrary.
 */
#include "automaton/GrafcetLibrary.h"

#include "automaton/LibraryPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if !defined(CVD_LIBDIR_FROM_BINDIR) || !defined(CVD_LIBRARY_FILE)
#error "CVD_LIBDIR_FROM_BINDIR and CVD_LIBRARY_FILE come from the build"
#endif

namespace {

const char* const LibraryFile = CVD_LIBRARY_FILE;

} // namespace

void refuseLibrary(const QString& path, const QString& why)
{
    throw AutomateError(QCoreApplication::translate("GrafcetLibrary", "Cannot load the automaton library %1: %2")
                            .arg(path, why)
                            .toStdString());
}

void refuseUnsafeProgramFolder(const QString& programDir)
{
    const QString unsafe = unsafeProgramReason(programDir);
    if (!unsafe.isEmpty())
        throw AutomateError(QCoreApplication::translate(
                                "GrafcetLibrary", "The program will not run from %1, where others may change what it "
                                                  "loads: %2 Or install it with its installer.")
                                .arg(QDir::toNativeSeparators(programDir), unsafe)
                                .toStdString());
}

QString GrafcetLibrary::locate(const QString& programDir)
{
    // Installed: <prefix>/bin/cvd-operator and <prefix>/lib/cvd-operator-stand-in/libgrafcet.so
    // wherever the prefix is; on Windows the stand-in sits beside the program.
    QString standIn =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(CVD_LIBDIR_FROM_BINDIR "/") + LibraryFile));
    QString besideProgram = QDir::cleanPath(QDir(programDir).filePath(LibraryFile));
    // The copy beside the program is taken only when its path differs from the installed one. When
    // the two clean to the same path, that path is left for last and the site's folder is tried
    // first.
    if (besideProgram != standIn && QFileInfo::exists(besideProgram))
        return besideProgram;
    QString site = QDir(siteLibraryFolder()).filePath(LibraryFile);
    if (QFileInfo::exists(site))
        return site;
    // Returned even when it does not exist; openAutomate then refuses it and names the site's
    // folder.
    return standIn;
}

std::unique_ptr<Automate> openAutomate(const QString& path, const QString& programDir)
{
    const QFileInfo file(path);
    if (!file.isAbsolute())
        refuseLibrary(path, QCoreApplication::translate("GrafcetLibrary", "the path is not absolute."));
    if (!file.exists())
        refuseLibrary(path, QCoreApplication::translate("GrafcetLibrary", "no such file. Install the site's %1 in %2.")
                                .arg(QLatin1String(LibraryFile), QDir::toNativeSeparators(siteLibraryFolder())));
    // Whoever may write the library, or change a step of the way to it, may
    // run code as the operator: the way as given, and through its links.
    for (const QString& way : {QDir::cleanPath(path), file.canonicalFilePath()}) {
        const QString unsafe = unsafeLibraryReason(way);
        if (!unsafe.isEmpty())
            refuseLibrary(path, unsafe);
    }
    // The checks above run before either way of loading, so neither the host nor the process
    // receives a path that was not examined.
    if (std::unique_ptr<Automate> hosted = openInHost(path, programDir))
        return hosted;
    return std::make_unique<GrafcetLibrary>(path);
}

GrafcetLibrary::GrafcetLibrary(const QString& path)
{
    const QFileInfo file(path);
    // QLibrary gets the absolute path, so it never searches for the file.
    library.setFileName(file.absoluteFilePath());
    // All of the library's symbols are bound when it loads, so an unresolved one makes load() fail
    // here rather than at a later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // Loaded first, so that the library's own needs are taken from the fixed places before
    // QLibrary loads it.
    const QString unloadable = loadInProcess(library.fileName());
    if (!unloadable.isEmpty())
        refuseLibrary(
            path, QCoreApplication::translate("GrafcetLibrary", "it is not a loadable library (%1).").arg(unloadable));
    if (!library.load())
        refuseLibrary(path, QCoreApplication::translate("GrafcetLibrary", "it is not a loadable library (%1).")
                                .arg(library.errorString()));

    // resolve throws on a missing symbol, so both pointers are non-null once the constructor
    // returns, and the calls below need no check.
    initGrafcet = reinterpret_cast<InitGrafcet>(resolve("init_grafcet"));
    verifCardOut = reinterpret_cast<VerifCardOutFn>(resolve("VerifCardOut"));
}

QFunctionPointer GrafcetLibrary::resolve(const char* symbol)
{
    const QFunctionPointer entry = library.resolve(symbol);
    if (!entry)
        refuseLibrary(
            library.fileName(),
            QCoreApplication::translate("GrafcetLibrary", "it has no entry point %1.").arg(QLatin1String(symbol)));
    return entry;
}

void GrafcetLibrary::init_grafcet()
{
    initGrafcet();
}

std::int32_t GrafcetLibrary::VerifCardOut(std::int32_t value)
{
    return verifCardOut(value);
}
