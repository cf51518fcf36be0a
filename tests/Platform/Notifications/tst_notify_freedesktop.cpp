#include "Platform/Notifications/FreedesktopNotificationPresenter.h"
#include "tests/Platform/Notifications/NotifyBusFixture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <set>

using namespace pacted;
using namespace pacted::test;

namespace {

using Presenter = FreedesktopNotificationPresenter;

SystemNotification note(const QString &summary, const QString &body = {})
{
    SystemNotification n;
    n.summary = summary;
    n.body = body;
    n.actions = {{Presenter::defaultActionKey, QStringLiteral("Open")}};
    return n;
}

// A bus, a server on it owning the name, and a presenter on its own connection.
struct Rig
{
    explicit Rig(bool serverPresent = true, FreedesktopNotificationOptions options = {})
        : serverConnection(bus.connect()), server(serverConnection)
    {
        if (serverPresent)
            server.registerName();
        presenter = std::make_unique<Presenter>(bus.connect(), options);
    }
    // Shows a notification and waits until the presenter holds the server's
    // id for it (a click on it comes through); the handle and the id, or
    // zeros when that did not happen.
    std::pair<quint32, quint32> showSettled(const QString &summary)
    {
        const size_t before = server.issuedIds.size();
        QSignalSpy probe(presenter.get(), &SystemNotificationPresenter::actionInvoked);
        const auto handle = presenter->show(note(summary));
        if (!handle || !QTest::qWaitFor([&] { return server.issuedIds.size() > before; }))
            return {0, 0};
        const quint32 id = server.issuedIds.back();
        server.emitActionInvoked(id, QStringLiteral("probe"));
        if (!QTest::qWaitFor([&] { return probe.size() == 1; }))
            return {0, 0};
        return {*handle, id};
    }
    PrivateBus bus;
    QDBusConnection serverConnection;
    FakeNotificationServer server;
    std::unique_ptr<Presenter> presenter;
};

// Waits until the server has seen `count` Notify calls.
bool waitForNotify(Rig &rig, size_t count)
{
    return QTest::qWaitFor([&] { return rig.server.notifyCalls.size() >= count; });
}

} // namespace

class TestNotifyFreedesktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QFAIL("dbus-daemon is needed for these tests (Debian package dbus-daemon)");
    }

    void notifyCarriesTheNotification_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<uchar>("urgencyByte");

        const QStringList plain{QStringLiteral("actions"), QStringLiteral("body")};
        const QStringList markup = plain + QStringList{QStringLiteral("body-markup")};
        const int standard = int(SystemNotification::Sound::standard);
        const int silent = int(SystemNotification::Sound::silent);
        const int normal = int(SystemNotification::Urgency::normal);
        QTest::newRow("plain server, body as is")
            << plain << QStringLiteral("Tom & <b>Jerry</b>") << QStringLiteral("Tom & <b>Jerry</b>")
            << standard << normal << uchar(1);
        QTest::newRow("markup server, body escaped")
            << markup << QStringLiteral("Tom & <b>Jerry</b> > \"x\"")
            << QStringLiteral("Tom &amp; &lt;b&gt;Jerry&lt;/b&gt; &gt; \"x\"") << standard << normal << uchar(1);
        QTest::newRow("silent, low") << plain << QStringLiteral("b") << QStringLiteral("b") << silent
                                     << int(SystemNotification::Urgency::low) << uchar(0);
        QTest::newRow("critical") << markup << QString() << QString() << standard
                                  << int(SystemNotification::Urgency::critical) << uchar(2);
    }
    void notifyCarriesTheNotification()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);
        QFETCH(int, sound);
        QFETCH(int, urgency);
        QFETCH(uchar, urgencyByte);

        FreedesktopNotificationOptions options;
        options.desktopEntry = QStringLiteral("pacted");
        options.appIcon = QStringLiteral("pacted-icon");
        Rig rig(true, options);
        rig.server.capabilities = capabilities;
        SystemNotification n = note(QStringLiteral("Water <the> plants"), body);
        n.actions.push_back({QStringLiteral("later"), QStringLiteral("Later")});
        n.sound = SystemNotification::Sound(sound);
        n.urgency = SystemNotification::Urgency(urgency);
        n.category = QStringLiteral("x-pacted.reminder");
        QVERIFY(rig.presenter->isAvailable());
        QVERIFY(rig.presenter->show(n));
        QVERIFY(waitForNotify(rig, 1));

        const QDBusMessage call = rig.server.notifyCalls.front();
        QCOMPARE(call.signature(), QStringLiteral("susssasa{sv}i"));
        const QList<QVariant> args = call.arguments();
        QCOMPARE(args.value(0).toString(), QStringLiteral("Pacted"));
        QCOMPARE(args.value(1).toUInt(), 0u);
        QCOMPARE(args.value(2).toString(), QStringLiteral("pacted-icon"));
        // The summary is never markup, so it goes as written.
        QCOMPARE(args.value(3).toString(), QStringLiteral("Water <the> plants"));
        QCOMPARE(args.value(4).toString(), sentBody);
        QCOMPARE(args.value(5).toStringList(),
                 (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("later"),
                              QStringLiteral("Later")}));
        QCOMPARE(args.value(7).toInt(), -1);

        const QVariantMap hints = FakeNotificationServer::hints(call);
        QCOMPARE(hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(hints.value(QStringLiteral("urgency")).value<uchar>(), urgencyByte);
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("pacted"));
        QCOMPARE(hints.value(QStringLiteral("category")).toString(), QStringLiteral("x-pacted.reminder"));
        if (n.sound == SystemNotification::Sound::silent)
            QCOMPARE(hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        else
            QVERIFY(!hints.contains(QStringLiteral("suppress-sound")));
        QCOMPARE(rig.presenter->capabilities(), std::optional<QStringList>(capabilities));
    }

    void capabilitiesReadOnceAndShowsKeepTheirOrder()
    {
        Rig rig;
        rig.server.holdCapabilities = true;
        QVERIFY(QTest::qWaitFor([&] { return rig.server.capabilityCalls == 1; }));
        const auto a = rig.presenter->show(note(QStringLiteral("a")));
        const auto b = rig.presenter->show(note(QStringLiteral("b")));
        const auto c = rig.presenter->show(note(QStringLiteral("c")));
        QVERIFY(a && b && c);
        QCOMPARE(std::set<quint32>({*a, *b, *c}).size(), size_t(3));
        rig.server.releaseCapabilities();
        QVERIFY(waitForNotify(rig, 3));
        QCOMPARE(rig.server.capabilityCalls, 1);
        QStringList summaries;
        for (const auto &call : rig.server.notifyCalls)
            summaries << call.arguments().value(3).toString();
        QCOMPARE(summaries, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The server object runs on this thread, so its records need no lock.
        for (QThread *thread : rig.server.handlerThreads)
            QCOMPARE(thread, QThread::currentThread());
    }

    void actionsReachTheirHandle()
    {
        Rig rig;
        QSignalSpy actions(rig.presenter.get(), &SystemNotificationPresenter::actionInvoked);
        const auto first = rig.presenter->show(note(QStringLiteral("first")));
        const auto second = rig.presenter->show(note(QStringLiteral("second")));
        QVERIFY(waitForNotify(rig, 2));
        QTRY_COMPARE(rig.presenter->openCount(), 2);
        QTRY_COMPARE(rig.server.issuedIds.size(), size_t(2));

        // An id this presenter never got (another app's notification).
        rig.server.emitActionInvoked(7, QStringLiteral("default"));
        rig.server.emitActionInvoked(rig.server.issuedIds[1], QStringLiteral("default"));
        rig.server.emitActionInvoked(rig.server.issuedIds[0], QStringLiteral("later"));
        QTRY_COMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0).at(0).toUInt(), *second);
        QCOMPARE(actions.at(0).at(1).toString(), QStringLiteral("default"));
        QCOMPARE(actions.at(1).at(0).toUInt(), *first);
        QCOMPARE(actions.at(1).at(1).toString(), QStringLiteral("later"));
    }

    void signalsFromOtherProcessesAreIgnored()
    {
        Rig rig;
        const auto [handle, id] = rig.showSettled(QStringLiteral("a"));
        QVERIFY(id);
        QSignalSpy actions(rig.presenter.get(), &SystemNotificationPresenter::actionInvoked);

        // Another client of the bus sends the server's signal with a real id.
        QDBusConnection stranger = rig.bus.connect();
        auto forged = QDBusMessage::createSignal(Presenter::objectPath, Presenter::interfaceName,
                                                 QStringLiteral("ActionInvoked"));
        forged << id << QStringLiteral("default");
        QVERIFY(stranger.send(forged));
        // A round trip to the bus, so the forged signal is routed before the real one.
        QVERIFY(stranger.interface()->isServiceRegistered(Presenter::serviceName).value());
        rig.server.emitActionInvoked(id, QStringLiteral("real"));
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).toUInt(), handle);
        QCOMPARE(actions.at(0).at(1).toString(), QStringLiteral("real"));
    }

    void closeWithdrawsFromTheServer()
    {
        Rig rig;
        QSignalSpy closed(rig.presenter.get(), &SystemNotificationPresenter::closed);
        const auto [handle, id] = rig.showSettled(QStringLiteral("a"));
        QVERIFY(id);

        rig.presenter->close(handle);
        QTRY_COMPARE(rig.server.closeCalls, std::vector<quint32>{id});
        QCOMPARE(rig.presenter->openCount(), 0);
        // Closing again, or an unknown handle, asks nothing of the server.
        rig.presenter->close(handle);
        rig.presenter->close(999);
        rig.presenter->show(note(QStringLiteral("b")));
        QVERIFY(waitForNotify(rig, 2));
        QCOMPARE(rig.server.closeCalls.size(), size_t(1));
        // A close the app asked for is not reported back as the server's.
        QCOMPARE(closed.size(), 0);
    }

    void closeBeforeTheServerAnswers()
    {
        Rig rig;
        rig.server.holdNotify = true;
        const auto handle = rig.presenter->show(note(QStringLiteral("a")));
        QVERIFY(waitForNotify(rig, 1));
        rig.presenter->close(*handle);
        rig.server.releaseNotify();
        QTRY_COMPARE(rig.server.closeCalls, std::vector<quint32>{rig.server.issuedIds.at(0)});
        QCOMPARE(rig.presenter->openCount(), 0);
    }

    void closeBeforeCapabilitiesNeverShows()
    {
        Rig rig;
        rig.server.holdCapabilities = true;
        QVERIFY(QTest::qWaitFor([&] { return rig.server.capabilityCalls == 1; }));
        const auto dropped = rig.presenter->show(note(QStringLiteral("dropped")));
        rig.presenter->show(note(QStringLiteral("kept")));
        rig.presenter->close(*dropped);
        rig.server.releaseCapabilities();
        QVERIFY(waitForNotify(rig, 1));
        rig.presenter->show(note(QStringLiteral("after")));
        QVERIFY(waitForNotify(rig, 2));
        QCOMPARE(rig.server.notifyCalls[0].arguments().value(3).toString(), QStringLiteral("kept"));
        QCOMPARE(rig.server.notifyCalls[1].arguments().value(3).toString(), QStringLiteral("after"));
        QVERIFY(rig.server.closeCalls.empty());
    }

    void serverClosesNotification_data()
    {
        QTest::addColumn<uint>("reason");
        QTest::addColumn<int>("expected");
        QTest::newRow("expired") << 1u << int(Presenter::CloseReason::expired);
        QTest::newRow("dismissed") << 2u << int(Presenter::CloseReason::dismissed);
        QTest::newRow("closed") << 3u << int(Presenter::CloseReason::closedByApp);
        QTest::newRow("undefined") << 4u << int(Presenter::CloseReason::undefined);
        QTest::newRow("unknown code") << 9u << int(Presenter::CloseReason::undefined);
    }
    void serverClosesNotification()
    {
        QFETCH(uint, reason);
        QFETCH(int, expected);
        Rig rig;
        QSignalSpy closed(rig.presenter.get(), &SystemNotificationPresenter::closed);
        const auto [handle, id] = rig.showSettled(QStringLiteral("a"));
        QVERIFY(id);
        QSignalSpy actions(rig.presenter.get(), &SystemNotificationPresenter::actionInvoked);

        rig.server.emitClosed(id, reason);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toUInt(), handle);
        QCOMPARE(int(closed.at(0).at(1).value<Presenter::CloseReason>()), expected);
        QCOMPARE(rig.presenter->openCount(), 0);
        // The id is forgotten: a late click and a close ask nothing more.
        rig.server.emitActionInvoked(id, QStringLiteral("default"));
        rig.presenter->close(handle);
        const auto [later, laterId] = rig.showSettled(QStringLiteral("b"));
        QVERIFY(laterId);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).toUInt(), later);
        QVERIFY(rig.server.closeCalls.empty());
    }

    void failedNotifyIsReportedClosed()
    {
        Rig rig;
        rig.server.failNotify = true;
        QSignalSpy closed(rig.presenter.get(), &SystemNotificationPresenter::closed);
        const auto handle = rig.presenter->show(note(QStringLiteral("a")));
        QVERIFY(handle);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toUInt(), *handle);
        QCOMPARE(closed.at(0).at(1).value<Presenter::CloseReason>(), Presenter::CloseReason::undefined);
        QCOMPARE(rig.presenter->openCount(), 0);
    }

    void noServerMeansUnavailable()
    {
        Rig rig(false);
        QVERIFY(!rig.presenter->isAvailable());
        QCOMPARE(rig.presenter->show(note(QStringLiteral("a"))), std::nullopt);
        QCOMPARE(rig.presenter->openCount(), 0);

        // A server that starts later makes it available; one that leaves
        // takes its notifications with it.
        QSignalSpy availability(rig.presenter.get(), &SystemNotificationPresenter::availabilityChanged);
        QSignalSpy closed(rig.presenter.get(), &SystemNotificationPresenter::closed);
        QVERIFY(rig.server.registerName());
        QTRY_COMPARE(availability.size(), 1);
        QCOMPARE(availability.at(0).at(0).toBool(), true);
        QVERIFY(rig.presenter->isAvailable());
        const auto handle = rig.presenter->show(note(QStringLiteral("b")));
        QVERIFY(waitForNotify(rig, 1));

        QVERIFY(rig.server.unregisterName());
        QTRY_COMPARE(availability.size(), 2);
        QCOMPARE(availability.at(1).at(0).toBool(), false);
        QVERIFY(!rig.presenter->isAvailable());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toUInt(), *handle);
        QCOMPARE(rig.presenter->openCount(), 0);
        QCOMPARE(rig.presenter->show(note(QStringLiteral("c"))), std::nullopt);
    }

    void serverStartedOnDemandCountsAsAvailable()
    {
        PrivateBus bus({Presenter::serviceName});
        QVERIFY(bus.isRunning());
        Presenter presenter(bus.connect());
        QVERIFY(presenter.isAvailable());
    }

    void noBusMeansUnavailable()
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/pacted-bus"),
                                          QStringLiteral("pacted-notify-test-nobus"));
        Presenter presenter(none);
        QVERIFY(!presenter.isAvailable());
        QCOMPARE(presenter.show(note(QStringLiteral("a"))), std::nullopt);
        QDBusConnection::disconnectFromBus(QStringLiteral("pacted-notify-test-nobus"));
    }

    void escapeMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Buy milk") << QStringLiteral("Buy milk");
        QTest::newRow("entities") << QStringLiteral("a&b<c>d") << QStringLiteral("a&amp;b&lt;c&gt;d");
        QTest::newRow("already escaped") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
        QTest::newRow("quotes kept") << QStringLiteral("\"it's\"") << QStringLiteral("\"it's\"");
    }
    void escapeMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Presenter::escapeMarkup(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestNotifyFreedesktop)
#include "tst_notify_freedesktop.moc"
