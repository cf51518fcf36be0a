#include "Pacted/App/CrashReporter.h"
#include "Pacted/AppState/MacAppState.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <cmath>

using namespace pacted;
using K = MacRoute::Kind;

Q_DECLARE_METATYPE(MacRoute)
Q_DECLARE_METATYPE(MacSurface)
Q_DECLARE_METATYPE(MacRouteOpenOutcome)

namespace {

const QUuid idA = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid idB = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

AppConfiguration configWith(std::map<QString, bool> modules, QList<AppModule> tabs = {AppModule::today, AppModule::tasks})
{
    AppConfiguration c;
    c.tabs = std::move(tabs);
    c.modules = std::move(modules);
    return c;
}

MacAppConfigurationResolution configured(std::map<QString, bool> modules)
{
    return MacAppConfigurationResolution::configured(configWith(std::move(modules)));
}

// Counts the changes of each property the state announces.
struct ChangeLog {
    QHash<QByteArray, int> counts;
    explicit ChangeLog(MacAppState &state)
    {
        QObject::connect(&state, &MacAppState::changed, &state, [this](const QByteArray &p) { ++counts[p]; });
    }
    int operator[](const char *p) const { return counts.value(QByteArray(p)); }
};

} // namespace

class AppStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    ManualClock m_clock;

    std::unique_ptr<MacAppState> make()
    {
        SettingsStore &d = SettingsStore::standard();
        return std::make_unique<MacAppState>(
            MacSidebarVisibilityPreference{&d, MacSidebarVisibilityPreference::standardMarkerKeys()}, &d, m_clock);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        MacDiagnosticsContext::shared().clear();
    }
    void cleanup() { m_home.reset(); }

    // ---- construction ---------------------------------------------------------------

    void firstLaunchDefaults()
    {
        auto s = make();
        QCOMPARE(s->planHourDensity(), 52.0);
        const QList<MacSurface> expected{MacSurface::today, MacSurface::plan,  MacSurface::notes,   MacSurface::goals,
                                         MacSurface::focus, MacSurface::habits, MacSurface::settings};
        QCOMPARE(s->visibleSurfaces(), expected);
        QCOMPARE(s->navigationHistory().current(), MacShellDestination::ofSurface(MacSurface::today));
        QVERIFY(s->navigationHistory().backStack().isEmpty());
        QVERIFY(!s->canGoBack());
        // A fresh installation stamps the migration and stores no row choice.
        QCOMPARE(SettingsStore::standard().boolValue("sidebar.rows.simplificationV2Stamped"), true);
        QVERIFY(!SettingsStore::standard().contains("sidebar.row.visible.plan"));
    }

    void storedDensity_data()
    {
        QTest::addColumn<QVariant>("pointsPerHour");
        QTest::addColumn<QVariant>("hourScale");
        QTest::addColumn<double>("expected");
        QTest::newRow("above the range") << QVariant(500.0) << QVariant(2.0) << 120.0;
        QTest::newRow("below the range") << QVariant(10.0) << QVariant() << 22.0;
        QTest::newRow("older scale") << QVariant() << QVariant(1.7) << 86.0;
        QTest::newRow("older scale low") << QVariant() << QVariant(0.5) << 22.0;
        QTest::newRow("older scale high") << QVariant() << QVariant(3.0) << 120.0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << QVariant() << 52.0;
    }
    void storedDensity()
    {
        QFETCH(QVariant, pointsPerHour);
        QFETCH(QVariant, hourScale);
        QFETCH(double, expected);
        SettingsStore &d = SettingsStore::standard();
        if (pointsPerHour.typeId() == QMetaType::Double)
            d.set("calendar.pointsPerHour.mac", pointsPerHour.toDouble());
        else if (pointsPerHour.isValid())
            d.set("calendar.pointsPerHour.mac", pointsPerHour.toString());
        if (hourScale.isValid())
            d.set("plan.hourScale", hourScale.toDouble());
        QVERIFY(std::abs(make()->planHourDensity() - expected) < 1e-9);
    }

    void rowMigration()
    {
        SettingsStore &d = SettingsStore::standard();
        d.set("feature.yourDay", true);
        QVERIFY(MacAppState::migrateSidebarRows(d, MacSidebarVisibilityPreference::standardMarkerKeys()));
        QCOMPARE(d.boolValue("sidebar.row.visible.plan"), true);
        d.remove("sidebar.row.visible.plan");
        QVERIFY(!MacAppState::migrateSidebarRows(d, MacSidebarVisibilityPreference::standardMarkerKeys()));
        QVERIFY(!d.contains("sidebar.row.visible.plan"));
        // A stored value that is not a Boolean reads as visible; a stored false hides the row.
        d.set("sidebar.row.visible.plan", "no");
        QVERIFY(make()->visibleSurfaces().contains(MacSurface::plan));
        d.set("sidebar.row.visible.plan", false);
        auto s = make();
        QVERIFY(s->reachableSurfaces().contains(MacSurface::plan));
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::plan));
    }

    void zoom_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("expected");
        QTest::newRow("small pinch") << true << 60.0 << 0.3 << 60.0;
        QTest::newRow("big pinch") << true << 60.0 << 40.0 << 68.0;
        QTest::newRow("pinch in") << true << 60.0 << -6.0 << 57.0;
        QTest::newRow("zoom out at bottom") << false << 25.0 << -1.0 << 22.0;
        QTest::newRow("zoom in") << false << 60.0 << 1.0 << 68.0;
        QTest::newRow("nan command zooms out") << false << 60.0 << std::nan("") << 52.0;
        QTest::newRow("zero command") << false << 60.0 << 0.0 << 60.0;
    }
    void zoom()
    {
        QFETCH(bool, continuous);
        QFETCH(double, current);
        QFETCH(double, delta);
        QFETCH(double, expected);
        QCOMPARE(MacAppState::zoomedPlanHourDensity(continuous, current, delta), expected);
    }

    void densityIsClampedAndPersistedOnlyWhenChanged()
    {
        auto s = make();
        ChangeLog log(*s);
        s->setPlanHourDensity(10);
        QCOMPARE(s->planHourDensity(), 22.0);
        s->setPlanHourDensity(500);
        QCOMPARE(SettingsStore::standard().doubleValue("calendar.pointsPerHour.mac"), 120.0);
        SettingsStore::standard().remove("calendar.pointsPerHour.mac");
        s->setPlanHourDensity(120);
        QVERIFY(!SettingsStore::standard().contains("calendar.pointsPerHour.mac"));
        QCOMPARE(log["planHourDensity"], 2);
    }

    // ---- surface side effects --------------------------------------------------------

    void leavingNotesFlushesAndClearsSearch()
    {
        auto s = make();
        QSignalSpy flush(s.get(), &MacAppState::flushNoteEditorsForLeavingNotes);
        s->setSurface(MacSurface::notes);
        s->setSurface(MacSurface::notes);
        QCOMPARE(s->navigationHistory().backStack().size(), 1);
        s->setNotesSearchQuery("plans");
        s->beginTemporaryRoute();
        s->setSurface(MacSurface::today);
        QCOMPARE(flush.size(), 1);
        QVERIFY(s->notesSearchQuery().isEmpty());
        QVERIFY(!s->navigationHistory().temporaryRoute());
        s->setSurface(MacSurface::goals);
        s->setNotesSearchQuery("kept");
        s->setSurface(MacSurface::today);
        QCOMPARE(s->notesSearchQuery(), QStringLiteral("kept"));
        QCOMPARE(flush.size(), 1);
    }

    void diagnosticsFollowSurfaceAndNote()
    {
        auto s = make();
        s->setSurface(MacSurface::focus);
        QCOMPARE(MacDiagnosticsContext::shared().snapshot().value("surface"), QStringLiteral("tasks"));
        s->setSurface(MacSurface::plan);
        QCOMPARE(MacDiagnosticsContext::shared().snapshot().value("surface"), QStringLiteral("calendar"));
        s->setSelectedNoteID(idA);
        QCOMPARE(MacDiagnosticsContext::shared().snapshot().value("open_note_id"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
        s->setSelectedNoteID(std::nullopt);
        QVERIFY(!MacDiagnosticsContext::shared().snapshot().contains("open_note_id"));
    }

    void sidebarBugReportOnlyOnce()
    {
        auto s = make();
        s->setSurface(MacSurface::plan);
        s->requestSidebarBugReport();
        const auto first = s->pendingBugReport();
        QVERIFY(first);
        QCOMPARE(first->contextSurface, QStringLiteral("calendar"));
        QCOMPARE(first->trigger, BugReportTrigger::sidebar);
        s->requestSidebarBugReport();
        QCOMPARE(s->pendingBugReport(), first);
    }

    void equalWritesStaySilent()
    {
        auto s = make();
        ChangeLog log(*s);
        s->setPendingRoute(MacRoute::of(K::notes));
        s->setPendingRoute(MacRoute::of(K::notes));
        QCOMPARE(log["pendingRoute"], 1);
        s->setPendingRoute(MacRoute::withID(K::note, idA));
        QCOMPARE(log["pendingRoute"], 2);
    }

    // ---- routes ---------------------------------------------------------------------------

    void routes_data()
    {
        QTest::addColumn<MacRoute>("route");
        QTest::addColumn<MacSurface>("surface");
        QTest::addColumn<MacRouteOpenOutcome>("outcome");
        const auto opened = MacRouteOpenOutcome::opened;
        QTest::newRow("note") << MacRoute::withID(K::note, idA) << MacSurface::notes << opened;
        QTest::newRow("goal") << MacRoute::withID(K::goal, idA) << MacSurface::goals << opened;
        QTest::newRow("task keeps surface") << MacRoute::withID(K::task, idA) << MacSurface::goals << opened;
        QTest::newRow("event") << MacRoute::withID(K::event, idA) << MacSurface::plan << opened;
        QTest::newRow("calendar") << MacRoute::of(K::calendar) << MacSurface::plan << opened;
        QTest::newRow("focus start") << MacRoute::of(K::focusStart) << MacSurface::focus << opened;
        QTest::newRow("body leads to today") << MacRoute::of(K::body) << MacSurface::today << opened;
        QTest::newRow("meal log") << MacRoute::of(K::mealLog) << MacSurface::today << opened;
        QTest::newRow("complete habit") << MacRoute::of(K::completeHabit) << MacSurface::today << opened;
        QTest::newRow("habits") << MacRoute::of(K::habits) << MacSurface::habits << opened;
        QTest::newRow("settings") << MacRoute::of(K::settings) << MacSurface::settings << opened;
        QTest::newRow("capture changes nothing") << MacRoute::of(K::capture) << MacSurface::goals << opened;
    }
    void routes()
    {
        QFETCH(MacRoute, route);
        QFETCH(MacSurface, surface);
        QFETCH(MacRouteOpenOutcome, outcome);
        auto s = make();
        s->setSurface(MacSurface::goals);
        QCOMPARE(s->openRoute(route), outcome);
        QCOMPARE(s->surface(), surface);
        if (route.kind == K::note)
            QCOMPARE(s->openNoteID(), idA);
        if (route.kind == K::task)
            QCOMPARE(s->openTaskID(), idA);
        if (route.kind == K::event)
            QCOMPARE(s->openEventID(), idA);
    }

    void gatedRoutes()
    {
        auto s = make();
        s->applyAppConfiguration(configured({{"notes", false}, {"body", false}}));
        QCOMPARE(s->openRoute(MacRoute::withID(K::note, idA)), MacRouteOpenOutcome::unavailable);
        QCOMPARE(s->surface(), MacSurface::today);
        QVERIFY(!s->openNoteID());
        // The body routes are redirected to Today before the gate test.
        s->setSurface(MacSurface::goals);
        QCOMPARE(s->openRoute(MacRoute::of(K::bodyModuleOff)), MacRouteOpenOutcome::opened);
        QCOMPARE(s->surface(), MacSurface::today);
        QVERIFY(!MacAppState::isRouteAllowed(MacRoute::of(K::body), configured({})));
        QVERIFY(MacAppState::isRouteAllowed(MacRoute::withID(K::note, idA), configured({})));
        QVERIFY(MacAppState::isRouteAllowed(MacRoute::of(K::body), MacAppConfigurationResolution::legacyFailOpen()));
    }

    void goalBuilderRouteHandsOverWaitingRequests_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("raisedBy");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 3;
    }
    void goalBuilderRouteHandsOverWaitingRequests()
    {
        QFETCH(int, waiting);
        QFETCH(int, raisedBy);
        auto s = make();
        s->setPendingGoalBuilderRouteRequests(waiting);
        s->openRoute(MacRoute::of(K::goalBuilder));
        QCOMPARE(s->goalBuilderRequests(), qint64(raisedBy));
        QCOMPARE(s->pendingGoalBuilderRouteRequests(), 0);
        QCOMPARE(s->surface(), MacSurface::goals);
    }

    void consumingPendingRoutes()
    {
        auto s = make();
        s->requestGoalBuilderRoute();
        QCOMPARE(s->consumePendingRoute(false), MacRouteOpenOutcome::held);
        QCOMPARE(s->pendingRoute(), MacRoute::of(K::goalBuilder));
        QCOMPARE(s->consumePendingRoute(true), MacRouteOpenOutcome::opened);
        QVERIFY(!s->pendingRoute());
        QCOMPARE(s->goalBuilderRequests(), 1);
        s->applyAppConfiguration(configured({{"notes", false}}));
        s->setPendingRoute(MacRoute::of(K::notes));
        QCOMPARE(s->consumePendingRoute(true), MacRouteOpenOutcome::unavailable);
        QVERIFY(!s->pendingRoute());
    }

    void surfaceRouteByIndexAndFuel()
    {
        auto s = make();
        s->setSurface(MacSurface::goals);
        s->openSurfaceRoute(6); // body
        QCOMPARE(s->surface(), MacSurface::today);
        s->showSurface(MacSurface::fuel);
        QCOMPARE(s->surface(), MacSurface::today);
        s->openSurfaceRoute(2);
        QCOMPARE(s->surface(), MacSurface::notes);
        // One history step per route.
        QCOMPARE(s->navigationHistory().backStack().size(), 3);
    }

    // ---- event detail hold ------------------------------------------------------------------

    void editingEventDetailHoldsLeavingRoutes()
    {
        auto s = make();
        s->openRoute(MacRoute::withID(K::event, idA));
        s->reportEventDetailSession({true, true, false}, idA);
        QCOMPARE(s->openRoute(MacRoute::withID(K::event, idA)), MacRouteOpenOutcome::opened);
        QCOMPARE(s->openRoute(MacRoute::of(K::calendar)), MacRouteOpenOutcome::opened);
        QCOMPARE(s->openRoute(MacRoute::withID(K::task, idB)), MacRouteOpenOutcome::opened);
        QCOMPARE(s->openRoute(MacRoute::of(K::notes)), MacRouteOpenOutcome::held);
        QCOMPARE(s->surface(), MacSurface::plan);
        const auto prompt = s->eventDetailLeavePrompt();
        QVERIFY(prompt);
        QCOMPARE(prompt->destination, MacRoute::of(K::notes));
        // A second held route replaces the prompt.
        s->openRoute(MacRoute::of(K::goals));
        QVERIFY(s->eventDetailLeavePrompt()->id != prompt->id);
        QCOMPARE(s->heldEventDetailDestination(), MacRoute::of(K::goals));
    }

    void busyHidesPromptAndQuietReleases()
    {
        auto s = make();
        s->openRoute(MacRoute::withID(K::event, idA));
        s->reportEventDetailSession({true, true, false}, idA);
        s->openRoute(MacRoute::of(K::notes));
        s->reportEventDetailSession({true, true, true}, idA);
        QVERIFY(!s->eventDetailLeavePrompt());
        s->reportEventDetailSession({true, true, false}, idA);
        QVERIFY(s->eventDetailLeavePrompt());
        s->reportEventDetailSession({false, false, false}, idA);
        QVERIFY(!s->heldEventDetailDestination());
        QCOMPARE(s->pendingRoute(), MacRoute::of(K::notes));
        QCOMPARE(s->consumePendingRoute(true), MacRouteOpenOutcome::opened);
        QCOMPARE(s->surface(), MacSurface::notes);
    }

    void promptAnswers()
    {
        auto s = make();
        s->openRoute(MacRoute::withID(K::event, idA));
        s->reportEventDetailSession({true, true, false}, idA);
        s->openRoute(MacRoute::of(K::goals));
        const QUuid first = s->eventDetailLeavePrompt()->id;
        QVERIFY(!s->discardAndLeaveEventDetail(QUuid::createUuid()));
        s->keepEditingEventDetail(first);
        QVERIFY(!s->heldEventDetailDestination());
        QVERIFY(!s->pendingRoute());

        // The alert goes away, a late discard still leaves.
        s->openRoute(MacRoute::of(K::goals));
        const QUuid second = s->eventDetailLeavePrompt()->id;
        s->withdrawEventDetailLeavePrompt(second);
        QVERIFY(!s->eventDetailLeavePrompt());
        QCOMPARE(s->discardAndLeaveEventDetail(second), MacRoute::of(K::goals));
        QCOMPARE(s->pendingRoute(), MacRoute::of(K::goals));
        // The closing panel's editing report is ignored until it reports quiet.
        s->reportEventDetailSession({true, true, false}, idA);
        QCOMPARE(s->eventDetailSession(), MacEventDetailState{});
        s->reportEventDetailSession({}, std::nullopt);
        QVERIFY(!s->ignoringEventDetailSessionReports());
    }

    void backWaitsForEventDetail()
    {
        auto s = make();
        s->setSurface(MacSurface::goals);
        s->openRoute(MacRoute::withID(K::event, idA));
        s->reportEventDetailSession({true, true, false}, idA);
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::plan);
        QCOMPARE(s->pendingHistoryTraversalAfterHold(), MacHeldHistoryTraversal::back);
        const QUuid prompt = s->eventDetailLeavePrompt()->id;
        s->discardAndLeaveEventDetail(prompt);
        QCOMPARE(s->consumePendingRoute(true), MacRouteOpenOutcome::opened);
        QCOMPARE(s->surface(), MacSurface::goals);
        QVERIFY(s->canGoForward());
    }

    // ---- gating -----------------------------------------------------------------------------

    void switchingCalendarOffLeavesPlan()
    {
        auto s = make();
        s->openRoute(MacRoute::withID(K::event, idA));
        s->reportEventDetailSession({true, true, false}, idA);
        s->setOpenTaskID(idB);
        s->setInspectorExpanded(true);
        s->applyAppConfiguration(configured({{"calendar", false}, {"tasks", false}}));
        QCOMPARE(s->surface(), MacSurface::today);
        QVERIFY(!s->openEventID());
        QCOMPARE(s->eventDetailSession(), MacEventDetailState{});
        QVERIFY(!s->openTaskID());
        QVERIFY(!s->inspectorExpanded());
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::plan));
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::focus));
        QVERIFY(!s->isOptionalRowOffered(MacSurface::plan));
    }

    void legacyFailOpenSwitchesNothingOff()
    {
        auto s = make();
        s->setOpenTaskID(idB);
        s->applyAppConfiguration(MacAppConfigurationResolution::legacyFailOpen());
        QCOMPARE(s->openTaskID(), idB);
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::fuel));
    }

    void hidingThePlanRow()
    {
        auto s = make();
        s->setSurface(MacSurface::notes);
        s->setOptionalRowVisible(false, MacSurface::plan);
        QCOMPARE(s->surface(), MacSurface::notes);
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::plan));
        s->setOptionalRowVisible(true, MacSurface::plan);
        s->setSurface(MacSurface::plan);
        s->setOptionalRowVisible(false, MacSurface::plan);
        QCOMPARE(s->surface(), MacSurface::today);
        QCOMPARE(SettingsStore::standard().boolValue("sidebar.row.visible.plan"), false);
        // Only the plan row is a setting.
        s->setOptionalRowVisible(false, MacSurface::notes);
        QVERIFY(!SettingsStore::standard().contains("sidebar.row.visible.notes"));
    }

    void accountSidebarModulesDecideHabits()
    {
        auto s = make();
        ChangeLog log(*s);
        s->setAccountSidebarModules(QSet<OptionalSidebarModule>{OptionalSidebarModule::body});
        QVERIFY(!s->visibleSurfaces().contains(MacSurface::habits));
        s->setAccountSidebarModules(QSet<OptionalSidebarModule>{OptionalSidebarModule::body});
        QCOMPARE(log["accountSidebarModules"], 1);
        s->setAccountSidebarModules(std::nullopt);
        QVERIFY(s->visibleSurfaces().contains(MacSurface::habits));
    }

    void reachableSurfaces()
    {
        const auto noToday = MacAppState::reachableSurfaces(configWith({}, {AppModule::notes}));
        QVERIFY(!noToday.contains(MacSurface::today));
        QVERIFY(!noToday.contains(MacSurface::focus));
        QVERIFY(noToday.contains(MacSurface::goals));
        QVERIFY(noToday.contains(MacSurface::settings));
        QVERIFY(!noToday.contains(MacSurface::fuel));
    }

    // ---- history through the app state ------------------------------------------------------

    void backSkipsUnavailableEntries()
    {
        auto s = make();
        s->setSurface(MacSurface::goals);
        s->setSurface(MacSurface::notes);
        s->setSurface(MacSurface::habits);
        s->applyAppConfiguration(configured({{"notes", false}}));
        QCOMPARE(s->backTarget(), MacShellDestination::ofSurface(MacSurface::goals));
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::goals);
        // The skipped entry left its own snapshot on the forward stack.
        QCOMPARE(s->navigationHistory().forwardStack().size(), 2);
    }

    void backFromTopOfNotesLeavesNotes()
    {
        auto s = make();
        s->setSurface(MacSurface::goals);
        s->setSurface(MacSurface::notes);
        s->replaceCurrentNotesLocation({QStringLiteral("folder:x"), std::nullopt, false});
        s->recordNotesLocation({QStringLiteral("all"), std::nullopt, false});
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::goals);

        auto fresh = make();
        fresh->setSurface(MacSurface::notes);
        fresh->resetNavigation();
        fresh->recordNotesLocation({});
        fresh->navigateBack();
        QCOMPARE(fresh->surface(), MacSurface::today);
    }

    void notesInterceptorBelongsToItsOwner()
    {
        auto s = make();
        s->setSurface(MacSurface::goals);
        s->setSurface(MacSurface::notes);
        int owner = 0, other = 0;
        s->setNotesBackInterceptor(&owner, [] { return true; });
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::notes);
        s->clearNotesBackInterceptor(&other);
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::notes);
        s->clearNotesBackInterceptor(&owner);
        s->navigateBack();
        QCOMPARE(s->surface(), MacSurface::goals);
    }

    void notesLocations()
    {
        auto s = make();
        s->setSurface(MacSurface::notes);
        const MacNotesNavigationLocation folder{QStringLiteral("folder:x"), idA, false};
        s->openNotesLocation(folder);
        const auto first = s->notesNavigationRequest();
        QVERIFY(first);
        s->openNotesLocation(folder);
        QCOMPARE(s->notesNavigationRequest(), first);
        const MacNotesNavigationLocation draft{QStringLiteral("daily"), std::nullopt, true};
        s->openNotesLocation(draft);
        const auto d1 = s->notesNavigationRequest();
        s->openNotesLocation(draft);
        QVERIFY(s->notesNavigationRequest()->id != d1->id);
        s->acknowledgeNotesNavigationRequest(d1->id);
        QVERIFY(s->notesNavigationRequest());
        s->acknowledgeNotesNavigationRequest(s->notesNavigationRequest()->id);
        QVERIFY(!s->notesNavigationRequest());
        s->setSurface(MacSurface::goals);
        QCOMPARE(s->backNoteID(), std::optional<QUuid>());
        s->openDailyNote(idB);
        QCOMPARE(s->pendingNotesBrowserSelectionRaw(), QStringLiteral("daily"));
        QCOMPARE(s->pendingRoute(), MacRoute::withID(K::note, idB));
    }

    // ---- Today --------------------------------------------------------------------------------

    void todayLocations()
    {
        auto s = make();
        const MacAccountScope scope{idA, 1};
        s->showTodayOverview("2026-03-01", scope);
        s->openTodayDestination(MacTodayDestination::priorityPage(idB), "2026-03-01", scope);
        QCOMPARE(s->todayNavigationLocation()->destination, MacTodayDestination::priorityPage(idB));
        // Shown again for the same day: the priority page stays.
        s->showTodayOverview("2026-03-01", scope);
        QCOMPARE(s->todayNavigationLocation()->destination, MacTodayDestination::priorityPage(idB));
        // The priority is gone: back to the overview, without a new step, with the notice.
        const auto backBefore = s->navigationHistory().backStack().size();
        s->fallBackFromTodayPriority(idB, "2026-03-01", scope);
        QCOMPARE(s->todayNavigationNotice(), MacTodayNavigationNotice::priorityUnavailable);
        QCOMPARE(s->todayNavigationLocation()->destination, MacTodayDestination::overview());
        QVERIFY(s->navigationHistory().backStack().size() < backBefore + 1);
        // Another day replaces the current entry.
        const auto back = s->navigationHistory().backStack().size();
        s->showTodayOverview("2026-03-02", scope);
        QCOMPARE(s->navigationHistory().backStack().size(), back);
        QCOMPARE(s->historyTodayLocation()->date, QStringLiteral("2026-03-02"));
        // The same user signed in again: a new generation empties the history.
        s->showTodayOverview("2026-03-02", MacAccountScope{idA, 2});
        QVERIFY(s->navigationHistory().backStack().isEmpty());
        QVERIFY(!s->todayNavigationNotice());
    }

    void todayDestinationNeedsTodayAndALocation()
    {
        auto s = make();
        const MacAccountScope scope{idA, 1};
        s->openTodayDestination(MacTodayDestination::priorityPage(idB), "2026-03-01", scope);
        QVERIFY(!s->todayNavigationLocation());
        s->showTodayOverview("2026-03-01", scope);
        s->setSurface(MacSurface::goals);
        s->openTodayDestination(MacTodayDestination::priorityPage(idB), "2026-03-01", scope);
        QCOMPARE(s->todayNavigationLocation()->destination, MacTodayDestination::overview());
    }

    // ---- new notes ----------------------------------------------------------------------------

    void newNoteHandshake()
    {
        auto s = make();
        QVERIFY(!s->requestNewNote());
        s->setSurface(MacSurface::notes);
        QVERIFY(s->requestNewNote());
        QVERIFY(!s->requestNewNote());
        QCOMPARE(s->newNoteRequests(), 1);
        QVERIFY(s->consumeNewNoteRequest(1));
        QVERIFY(!s->consumeNewNoteRequest(1));
        QVERIFY(!s->consumeNewNoteRequest(0));
        s->finishNewNoteRequest(true);
        m_clock.advance(400);
        QVERIFY(!s->requestNewNote()); // pushes the release further
        m_clock.advance(400);
        QVERIFY(s->newNoteRequestInFlight());
        m_clock.advance(200);
        QVERIFY(!s->newNoteRequestInFlight());
        QVERIFY(s->requestNewNote());
        s->finishNewNoteRequest(false);
        QVERIFY(!s->newNoteRequestInFlight());
    }

    void staleReleaseKeepsTheFlag()
    {
        auto s = make();
        s->setSurface(MacSurface::notes);
        s->requestNewNote();
        s->scheduleNewNoteRequestRelease();
        s->finishNewNoteRequest(false);
        QVERIFY(s->requestNewNote()); // a newer request
        m_clock.advance(1000);
        QVERIFY(s->newNoteRequestInFlight());
    }

    void closingTasksAndEvents()
    {
        auto s = make();
        s->setOpenTaskID(idA);
        s->setInspectorExpanded(true);
        s->closeTask(idB);
        QCOMPARE(s->openTaskID(), idA);
        s->closeTask(std::nullopt);
        QVERIFY(!s->openTaskID());
        QVERIFY(!s->inspectorExpanded());
        s->setOpenEventID(idA);
        s->closeEvent(idB);
        QCOMPARE(s->openEventID(), idA);
        s->closeEvent(idA);
        QVERIFY(!s->openEventID());
    }

    // ---- account change ----------------------------------------------------------------------

    void configurationScopes()
    {
        auto s = make();
        const MacAccountScope scope{idA, 3};
        s->beginInitialConfigurationScope(scope);
        QVERIFY(!s->isInitialConfigurationSettled(scope));
        s->settleInitialConfigurationScope(MacAccountScope{idA, 2});
        QVERIFY(!s->isInitialConfigurationSettled(scope));
        s->settleInitialConfigurationScope(scope);
        QVERIFY(s->isInitialConfigurationSettled(scope));
        QVERIFY(!s->isInitialConfigurationSettled(MacAccountScope{idA, 4}));
        QVERIFY(!s->isInitialConfigurationSettled(std::nullopt));
        s->resetInitialConfigurationScopes();
        QVERIFY(!s->isInitialConfigurationSettled(scope));
    }

    void resetKeepsGoalBuilderRoute_data()
    {
        QTest::addColumn<MacRoute>("pending");
        QTest::addColumn<bool>("kept");
        QTest::newRow("goal builder") << MacRoute::of(K::goalBuilder) << true;
        QTest::newRow("notes") << MacRoute::of(K::notes) << false;
    }
    void resetKeepsGoalBuilderRoute()
    {
        QFETCH(MacRoute, pending);
        QFETCH(bool, kept);
        auto s = make();
        s->setPendingRoute(pending);
        s->setPendingGoalBuilderRouteRequests(3);
        s->resetForAccountChange();
        s->resetForAccountChange();
        QCOMPARE(s->pendingRoute(), kept ? std::optional(pending) : std::nullopt);
        QCOMPARE(s->pendingGoalBuilderRouteRequests(), kept ? 3 : 0);
    }

    void accountChangeRemembersEachAccountsSurface()
    {
        auto s = make();
        bool cancelled = false;
        s->beginInitialConfigurationScope({idA, 1});
        s->setSurface(MacSurface::goals);
        s->setSurface(MacSurface::notes);
        s->setOpenNoteID(idB);
        s->setShowCommandPalette(true);
        s->setFirstTaskReminderWork([&] { cancelled = true; });
        QSignalSpy replaced(s.get(), &MacAppState::assistantSessionReplaced);
        s->resetForAccountChange();
        QCOMPARE(s->lastSurfaceByOwner().value(idA), MacSurface::notes);
        QVERIFY(s->accountLandingPending());
        QVERIFY(!s->openNoteID());
        QVERIFY(!s->showCommandPalette());
        QVERIFY(cancelled);
        QCOMPARE(replaced.size(), 1);
        QVERIFY(s->appConfiguration().isLegacyFailOpen());

        // A new account lands on Today with an empty history.
        s->beginInitialConfigurationScope({idB, 2});
        QCOMPARE(s->surface(), MacSurface::today);
        QVERIFY(!s->canGoBack());
        QVERIFY(!s->accountLandingPending());
        // The first account comes back to where it was.
        s->resetForAccountChange();
        s->applyAccountLanding(idA);
        QCOMPARE(s->surface(), MacSurface::notes);
        QCOMPARE(s->navigationHistory().current(), MacShellDestination::ofNotes(std::nullopt));
        // Landing as the same user again changes nothing.
        s->setSurface(MacSurface::goals);
        s->applyAccountLanding(idA);
        QCOMPARE(s->surface(), MacSurface::goals);
    }

    void cleanResetNotifiesNothingOfTheRequests()
    {
        auto s = make();
        s->resetForAccountChange();
        ChangeLog log(*s);
        s->resetForAccountChange();
        for (const char *p : {"showCommandPalette", "pendingRoute", "openNoteID", "notesSearchQuery", "requestMakeRoom"})
            QCOMPARE(log[p], 0);
    }

    // ---- small functions -------------------------------------------------------------------

    void smallFunctions()
    {
        QCOMPARE(inNavigationOrder({MacSurface::settings, MacSurface::notes, MacSurface::today, MacSurface::notes}),
                 (QList<MacSurface>{MacSurface::today, MacSurface::notes}));
        QVERIFY(!moduleGatesDiffer(std::nullopt, std::nullopt));
        QVERIFY(moduleGatesDiffer(std::nullopt, configWith({{"habits", false}})));
        QVERIFY(!moduleGatesDiffer(std::nullopt, configWith({{"windDown", false}})));
        QCOMPARE(&calendarPrivacySettingsURL(), &calendarPrivacySettingsURL());
    }
};

QTEST_GUILESS_MAIN(AppStateTest)
#include "tst_appstate_state.moc"
