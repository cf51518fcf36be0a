#include "Pacted/AppState/MacCommands.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using K = MacRoute::Kind;

namespace {

const MacCommandItem *find(const QList<MacCommandMenu> &menus, const QString &menu, const QString &title, int nth = 0)
{
    for (const MacCommandMenu &m : menus) {
        if (m.title != menu)
            continue;
        for (const MacCommandItem &item : m.items)
            if (item.title == title && nth-- == 0)
                return &item;
    }
    return nullptr;
}

QStringList titles(const QList<MacCommandMenu> &menus, const QString &menu)
{
    QStringList out;
    for (const MacCommandMenu &m : menus)
        if (m.title == menu)
            for (const MacCommandItem &item : m.items)
                if (item.kind != MacCommandItem::Kind::separator)
                    out << item.title;
    return out;
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<MacAppState> m_state;
    MacCommandModels m_models;

    QList<MacCommandMenu> menus(const MacFocusedCommands &focused = {}) { return MacCommands::menus(m_models, focused); }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        SettingsStore &d = SettingsStore::standard();
        m_state = std::make_unique<MacAppState>(MacSidebarVisibilityPreference{&d, {}}, &d);
        m_models = MacCommandModels{};
        m_models.appState = m_state.get();
    }
    void cleanup()
    {
        m_state.reset();
        m_home.reset();
    }

    void newItemsFollowTheSurface()
    {
        int captures = 0;
        m_models.openCapture = [&] { ++captures; };
        auto m = menus();
        QCOMPARE(find(m, "File", "New Capture")->shortcut, QKeySequence("Ctrl+N"));
        QVERIFY(!find(m, "File", "New Note")->enabled);
        find(m, "File", "New Capture")->action();
        QCOMPARE(captures, 1);

        m_state->setSurface(MacSurface::notes);
        m = menus();
        const MacCommandItem *first = find(m, "File", "New Note", 0);
        const MacCommandItem *second = find(m, "File", "New Note", 1);
        QCOMPARE(first->shortcut, QKeySequence("Ctrl+N"));
        QCOMPARE(second->shortcut, QKeySequence("Ctrl+Shift+N"));
        QVERIFY(second->enabled);
        first->action();
        QCOMPARE(m_state->newNoteRequests(), 1);
        m = menus();
        QVERIFY(!find(m, "File", "New Note", 1)->enabled);
        QVERIFY(find(m, "File", "New Note", 0)->enabled);
    }

    void goMenuShortcutsFollowVisibleSurfaces()
    {
        m_state->setAccountSidebarModules(QSet<OptionalSidebarModule>{OptionalSidebarModule::habits});
        auto m = menus();
        QCOMPARE(find(m, "Go", "Calendar")->shortcut, QKeySequence("Ctrl+2"));
        QCOMPARE(find(m, "Go", "Notes")->shortcut, QKeySequence("Ctrl+3"));
        QVERIFY(!find(m, "Go", "Body"));
        m_state->setOptionalRowVisible(false, MacSurface::plan);
        m = menus();
        QVERIFY(!find(m, "Go", "Calendar"));
        QCOMPARE(find(m, "Go", "Notes")->shortcut, QKeySequence("Ctrl+2"));
        find(m, "Go", "Tasks")->action();
        QCOMPARE(m_state->pendingRoute(), MacRoute::of(K::tasks));
    }

    void backAndForwardEnableWithHistory()
    {
        auto m = menus();
        QVERIFY(!find(m, "Go", "Back")->enabled);
        QVERIFY(!find(m, "Go", "Forward")->enabled);
        m_state->setSurface(MacSurface::goals);
        m = menus();
        QVERIFY(find(m, "Go", "Back")->enabled);
        QCOMPARE(find(m, "Go", "Back")->shortcut, QKeySequence("Ctrl+["));
        find(m, "Go", "Back")->action();
        QCOMPARE(m_state->surface(), MacSurface::today);
        m = menus();
        QVERIFY(find(m, "Go", "Forward")->enabled);
        find(m, "Go", "Forward")->action();
        QCOMPARE(m_state->surface(), MacSurface::goals);
    }

    void signOutAndSidebarNeedFocusedActions()
    {
        auto m = menus();
        QVERIFY(!find(m, "Pacted", "Sign Out")->enabled);
        QVERIFY(!find(m, "View", "Show Sidebar")->enabled);
        MacFocusedCommands focused;
        int signedOut = 0;
        focused.signOut = MacFocusedCommands::SignOut{false, [&] { ++signedOut; }};
        QVERIFY(!find(menus(focused), "Pacted", "Sign Out")->enabled);
        focused.signOut->isAvailable = true;
        m = menus(focused);
        find(m, "Pacted", "Sign Out")->action();
        QCOMPARE(signedOut, 1);
        focused.sidebar = MacFocusedCommands::Sidebar{true, [] {}};
        QVERIFY(find(menus(focused), "View", "Hide Sidebar")->enabled);
    }

