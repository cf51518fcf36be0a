#include "PactedKit/Telemetry/AppOpenTelemetry.h"
#include "PactedKit/Telemetry/EventSpool.h"
#include "PactedKit/Support/Clock.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>

using namespace pacted;

namespace {

struct Tracked {
    QString name;
    QMap<QString, QString> props;
    bool operator==(const Tracked &) const = default;
};

} // namespace

class ProductTelemetryTest : public QObject {
    Q_OBJECT
    QList<Tracked> m_tracked;

private slots:
    void init()
    {
        m_tracked.clear();
        Analytics::setSink([this](AnalyticsEvent e, const QMap<QString, QString> &p, const QDateTime &,
                                  const std::optional<QUuid> &) { m_tracked.append({rawValue(e), p}); });
    }
    void cleanup()
    {
        Analytics::setSink({});
        Tracking::setDiagnosticSink({});
        Tracking::setSignedInUser(std::nullopt);
        PactedDiagnostics::clearEditorRejections();
    }

    void vocabularies()
    {
        QCOMPARE(allCaptureEntries().size(), 13);
        QCOMPARE(rawValue(CaptureEntry::commandPalette), QStringLiteral("command_palette"));
        QCOMPARE(captureEntryFromRaw("menu_bar"), std::optional(CaptureEntry::menuBar));
        QVERIFY(!captureEntryFromRaw("menuBar"));
        QCOMPARE(rawValue(DiagnosticBreadcrumbEvent::top3AcceptStaleHTTP), QStringLiteral("top3_accept_stale_http"));
        QVERIFY(!diagnosticBreadcrumbFromRaw("top3AcceptBusy"));
        QVERIFY(!AppOpenStates::lookup(u"foreground"));
    }

