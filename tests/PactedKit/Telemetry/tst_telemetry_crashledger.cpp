#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/CrashLedger.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

using namespace pacted;
using Verdict = CrashLedger::Verdict;

namespace {

const QDateTime t0(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);

CrashSighting inProcess(qint32 pid, const QDateTime &at, const QString &build = QStringLiteral("42"))
{
    CrashSighting s;
    s.kind = CrashSightingKind::signal;
    s.name = QStringLiteral("SIGSEGV");
    s.build = build;
    s.processID = pid;
    s.occurredAt = at;
    s.id = CrashEventID::inProcess(build, s.kind, s.name, at, pid);
    return s;
}

CrashSighting report(std::optional<qint32> pid, const QDateTime &begin, const QDateTime &end,
                     std::optional<QString> signature = QStringLiteral("sig"))
{
    CrashSighting s;
    s.kind = CrashSightingKind::osReport;
    s.name = QStringLiteral("EXC_BAD_ACCESS");
    s.build = QStringLiteral("42");
    s.processID = pid;
    s.occurredAt = end;
    s.window = std::pair{begin, end};
    s.signature = signature;
    s.id = CrashEventID::metricKit(s.build, *s.window, signature.value_or(QString()), 0);
    return s;
}

} // namespace

class CrashLedgerTest : public QObject {
    Q_OBJECT
private slots:
    void pairingWindow_data()
    {
        QTest::addColumn<qint64>("offsetMs"); // of the in-process crash from the report's window begin
        QTest::addColumn<bool>("pairs");
        QTest::newRow("exactly 300 s before") << -300000LL << true;
        QTest::newRow("300.001 s before") << -300001LL << false;
        QTest::newRow("inside") << 60000LL << true;
        QTest::newRow("300 s after the end") << 120000LL + 300000LL << true;
        QTest::newRow("beyond the end") << 120000LL + 300001LL << false;
    }
    void pairingWindow()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, pairs);
        CrashLedger ledger;
        const auto r = report(7, t0, t0.addSecs(120));
        QCOMPARE(ledger.record(r, t0), Verdict::fresh());
        const auto s = inProcess(7, t0.addMSecs(offsetMs));
        const auto verdict = ledger.record(s, t0);
        QCOMPARE(verdict, pairs ? Verdict::collapsed(r.id) : Verdict::fresh());
        if (pairs) {
            QCOMPARE(ledger.entries[0].pairedWith, std::optional<QUuid>(s.id));
            QCOMPARE(ledger.entries[1].pairedWith, std::optional<QUuid>(r.id));
            QVERIFY(!ledger.entries[1].logged);
        }
    }

    void verdicts_data()
    {
        QTest::addColumn<QList<CrashSighting>>("sightings");
        QTest::addColumn<QList<Verdict>>("verdicts");
        const auto crash = inProcess(7, t0);
        CrashSighting sameIdOtherFields = crash;
        sameIdOtherFields.name = QStringLiteral("SIGABRT");
        const auto r = report(7, t0.addSecs(-10), t0.addSecs(10));
        CrashSighting sameReportAgain = report(7, t0.addSecs(-20), t0.addSecs(20));
        QTest::newRow("same id is a replay") << QList{crash, sameIdOtherFields} << QList{Verdict::fresh(), Verdict::replay()};
        QTest::newRow("the same report again") << QList{r, sameReportAgain} << QList{Verdict::fresh(), Verdict::replay()};
        QTest::newRow("report without process id never pairs")
            << QList{crash, report(std::nullopt, t0.addSecs(-10), t0.addSecs(10))}
            << QList{Verdict::fresh(), Verdict::fresh()};
        QTest::newRow("report without signature is no replay by report")
            << QList{report(7, t0, t0, std::nullopt), report(7, t0.addSecs(1), t0.addSecs(2), std::nullopt)}
            << QList{Verdict::fresh(), Verdict::fresh()};
        QTest::newRow("other build does not pair")
            << QList{inProcess(7, t0, QStringLiteral("41")), r} << QList{Verdict::fresh(), Verdict::fresh()};
        QTest::newRow("two in-process sightings never pair")
            << QList{crash, inProcess(7, t0.addSecs(1))} << QList{Verdict::fresh(), Verdict::fresh()};
        QTest::newRow("a third sighting is new")
            << QList{crash, r, inProcess(7, t0.addSecs(2))}
            << QList{Verdict::fresh(), Verdict::collapsed(crash.id), Verdict::fresh()};
    }
    void verdicts()
    {
        QFETCH(QList<CrashSighting>, sightings);
        QFETCH(QList<Verdict>, verdicts);
        CrashLedger ledger;
        for (qsizetype i = 0; i < sightings.size(); ++i)
            QCOMPARE(ledger.record(sightings[i], t0), verdicts[i]);
    }

    void theOldestQualifyingEntryPairs()
    {
        CrashLedger ledger;
        const auto first = report(7, t0, t0.addSecs(60), QStringLiteral("a"));
        const auto second = report(7, t0, t0.addSecs(60), QStringLiteral("b"));
        ledger.record(first, t0);
        ledger.record(second, t0);
        QCOMPARE(ledger.record(inProcess(7, t0.addSecs(30)), t0), Verdict::collapsed(first.id));
    }

    void aReversedStoredWindowPairsAroundItsBegin()
    {
        CrashLedger ledger;
        auto r = report(7, t0, t0.addSecs(600));
        ledger.record(r, t0);
        ledger.entries[0].windowEnd = t0.addSecs(-600);
        QCOMPARE(ledger.record(inProcess(7, t0.addSecs(301)), t0), Verdict::fresh());
        QCOMPARE(ledger.record(inProcess(7, t0.addSecs(300)), t0), Verdict::collapsed(r.id));
    }

    void prune()
    {
        CrashLedger ledger;
        const QDateTime now = t0.addDays(400);
        ledger.record(inProcess(1, t0), now.addSecs(-CrashLedger::maxAgeSeconds));
        ledger.record(inProcess(2, t0), now.addSecs(-CrashLedger::maxAgeSeconds).addMSecs(-1));
        QVERIFY(ledger.prune(now));
        QCOMPARE(ledger.entries.size(), 1);
        QCOMPARE(ledger.entries[0].processID, std::optional<qint32>(1));
        QVERIFY(!ledger.prune(now));

        CrashLedger full;
        for (int i = 0; i < CrashLedger::maxEntries + 1; ++i)
            full.record(inProcess(i, t0), now);
        QCOMPARE(full.entries.size(), CrashLedger::maxEntries + 1);
        QVERIFY(full.prune(now));
        QCOMPARE(full.entries.size(), CrashLedger::maxEntries);
        QCOMPARE(full.entries[0].processID, std::optional<qint32>(1));
    }

    void fileFormat_data()
    {
        QTest::addColumn<QByteArray>("mutation"); // key removed or replaced in the first entry
        QTest::addColumn<bool>("readable");
        QTest::newRow("as written") << QByteArray() << true;
        QTest::newRow("unknown kind") << QByteArray("kind=crash") << false;
        QTest::newRow("no seenAt") << QByteArray("-seenAt") << false;
        QTest::newRow("logged not a bool") << QByteArray("logged=yes") << false;
        QTest::newRow("no signature is fine") << QByteArray("-signature") << true;
    }
    void fileFormat()
    {
        QFETCH(QByteArray, mutation);
        QFETCH(bool, readable);
        CrashLedger ledger;
        const auto r = report(7, t0, t0.addSecs(5));
        ledger.record(r, t0);
        ledger.record(inProcess(7, t0.addSecs(1)), t0.addMSecs(250));
        nlohmann::json json = ledger.toJson();
        QCOMPARE(CrashLedger::fromJson(json), std::optional<CrashLedger>(ledger));
        QVERIFY(!json["entries"][1].contains("windowBegin"));
        QCOMPARE(json["entries"][0]["id"], wire::toUtf8(wire::uuidText(r.id)));
        if (mutation.startsWith('-')) {
            json["entries"][0].erase(mutation.mid(1).toStdString());
        } else if (!mutation.isEmpty()) {
            const auto parts = mutation.split('=');
            json["entries"][0][parts[0].toStdString()] = parts[1].toStdString();
        }
        QCOMPARE(CrashLedger::fromJson(json).has_value(), readable);
    }

    void eventIds()
    {
        const QDateTime beforeEpoch = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC);
        const QUuid id = CrashEventID::inProcess("42", CrashSightingKind::signal, "SIGSEGV", beforeEpoch, std::nullopt);
        QCOMPARE(id, QUuid::createUuidV5(CrashEventID::nameSpace(), QStringLiteral("inprocess/1|42|signal|SIGSEGV|-1|-")));
        QCOMPARE(id.version(), QUuid::Sha1);
        QCOMPARE(CrashEventID::inProcess("42", CrashSightingKind::signal, "SIGSEGV", t0, 9),
                 CrashEventID::inProcess("42", CrashSightingKind::signal, "SIGSEGV", t0.addMSecs(999), 9));
        const std::pair window{t0, t0.addSecs(60)};
        QVERIFY(CrashEventID::metricKit("42", window, "sig", 0) != CrashEventID::metricKit("42", window, "sig", 1));
        // A known vector of version-5 UUIDs (the DNS namespace and "python.org").
        QCOMPARE(CrashEventID::stableUUID("python.org", QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"))),
                 QUuid::fromString(QStringLiteral("886313e1-3b8a-5372-9b90-0c9aee199e5d")));
    }

    void ingestWritesOnlyWhenChanged()
    {
        test::TempHome home;
        const QString path = QDir(home.applicationSupport()).filePath("crash-ledger.json");
        QDateTime now = t0;
        {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write("{\"schema\":\"pacted.crashledger/2\",\"entries\":[]}");
        }
        CrashIngest ingest(path, [&] { return now; });
        ingest.flush(); // empty and clean: the foreign file stays
        QVERIFY(QFile(path).exists());
        QVERIFY(QFile(path).size() > 0);
        const auto crash = inProcess(7, t0);
        QCOMPARE(ingest.ingest(crash), Verdict::fresh());
        QCOMPARE(ingest.ingest(crash), Verdict::replay());
        ingest.flush();
        QVERIFY(!ingest.isDirty());
        CrashIngest reread(path, [&] { return now; });
        QCOMPARE(reread.ledger().entries.size(), 1);
        QCOMPARE(reread.ingest(crash), Verdict::replay());

        now = t0.addSecs(CrashLedger::maxAgeSeconds + 1);
        CrashIngest later(path, [&] { return now; });
        QVERIFY(later.isDirty()); // its start removed the old entry
        later.flush();
        QCOMPARE(CrashIngest(path, [&] { return now; }).ledger().entries.size(), 0);
    }
};

QTEST_GUILESS_MAIN(CrashLedgerTest)
#include "tst_telemetry_crashledger.moc"