    void optionalItems()
    {
        QVERIFY(!find(menus(), "Go", "Build a habit with Pacted…"));
        m_models.habitBuilderEnabled = true;
        AppConfiguration config;
        config.tabs = {AppModule::today};
        config.modules = {{"habits", false}};
        m_state->applyAppConfiguration(MacAppConfigurationResolution::configured(config));
        QVERIFY(!find(menus(), "Go", "Build a habit with Pacted…")->enabled);
        QVERIFY(find(menus(), "File", "Export Open Document as PDF…"));
        m_models.docsEditorEnabled = false;
        QVERIFY(!find(menus(), "File", "Export Open Document as PDF…"));
        // With habits off, Keep Next Habit asks for the module-off notice.
        find(menus(), "Focus", "Keep Next Habit")->action();
        QCOMPARE(m_state->pendingRoute(), MacRoute::of(K::habitsModuleOff));
    }

    void findItemsByContext()
    {
        QCOMPARE(titles(menus(), "Edit").filter("Find"), QStringList{"Find…"});
        MacFocusedCommands focused;
        focused.docFind = MacFocusedCommands::DocFind{[] {}, [] {}, [] {}};
        focused.tasksQuickFindOpen = [] {};
        QVERIFY(titles(menus(focused), "Edit").contains("Quick Find…"));
        QVERIFY(!titles(menus(focused), "Edit").contains("Find in Note…"));
        m_state->setSurface(MacSurface::notes);
        const auto m = menus(focused);
        QCOMPARE(find(m, "Edit", "Find in Note…")->shortcut, QKeySequence("Ctrl+Shift+F"));
        find(m, "Edit", "Search Notes…")->action();
        QCOMPARE(m_state->notesSearchFocusRequests(), 1);
        // Without a selected note, star and pin are shown and disabled.
        QVERIFY(!find(m, "Edit", "Star note")->enabled);
        QVERIFY(!find(m, "Edit", "Pin to sidebar")->enabled);
    }

    void paletteAndFlags()
    {
        auto m = menus();
        find(m, "Go", "Command Palette")->action();
        QVERIFY(m_state->showCommandPalette());
        find(m, "Go", "Ask Pacted…")->action();
        QVERIFY(m_state->showCommandPalette());
        QCOMPARE(m_state->pendingAssistantEntry(), MacAssistantEntryRequest{});
        find(m, "Go", "Command Palette")->action();
        QVERIFY(!m_state->showCommandPalette());
        find(m, "Help", "Pacted Keyboard Shortcuts")->action();
        QVERIFY(m_state->showShortcuts());
        MacFocusedCommands focused;
        focused.addLinkInFocusedNote = [] { return true; };
        find(menus(focused), "Go", "Command Palette")->action();
        QVERIFY(!m_state->showCommandPalette());
    }

    void calendarZoom()
    {
        bool allowed = true;
        m_models.calendarAllowedForAccount = [&] { return allowed; };
        QVERIFY(!find(menus(), "View", "Zoom In Calendar")->enabled);
        m_state->setSurface(MacSurface::plan);
        auto m = menus();
        QVERIFY(find(m, "View", "Zoom In Calendar", 1)->enabled);
        QCOMPARE(find(m, "View", "Zoom In Calendar", 1)->shortcut, QKeySequence("Ctrl++"));
        find(m, "View", "Zoom In Calendar")->action();
        QCOMPARE(m_state->planHourDensity(), 60.0);
        allowed = false;
        find(m, "View", "Zoom Out Calendar")->action();
        QCOMPARE(m_state->planHourDensity(), 60.0);
        allowed = true;
        find(m, "View", "Calendar Actual Size")->action();
        QCOMPARE(m_state->planHourDensity(), 52.0);
        m_state->setCalendarHourAxisVisible(false);
        QVERIFY(!find(menus(), "View", "Zoom Out Calendar")->enabled);
    }

    void focusPrimaryTitles_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("completing");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("title");
        QTest::newRow("idle") << false << false << false << false << false << "Start Focus";
        QTest::newRow("running") << true << false << false << false << false << "Pause Focus";
        QTest::newRow("paused") << true << true << false << false << false << "Resume Focus";
        QTest::newRow("saving") << true << false << true << false << false << "Saving Focus…";
        QTest::newRow("retry") << true << false << false << true << false << "Retry Save";
        QTest::newRow("saved") << false << false << false << false << true << "Saved";
    }
    void focusPrimaryTitles()
    {
        QFETCH(bool, active);
        QFETCH(bool, paused);
        QFETCH(bool, completing);
        QFETCH(bool, retry);
        QFETCH(bool, saved);
        QFETCH(QString, title);
        m_models.focus = MacFocusMenuState{active, paused, completing, retry, saved};
        m_models.focusPrimaryAction = [] {};
        m_models.stopFocus = [] {};
        m_models.showFocusControls = [] {};
        const auto m = menus();
        const MacCommandItem *primary = find(m, "Focus", title);
        QVERIFY(primary);
        QCOMPARE(primary->enabled, !saved);
        QCOMPARE(find(m, "Focus", "Stop Focus")->enabled, active && !completing);
        QCOMPARE(find(m, "Focus", "Focus Timer Controls")->enabled, active || saved);
    }
};

QTEST_MAIN(CommandsTest)
#include "tst_appstate_commands.moc"