    // What the spooling sink hands to the spool for one track call.
    void spoolingSink_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<EventProperties>("given");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<EventProperties>("stored");
        QTest::newRow("open stamps its origin version")
            << int(AnalyticsEvent::appOpen) << EventProperties{{"capture_origin_version", "7"}} << false
            << EventProperties{{"capture_origin_version", "1"}};
        QTest::newRow("capture keeps the caller's")
            << int(AnalyticsEvent::captureOpened) << EventProperties{{"capture_origin_version", "7"}} << true
            << EventProperties{{"capture_origin_version", "7"}};
        QTest::newRow("workout filter applies")
            << int(AnalyticsEvent::workoutAutoMatched) << EventProperties{{"action", "confirm"}, {"x", "y"}} << true
            << EventProperties{};
    }
    void spoolingSink()
    {
        QFETCH(int, event);
        QFETCH(EventProperties, given);
        QFETCH(bool, signedIn);
        QFETCH(EventProperties, stored);
        test::TempHome home;
        ManualClock clock;
        EventUploader none{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                           [](QList<SpooledEvent>, QString) -> QCoro::Task<EventUploadOutcome> {
                               co_return EventUploadOutcome::networkFailure();
                           }};
        EventSpool spool(std::make_unique<EventJournal>(QStringLiteral("events_spool"), home.applicationSupport()), none,
                         clock);
        QStringList sunk;
        Tracking::setDiagnosticSink([&](const QString &name, const QDateTime &) { sunk << name; });
        const QUuid user = QUuid::fromString(QStringLiteral("0f0f0f0f-aaaa-4bbb-8ccc-0123456789ab"));
        Tracking::setSignedInUser(signedIn ? std::optional(user) : std::nullopt);
        Tracking::setSource(QStringLiteral("mac"));
        Tracking::spoolingSink(spool)(AnalyticsEvent(event), given, clock.now(), std::nullopt);
        const auto pending = spool.pending().result();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].props, stored);
        QCOMPARE(pending[0].source, std::optional<QString>("mac"));
        QCOMPARE(pending[0].userID, signedIn ? std::optional<QString>("0F0F0F0F-AAAA-4BBB-8CCC-0123456789AB")
                                             : std::nullopt);
        QCOMPARE(sunk, QStringList{rawValue(AnalyticsEvent(event))});
        Tracking::recordBreadcrumb(DiagnosticBreadcrumbEvent::realtimeTableRejected, clock.now());
        QCOMPARE(sunk.last(), QStringLiteral("realtime_table_rejected"));
        Tracking::setSource(std::nullopt);
        Tracking::setDiagnosticSink({});
        Tracking::recordBreadcrumb(DiagnosticBreadcrumbEvent::realtimeTableRejected, clock.now()); // no sink: nothing
    }

    void appOpen()
    {
        AppOpenTelemetry::track(std::nullopt);
        AppOpenTelemetry::track(AppOpenState::background);
        QCOMPARE(m_tracked, (QList<Tracked>{{"app_open", {}}, {"app_open", {{"state", "background"}}}}));
    }

    void appOpenGate_data()
    {
        QTest::addColumn<int>("launch"); // -1: no state
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("background owes one foreground open") << int(AppOpenState::background)
                                                             << QStringList{"background", "active"};
        QTest::newRow("inactive owes nothing") << int(AppOpenState::inactive) << QStringList{"inactive"};
        QTest::newRow("no state owes nothing") << -1 << QStringList{"-"};
    }
    void appOpenGate()
    {
        QFETCH(int, launch);
        QFETCH(QStringList, sent);
        QStringList got;
        const AppOpenGate::Send send = [&](std::optional<AppOpenState> s) { got << (s ? AppOpenStates::rawValue(*s) : "-"); };
        AppOpenGate gate;
        gate.recordLaunch(launch < 0 ? std::nullopt : std::optional(AppOpenState(launch)), send);
        gate.recordActivation(send);
        gate.recordActivation(send);
        QCOMPARE(got, sent);
    }

    void captureSession_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("steps"); // open, save, settle, finish-commit, finish-text, dismiss; @t sets the clock
        QTest::addColumn<QList<Tracked>>("tracked");
        const QString widget = rawValue(CaptureEntry::widget);
        QTest::newRow("open twice") << int(CaptureEntry::hotkey) << QStringList{"open", "open"}
                                    << QList<Tracked>{{"capture_opened", {{"entry", "hotkey"}}}};
        QTest::newRow("save opens first, once")
            << int(CaptureEntry::widget) << QStringList{"@1.5", "save", "save", "finish-commit"}
            << QList<Tracked>{{"capture_opened", {{"entry", widget}, {"source", "widget"}}},
                              {"capture_saved", {{"entry", widget}, {"time_to_commit_ms", "1500"}}}};
        QTest::newRow("dismissal rounds half away")
            << int(CaptureEntry::menuBar) << QStringList{"@0.0025", "finish-text", "dismiss"}
            << QList<Tracked>{{"capture_opened", {{"entry", "menu_bar"}}},
                              {"capture_dismissed", {{"entry", "menu_bar"}, {"had_text", "true"}, {"ms_open", "3"}}}};
        QTest::newRow("a clock going back gives 0")
            << int(CaptureEntry::fab) << QStringList{"@-1", "dismiss"}
            << QList<Tracked>{{"capture_opened", {{"entry", "fab"}}},
                              {"capture_dismissed", {{"entry", "fab"}, {"had_text", "false"}, {"ms_open", "0"}}}};
        QTest::newRow("settled reports nothing more")
            << int(CaptureEntry::fab) << QStringList{"settle", "save", "dismiss"}
            << QList<Tracked>{{"capture_opened", {{"entry", "fab"}}}};
        QTest::newRow("a save does not settle")
            << int(CaptureEntry::fab) << QStringList{"@0", "save", "dismiss"}
            << QList<Tracked>{{"capture_opened", {{"entry", "fab"}}},
                              {"capture_saved", {{"entry", "fab"}, {"time_to_commit_ms", "0"}}},
                              {"capture_dismissed", {{"entry", "fab"}, {"had_text", "false"}, {"ms_open", "0"}}}};
    }
    void captureSession()
    {
        QFETCH(int, entry);
        QFETCH(QStringList, steps);
        QFETCH(QList<Tracked>, tracked);
        double now = 0.0;
        CaptureTelemetrySession session(CaptureEntry(entry), [&] { return now; });
        QVERIFY(m_tracked.isEmpty());
        for (const QString &step : steps) {
            if (step.startsWith('@'))
                now = step.mid(1).toDouble();
            else if (step == "open")
                session.logOpenedIfNeeded();
            else if (step == "save")
                session.logSaved();
            else if (step == "settle")
                session.markSettled();
            else if (step == "finish-commit")
                session.finish(true, true);
            else if (step == "finish-text")
                session.finish(false, true);
            else if (step == "dismiss")
                session.logDismissed(false);
        }
        QCOMPARE(m_tracked, tracked);
    }

    void editorRejections()
    {
        const QDateTime at(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
        for (int i = 1; i <= 21; ++i)
            PactedDiagnostics::recordEditorRejection(QStringLiteral("a%1").arg(i), std::nullopt, i, "DocError",
                                                     QString(200, QLatin1Char('x')), at);
        auto list = PactedDiagnostics::editorRejections();
        QCOMPARE(list.size(), 20);
        QCOMPARE(list.first().action, QStringLiteral("a2"));
        QCOMPARE(list.first().ts, QStringLiteral("2025-03-01T09:30:00Z"));
        QCOMPARE(list.first().reason, QStringLiteral("DocError: ") + QString(160, QLatin1Char('x')));
        QVERIFY(!list.first().toJson().contains("blockID"));
        QCOMPARE(PactedDiagnostics::EditorRejection::fromJson(list.first().toJson()), std::optional(list.first()));

        PactedDiagnostics::clearEditorRejections();
        QCOMPARE(PactedDiagnostics::editorRejectionSummary(), QStringLiteral("none"));
        for (const char *action : {"paste", "merge", "paste"})
            PactedDiagnostics::recordEditorRejection(action, QStringLiteral("b1"), 0, "E", "d", at);
        QCOMPARE(PactedDiagnostics::editorRejectionSummary(), QString::fromUtf8("paste x2 \u00b7 merge x1"));
        PactedDiagnostics::clearEditorRejections();
        for (const char *action : {"merge", "link"})
            PactedDiagnostics::recordEditorRejection(action, std::nullopt, 0, "E", "d", at);
        QCOMPARE(PactedDiagnostics::editorRejectionSummary(), QString::fromUtf8("link x1 \u00b7 merge x1"));
    }
};

QTEST_GUILESS_MAIN(ProductTelemetryTest)
#include "tst_telemetry_producttelemetry.moc"
