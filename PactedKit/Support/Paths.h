#pragma once

#include <QtCore/QString>

namespace pacted {

// Where the app keeps its files.
//
//   applicationSupport()  $XDG_DATA_HOME/Pacted         (default ~/.local/share/Pacted)
//   caches()              $XDG_CACHE_HOME/Pacted        (default ~/.cache/Pacted)
//   appGroupContainer()   $XDG_DATA_HOME/Pacted/Group   shared with the widget process
//
// A root replaces both XDG base folders: with env PACTED_HOME=<root> (or
// setRootForTesting(<root>)) the folders are <root>/data/Pacted,
// <root>/cache/Pacted and <root>/data/Pacted/Group. setRootForTesting wins over
// the environment; an empty string goes back to the environment.
//
// Guarantees:
// - Every folder returned exists and has mode 0700 (created, or tightened, on
//   each call; a folder that cannot be created is logged and still returned so
//   the first write reports the real error).
// - Returned paths are absolute and have no trailing slash.
// - Thread-safe.
// - Test processes (pacted::isTesting()) never touch the user's real folders:
//   with no root set they use a private temporary root for the process,
//   removed at exit (pacted::test::TempHome gives each test its own).
class Paths
{
public:
    static QString applicationSupport();
    static QString caches();
    static QString appGroupContainer();

    // `applicationSupport()/<relative>`; creates the folder `relative` names
    // (0700). For per-feature folders such as "Journals" or "Notes/<user>".
    static QString applicationSupportFolder(const QString &relative);
    static QString cachesFolder(const QString &relative);
    static QString appGroupFolder(const QString &relative);

    // The root in use (override, PACTED_HOME, or a test process's private
    // root), empty when the XDG folders are used.
    static QString root();

    // Points every folder under `root` (empty: back to the environment).
    // Used by tests through pacted::test::TempHome.
    static void setRootForTesting(const QString &root);
    // The root set by setRootForTesting, empty when none.
    static QString rootForTesting();
    // Lets a test process use the XDG folders when no root is set (on by
    // default in test processes); for tests of the XDG rules themselves.
    static void setTestIsolation(bool isolated);
};

} // namespace pacted
