#include "Pacted/App/InstanceHandoff.h"
#include "Pacted/AppState/MacNavigation.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace pacted;
using K = MacRoute::Kind;

namespace {
const QString someID = QStringLiteral("3F2A9C1E-0B7D-4E5A-9C1F-2B3D4E5F6A7B");
}

class RoutesTest : public QObject {
    Q_OBJECT
private slots:
    void routes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind"); // -1: refused
        QTest::addColumn<bool>("carriesID");
        const QUuid id = QUuid::fromString(someID);
        Q_UNUSED(id);
        auto row = [](const char *name, const QString &url, int kind, bool carriesID = false) {
            QTest::newRow(name) << url << kind << carriesID;
        };
        row("today with path, query and fragment", "pacted://today/anything?x=1#y", int(K::today));
        row("host in capitals", "pacted://TODAY", int(K::today));
        row("empty host", "pacted:///today", -1);
        row("other scheme", "https://today", -1);
        row("plan", "pacted://plan", int(K::calendar));
        row("calendar", "pacted://calendar/x", int(K::calendar));
        row("notes", "pacted://notes", int(K::notes));
        row("goals", "pacted://goals", int(K::goals));
        row("tasks", "pacted://tasks", int(K::tasks));
        row("settings", "pacted://settings", int(K::settings));
        row("body lands on today", "pacted://body", int(K::today));
        row("fuel lands on today", "pacted://fuel", int(K::today));
        row("meal lands on today", "pacted://meal", int(K::today));
        row("workplace lands on today", "pacted://workplace/x", int(K::today));
        row("capture", "pacted://capture", int(K::capture));
        row("capture from the widget", "pacted://capture?src=widget&src=x", int(K::capture));
        row("capture with text", "pacted://capture?text=hi", -1);
        row("capture with a path", "pacted://capture/new", -1);
        row("capture with a fragment", "pacted://capture#top", -1);
        row("note", "pacted://note/" + someID, int(K::note), true);
        row("note in lower case", "pacted://note/" + someID.toLower(), int(K::note), true);
        row("note without id", "pacted://note", -1);
        row("note with two parts", "pacted://note/a/b", -1);
        row("note not a uuid", "pacted://note/not-a-uuid", -1);
        row("goal builder", "pacted://goal/new", int(K::goalBuilder));
        row("goal NEW", "pacted://goal/NEW", -1);
        row("goal", "pacted://goal/" + someID, int(K::goal), true);
        row("task", "pacted://task/" + someID, int(K::task), true);
        row("event", "pacted://event/" + someID, int(K::event), true);
        row("focus start", "pacted://focus/start", int(K::focusStart));
        row("focus", "pacted://focus", int(K::tasks));
        row("focus stop", "pacted://focus/stop", int(K::tasks));
        row("focus start and more", "pacted://focus/start/x", int(K::tasks));
        row("habit", "pacted://habit/anything", int(K::completeHabit));
        row("habits is no host", "pacted://habits", -1);
        row("habit module off", "pacted://habitsmoduleoff", int(K::habitsModuleOff));
        row("auth callback", "pacted://auth/callback", -1);
    }
    void routes()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(bool, carriesID);
        const auto route = routeFromURL(QUrl(url));
        QCOMPARE(route.has_value(), kind >= 0);
        if (!route)
            return;
        QCOMPARE(int(route->kind), kind);
        QCOMPARE(route->id, carriesID ? QUuid::fromString(someID) : QUuid());
    }

    void surfaces()
    {
        QCOMPARE(MacSurfaces::navigationOrder(),
                 (QList<MacSurface>{MacSurface::today, MacSurface::focus, MacSurface::plan, MacSurface::notes,
                                    MacSurface::goals, MacSurface::habits, MacSurface::fuel}));
        QCOMPARE(MacSurfaces::fromRaw("fuel"), std::optional(MacSurface::fuel));
        QVERIFY(!MacSurfaces::fromRaw("Fuel"));
        QCOMPARE(MacSurfaces::title(MacSurface::focus), QStringLiteral("Tasks"));
    }

    void aLinkGivenToASecondLaunchOpensInTheFirst()
    {
        const QString name = QStringLiteral("pacted-test-%1").arg(QCoreApplication::applicationPid());
        InstanceHandoff first(name);
        QVERIFY(first.listen());
        InstanceHandoff rival(name);
        QVERIFY(!rival.listen()); // one instance per user
        QSignalSpy links(&first, &InstanceHandoff::linkReceived);
        QProcess second;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PACTED_HANDOFF_CHILD", name);
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {"pacted://note/" + someID, "--not-a-link"});
        QTRY_COMPARE(links.count(), 1);
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(routeFromURL(links.at(0).at(0).toUrl()), std::optional(MacRoute::withID(K::note, QUuid::fromString(someID))));
    }

    void nobodyListeningMeansThisLaunchStays()
    {
        QVERIFY(!InstanceHandoff::handToRunning({QUrl("pacted://today")}, "pacted-nobody-here", 200));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const QString name = qEnvironmentVariable("PACTED_HANDOFF_CHILD"); !name.isEmpty()) {
        const auto links = InstanceHandoff::linksIn(QCoreApplication::arguments().mid(1));
        return InstanceHandoff::handToRunning(links, name) ? 0 : 1;
    }
    RoutesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appstate_routes.moc"
