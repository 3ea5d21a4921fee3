#include "automaton/LibraryPlace.h"

#include "automaton/Automate.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

QString siteLibraryFolder()
{
    return QStringLiteral(CVD_SITE_LIBRARY_DIR);
}

namespace {

// One step: it belongs to root or to the user running the program, and no
// one else may write it; a sticky folder (such as /tmp) may be written by
// all, since only the owner of an entry in it can rename or remove that
// entry, and the next step is checked in turn. Empty when safe.
QString unsafeStep(const QString& step, const QString& what)
{
    struct stat info {};
    if (lstat(step.toLocal8Bit().constData(), &info) != 0)
        return QCoreApplication::translate("LibraryPlace", "%1 cannot be examined.").arg(step);
    if (info.st_uid != 0 && info.st_uid != getuid())
        return QCoreApplication::translate("LibraryPlace",
                                           "%1 belongs to user %2, not to root or to the user running the program. "
                                           "Give it to root (sudo chown root %3).")
            .arg(what)
            .arg(info.st_uid)
            .arg(step);
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (S_ISLNK(info.st_mode) || !othersMayWrite || (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)))
        return {};
    return QCoreApplication::translate("LibraryPlace", "%1 may be written by others than its owner. Remove group and "
                                                       "world write permission (chmod go-w %2).")
        .arg(what, step);
}

} // namespace

// Every step from / down to the file, then every other file of its folder:
// the library may name its own folder as its run path ($ORIGIN) and load
// what it needs from there.
QString unsafeLibraryReason(const QString& path)
{
    const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString step = QStringLiteral("/");
    QString why = unsafeStep(step, QCoreApplication::translate("LibraryPlace", "its folder %1").arg(step));
    for (int i = 0; why.isEmpty() && i < steps.size(); ++i) {
        step = (i == 0 ? QString() : step) + QLatin1Char('/') + steps[i];
        why = unsafeStep(step, i == steps.size() - 1
                                   ? QCoreApplication::translate("LibraryPlace", "the file")
                                   : QCoreApplication::translate("LibraryPlace", "its folder %1").arg(step));
    }
    const QFileInfo file(path);
    QDirIterator beside(file.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (why.isEmpty() && beside.hasNext()) {
        const QString other = beside.next();
        if (other != file.absoluteFilePath())
            why = unsafeStep(other, QCoreApplication::translate("LibraryPlace", "the file %1").arg(other));
    }
    return why;
}

QString unsafeProgramReason(const QString&)
{
    return {};
}

// The Linux program is built for the machine its libraries are built for.
std::unique_ptr<Automate> openInHost(const QString&, const QString&)
{
    return nullptr;
}

// dlopen takes what a library needs from its run path and the system's
// folders, never from the current folder.
QString loadInProcess(const QString&)
{
    return {};
}
