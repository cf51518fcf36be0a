#pragma once

// The menu bar's command set as plain data: every menu, item, title, shortcut
// and enabled state is computed from the current models each time the menus
// are built, never stored. MacMenuBar turns it into a QMenuBar and rebuilds it
// when the app state changes.
//
// Shortcuts follow the desktop: the design's Command key is Ctrl, Option is
// Alt, Control is Meta. Two bindings moved to free keys: "Hide Sidebar"
// (Control-Command-S) is Ctrl+Alt+S and "Focus Timer Controls"
// (Control-Option-Command-F) is Ctrl+Alt+Shift+F, since desktops keep the
// Meta (Super) combinations for themselves.

#include "Pacted/AppState/MacAppState.h"

#include <QtCore/QString>
#include <QtGui/QKeySequence>

#include <functional>
#include <optional>

namespace pacted {

struct MacCommandItem {
    enum class Kind { action, separator, submenu, toggle };
    Kind kind = Kind::action;
    QString title;
    QKeySequence shortcut;
    bool enabled = true;
    bool checked = false; // toggles and picker options
    std::function<void()> action;
    QList<MacCommandItem> items; // submenus

    static MacCommandItem separator() { return MacCommandItem{Kind::separator, {}, {}, false, false, {}, {}}; }
};

struct MacCommandMenu {
    QString title;
    QList<MacCommandItem> items;
};

// What the focused views publish for the menus; absent when no focused view
// offers it.
struct MacFocusedCommands {
    struct DocFind {
        std::function<void()> show, next, previous;
    };
    struct Sidebar {
        bool committedOpen = false;
        std::function<void()> toggle;
    };
    struct SignOut {
        bool isAvailable = false;
        std::function<void()> run;
    };
    std::optional<DocFind> docFind;
    std::function<void()> printWholeNote;
    std::optional<Sidebar> sidebar;
    std::function<void()> notesSearchOpen;
    std::function<void()> tasksQuickFindOpen;
    std::optional<SignOut> signOut;
    // Adds or edits a link in the focused note text, when one is being edited.
    std::function<bool()> addLinkInFocusedNote;
};

// The focus timer as the Focus menu reads it.
struct MacFocusMenuState {
    bool isActive = false;
    bool paused = false;
    bool isCompleting = false;
    bool completionNeedsRetry = false;
    bool completionJustSaved = false;
    QString primaryTitle() const;
};

// The long-lived models and actions the command set works with. Collaborators
// the application does not have yet stay empty; their items are then disabled.
struct MacCommandModels {
    MacAppState *appState = nullptr;
    std::function<void()> checkForUpdates;
    std::function<void()> openCapture;               // the capture panel, entry point "menuBar"
    std::function<void(const QString &)> exportOpenDocument; // "markdown", "plainText", "pdf"
    bool docsEditorEnabled = true;
    bool habitBuilderEnabled = false;                 // the signed-in owner's flag
    std::optional<MacFocusMenuState> focus;
    std::function<void()> focusPrimaryAction, stopFocus, showFocusControls, keepNextHabit;
    std::function<bool()> calendarAllowedForAccount;  // signed in and the calendar open for the account
    std::optional<bool> selectedNoteStarred;          // none: no note selected
    std::optional<bool> selectedNotePinned;
    std::function<void()> toggleStar, togglePin;
};

namespace MacCommands {

QList<MacCommandMenu> menus(const MacCommandModels &models, const MacFocusedCommands &focused);

// Sets the Boolean property to true, silently when it is already.
void raiseFlag(MacAppState &state, void (MacAppState::*setter)(const bool &));
bool canZoomCalendar(const MacAppState &state);
// actual size (0), in (+1), out (-1)
void zoomCalendar(MacAppState &state, int step, const std::function<bool()> &calendarAllowedForAccount);

inline const QString helpBuildHabitSeed =
    QStringLiteral("Help me build one habit that fits my life. Ask me only what changes the design.");

} // namespace MacCommands

} // namespace pacted
