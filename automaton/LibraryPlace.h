#pragma once

#include <QString>

#include <memory>

class Automate;

// Where the site keeps its own automaton library: a folder that no
// installation, upgrade or removal of the program writes.
QString siteLibraryFolder();

// Why the library at `path` must not be loaded: someone other than the
// administrators (root) or the user running the program may replace the
// file, another file in its folder (which the system's loader takes what
// the library needs from), or a folder on the way to it (on Windows also: a
// step is a link, which may be pointed elsewhere). Empty when the library is
// safe to load. On Windows each file and folder checked is then held open
// for the program's life, so that none can be replaced, renamed or removed
// before the library is loaded, in the process or by its host; a refused way
// holds nothing.
QString unsafeLibraryReason(const QString& path);

// Why the program must not run from `programDir`, by the same rule: on
// Windows the system's loader takes the Qt libraries, their plug-ins and the
// 32-bit host from the program's own folder, which an unpacked zip may have
// put where every user may change files. Empty on Linux, where the program
// and Qt come from the system's folders.
QString unsafeProgramReason(const QString& programDir);

// The library at `path` run outside the program's process, by a host program
// beside it, where the program cannot load it itself (a 32-bit library under
// the 64-bit Windows program). Null when the program loads it itself.
std::unique_ptr<Automate> openInHost(const QString& path, const QString& programDir);

// Loads the library at `path` into the program's process, with what it needs
// taken from its own folder and the system's only (never from the current
// folder or PATH, where anyone may have put a DLL of that name); QLibrary,
// loading it next, finds it loaded. Where the system's loader already takes
// a library's needs from fixed places, it does nothing. Empty when loaded,
// else the system's reason.
QString loadInProcess(const QString& path);
