#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/EventSpool.h"
#include "PactedKit/Telemetry/Tracking.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QPromise>
#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>

#include <csignal>
#include <unistd.h>

using namespace pacted;

namespace {

const QString personA = QStringLiteral("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
const QString personB = QStringLiteral("BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");

SpooledEvent spooled(const QString &name, const std::optional<QString> &user = std::nullopt,
                   const QDateTime &ts = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC))
{
    return SpooledEvent{QUuid::createUuid(), name, {}, QStringLiteral("mac"), ts, user};
}

QByteArray addLine(const SpooledEvent &e) { return EventJournalEntry::add(e).encoded() + '\n'; }
QByteArray doneLine(const QList<QUuid> &ids) { return EventJournalEntry::done(ids).encoded() + '\n'; }

QStringList names(const QList<SpooledEvent> &events)
{
    QStringList out;
    for (const auto &e : events)
        out << e.name;
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The service side of a spool under test: who can upload, what each batch gets back,
// and optionally a hold on the next send.
struct ScriptedService {
    std::optional<QString> user = personA;
    QList<QList<SpooledEvent>> batches;
    std::function<EventUploadOutcome(const QList<SpooledEvent> &)> answer = [](const QList<SpooledEvent> &batch) {
        QHash<QUuid, EventItemStatus> all;
        for (const auto &e : batch)
            all.insert(e.id, EventItemStatus::inserted);
        return EventUploadOutcome{all};
    };
    std::shared_ptr<QPromise<void>> hold;

    EventUploader uploader()
    {
        return EventUploader{
            [this]() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> current = user; // a copy: co_return moves from what it is given
                co_return current;
            },
            [this](QList<SpooledEvent> batch, QString) -> QCoro::Task<EventUploadOutcome> {
                batches.append(batch);
                if (hold) {
                    QFuture<void> released = hold->future();
                    co_await released;
                }
                co_return answer(batch);
            }};
    }
};

template <typename T>
T await(QFuture<T> future)
{
    return future.result();
}

void runToEnd(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Stops this process by SIGKILL in the middle of an upload: the events' add lines are
// in the journal, their done line never will be. Run as a child process.
int crashingUploadChild(const QString &folder, int count)
{
    ManualClock clock;
    EventUploader killer{[]() -> QCoro::Task<std::optional<QString>> { co_return personA; },
                         [](QList<SpooledEvent>, QString) -> QCoro::Task<EventUploadOutcome> {
                             ::kill(::getpid(), SIGKILL);
                             co_return EventUploadOutcome::networkFailure();
                         }};
    EventSpool spool(std::make_unique<EventJournal>(QStringLiteral("events_spool"), folder), killer, clock);
    for (int i = 0; i < count; ++i)
        spool.enqueue(QStringLiteral("task_completed"), {{QStringLiteral("n"), QString::number(i)}},
                      QStringLiteral("mac"), QDateTime::currentDateTimeUtc(), personA, std::nullopt);
    spool.waitForIdle();
    runToEnd(spool.flush());
    return 3; // not reached
}

} // namespace

class EventSpoolTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;

    QString folder() const { return m_home->applicationSupport(); }

    std::unique_ptr<EventSpool> makeSpool(ScriptedService &service, Clock &clock)
    {
        return std::make_unique<EventSpool>(std::make_unique<EventJournal>(QStringLiteral("events_spool"), folder()),
                                            service.uploader(), clock);
    }

    static void settle(EventSpool &spool)
    {
        spool.waitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Lets the spool's flush (network included) run until it is idle again.
    static void letFlushRun(int ms = 300)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        Analytics::setSink({});
        Tracking::setSignedInUser(std::nullopt);
        Tracking::setSource(std::nullopt);
        Tracking::setDiagnosticSink({});
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_home.reset();
    }

    void propertyAllowlist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<EventProperties>("props");
        QTest::addColumn<EventProperties>("kept");
        const EventProperties workout{{"action", "confirm"}, {"has_session", "true"}, {"confidence", "0.75"},
                                      {"workout_id", "w1"}};
        QTest::newRow("auto matched drops action and extras")
            << "workout_auto_matched" << workout << EventProperties{{"has_session", "true"}, {"confidence", "0.75"}};
        QTest::newRow("corrected keeps a known action")
            << "workout_match_corrected"
            << EventProperties{{"action", "relabel"}, {"has_session", "yes"}, {"confidence", "1.0"}}
            << EventProperties{{"action", "relabel"}, {"confidence", "1"}};
        QTest::newRow("corrected drops an unknown action")
            << "workout_match_corrected" << EventProperties{{"action", "Confirm"}} << EventProperties{};
        QTest::newRow("other events pass unchanged") << "capture_opened" << workout << workout;
    }
    void propertyAllowlist()
    {
        QFETCH(QString, name);
        QFETCH(EventProperties, props);
        QFETCH(EventProperties, kept);
        QCOMPARE(sanitizedProps(name, props), kept);
        QCOMPARE(sanitizedProps(name, kept), kept);
    }

    void confidence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized"); // empty: refused
        for (const char *refused : {"1.5", "-0.1", ".5", "NaN", "0.5 ", "", "-", "01", "1.", "1e", "+0.5", "1e400"})
            QTest::newRow(refused) << refused << QString();
        QTest::newRow("0") << "0" << "0";
        QTest::newRow("-0") << "-0" << "0";
        QTest::newRow("0.0") << "0.0" << "0";
        QTest::newRow("1.0") << "1.0" << "1";
        QTest::newRow("5e-1") << "5e-1" << "0.5";
        QTest::newRow("0.50") << "0.50" << "0.5";
        QTest::newRow("0.1") << "0.1" << "0.1";
    }
    void confidence()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalizedConfidence(text).value_or(QString()), normalized);
    }

    void journalReplay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("pending");
        const SpooledEvent a = spooled("a"), b = spooled("b"), c = spooled("c");
        SpooledEvent a2 = a;
        a2.name = "a2";
        QTest::newRow("done removes") << addLine(a) + addLine(b) + doneLine({a.id}) << QStringList{"b"};
        QTest::newRow("a later add replaces in place") << addLine(a) + addLine(b) + addLine(a2) << QStringList{"a2", "b"};
        QTest::newRow("unknown done and junk ignored")
            << addLine(a) + doneLine({QUuid::createUuid()}) + "not json\n" + addLine(b) << QStringList{"a", "b"};
        QTest::newRow("two-key line skipped, later lines kept")
            << addLine(a) + "{\"add\":{},\"done\":{}}\n" + addLine(c) << QStringList{"a", "c"};
        QTest::newRow("foreign key skipped") << "{\"remove\":{\"_0\":[]}}\n" + addLine(b) << QStringList{"b"};
        QTest::newRow("last line without line feed") << addLine(a) + addLine(b).chopped(1) << QStringList{"a", "b"};
        QTest::newRow("blank lines") << "\n\n" + addLine(a) + "\n" << QStringList{"a"};
        QTest::newRow("lower-case ids in done")
            << addLine(a) + QByteArray("{\"done\":{\"_0\":[\"") + a.id.toString(QUuid::WithoutBraces).toLatin1()
                   + "\"]}}\n"
            << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void journalReplay()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, pending);
        EventJournal journal(QStringLiteral("events_spool"), folder());
        writeFile(journal.path(), bytes);
        QCOMPARE(names(journal.replay()), pending);
    }

    void journalEventRoundTrip()
    {
        EventJournal journal(QStringLiteral("events_spool"), folder());
        SpooledEvent bare = spooled("bare");
        bare.source.reset();
        bare.ts = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
        journal.append(EventJournalEntry::add(bare));
        const QByteArray line = fileBytes(journal.path());
        QVERIFY(!line.contains("source"));
        QVERIFY(!line.contains("userID"));
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(journal.replay(), QList<SpooledEvent>{bare});
        QCOMPARE(QFileInfo(journal.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void appendMendsTheLastLine_data()
    {
        QTest::addColumn<bool>("fragmentDecodes");
        QTest::addColumn<QStringList>("pending");
        QTest::newRow("a whole last line is ended") << true << QStringList{"a", "b", "c"};
        QTest::newRow("a torn last line is cut") << false << QStringList{"a", "c"};
    }
    void appendMendsTheLastLine()
    {
        QFETCH(bool, fragmentDecodes);
        QFETCH(QStringList, pending);
        const SpooledEvent a = spooled("a"), b = spooled("b"), c = spooled("c");
        EventJournal journal(QStringLiteral("events_spool"), folder());
        const QByteArray last = fragmentDecodes ? addLine(b).chopped(1) : addLine(b).left(30);
        writeFile(journal.path(), addLine(a) + last);
        journal.append(EventJournalEntry::add(c));
        QCOMPARE(names(journal.replay()), pending);
        QVERIFY(fileBytes(journal.path()).endsWith('\n'));
    }

    void compaction()
    {
        EventJournal journal(QStringLiteral("events_spool"), folder());
        const SpooledEvent a = spooled("a"), b = spooled("b");
        journal.append(EventJournalEntry::add(spooled("gone")));
        QVERIFY(journal.compact({a, b}));
        QCOMPARE(fileBytes(journal.path()), addLine(a) + addLine(b));
        QVERIFY(journal.compact({}));
        QCOMPARE(QFileInfo(journal.path()).size(), 0);

        // A writer that does not leave what it was given fails the read-back check.
        EventJournal lying(QStringLiteral("events_spool"), folder(), [](const QByteArray &, const QString &path) {
            return EventJournal::defaultWriter("{}\n", path);
        });
        QVERIFY(!lying.compact({a}));
    }

    void prune()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        QList<SpooledEvent> queue{spooled("old", {}, now.addSecs(-EventSpool::retentionSeconds - 1)),
                                  spooled("edge", {}, now.addSecs(-EventSpool::retentionSeconds))};
        for (int i = 0; i < 500; ++i)
            queue.append(spooled(QString::number(i), {}, now));
        QCOMPARE(EventSpool::prune(queue, now), 2);
        QCOMPARE(queue.size(), 500);
        QCOMPARE(queue.first().name, QStringLiteral("0"));
    }

    void burstFlushesOnceAfterTheLast()
    {
        ManualClock clock;
        ScriptedService service;
        auto spool = makeSpool(service, clock);
        for (int i = 0; i < 3; ++i) {
            spool->enqueue("a", {}, {}, clock.now(), personA, {});
            settle(*spool);
            clock.advance(1000);
        }
        clock.advance(999);
        letFlushRun(50);
        QCOMPARE(service.batches.size(), 0);
        clock.advance(1);
        QTRY_COMPARE(service.batches.size(), 1);
        QCOMPARE(service.batches[0].size(), 3);
        QTRY_VERIFY(await(spool->pending()).isEmpty());
        QCOMPARE(QFileInfo(QDir(folder()).filePath("events_spool.journal")).size(), 0);
    }

    void duplicateIdIsQueuedOnce()
    {
        ManualClock clock;
        ScriptedService service;
        auto spool = makeSpool(service, clock);
        const QUuid id = QUuid::createUuid();
        spool->enqueue("a", {}, {}, clock.now(), personA, id);
        settle(*spool);
        clock.advance(EventSpool::debounceMs - 1);
        spool->enqueue("a", {}, {}, clock.now(), personA, id);
        settle(*spool);
        QCOMPARE(fileBytes(QDir(folder()).filePath("events_spool.journal")).count("{\"add\""), 1);
        clock.advance(1); // the first enqueue's debounce was not restarted by the duplicate
        QTRY_COMPARE(service.batches.size(), 1);
        QCOMPARE(service.batches[0].size(), 1);
    }

    void oldAndExcessEventsArePrunedFromTheJournal()
    {
        ManualClock clock;
        ScriptedService service;
        service.user.reset();
        auto spool = makeSpool(service, clock);
        spool->enqueue("stale", {}, {}, clock.now().addSecs(-EventSpool::retentionSeconds - 60), personA, {});
        for (int i = 0; i < EventSpool::maxQueued + 1; ++i)
            spool->enqueue(QString::number(i), {}, {}, clock.now(), personA, {});
        settle(*spool);
        const auto pending = await(spool->pending());
        QCOMPARE(pending.size(), EventSpool::maxQueued);
        QCOMPARE(pending.first().name, QStringLiteral("1"));
        QCOMPARE(names(EventJournal(QStringLiteral("events_spool"), folder()).replay()), names(pending));
    }

    void eventsGoOutOnlyUnderTheirOwnAccount()
    {
        ManualClock clock;
        ScriptedService service;
        service.user = personB;
        auto spool = makeSpool(service, clock);
        spool->enqueue("of_a", {}, {}, clock.now(), personA, {});
        spool->enqueue("signed_out", {}, {}, clock.now(), std::nullopt, {});
        spool->enqueue("of_b", {}, {}, clock.now(), personB, {});
        settle(*spool);
        runToEnd(spool->flush());
        QCOMPARE(service.batches.size(), 1);
        QCOMPARE(names(service.batches[0]), QStringList{"of_b"});
        QCOMPARE(names(await(spool->pending())), (QStringList{"of_a", "signed_out"}));

        service.user = personA; // A signs in again
        runToEnd(spool->flush());
        QCOMPARE(names(service.batches.last()), QStringList{"of_a"});
        QCOMPARE(names(await(spool->pending())), QStringList{"signed_out"});
    }

    void forgettingAUserDuringAnUploadDropsTheAnswer()
    {
        ManualClock clock;
        ScriptedService service;
        service.hold = std::make_shared<QPromise<void>>();
        service.hold->start();
        auto spool = makeSpool(service, clock);
        spool->enqueue("a1", {}, {}, clock.now(), personA, {});
        spool->enqueue("b1", {}, {}, clock.now(), personB, {});
        settle(*spool);
        auto flushing = spool->flush();
        QTRY_COMPARE(service.batches.size(), 1);
        QVERIFY(await(spool->invalidateUser(QUuid::fromString(personA))));
        service.hold->finish();
        QCoro::waitFor(std::move(flushing));
        QCOMPARE(names(await(spool->pending())), QStringList{"b1"});
        QVERIFY(!fileBytes(QDir(folder()).filePath("events_spool.journal")).contains("done"));
        spool->enqueue("a2", {}, {}, clock.now(), personA, {});
        QCOMPARE(names(await(spool->pending())), QStringList{"b1"});
        QVERIFY(!spool->isFlushScheduled());
    }

    void flushDuringADrainDrainsOnceMore()
    {
        ManualClock clock;
        ScriptedService service;
        service.hold = std::make_shared<QPromise<void>>();
        service.hold->start();
        auto spool = makeSpool(service, clock);
        spool->enqueue("a", {}, {}, clock.now(), personA, {});
        settle(*spool);
        auto first = spool->flush();
        QTRY_COMPARE(service.batches.size(), 1);
        spool->enqueue("b", {}, {}, clock.now(), personA, {});
        settle(*spool);
        auto second = spool->flush(); // returns at once
        QVERIFY(second.isReady());
        auto third = spool->flush();
        QVERIFY(third.isReady());
        service.hold->finish();
        service.hold.reset();
        QCoro::waitFor(std::move(first));
        QCOMPARE(service.batches.size(), 2);
        QCOMPARE(names(service.batches[1]), QStringList{"b"});
    }

    // --- against the local service -------------------------------------------------

    void uploadsAgainstTheLocalService_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // "{ids}" is replaced by results for the batch's ids
        QTest::addColumn<bool>("keptQueued");
        QTest::newRow("500") << 500 << QByteArray("{\"ok\":true}") << true;
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false,\"results\":[]}") << true;
        QTest::newRow("empty results") << 200 << QByteArray("{\"ok\":true,\"results\":[]}") << true;
        QTest::newRow("no results") << 200 << QByteArray("{\"ok\":true}") << true;
        QTest::newRow("html") << 200 << QByteArray("<html></html>") << true;
        QTest::newRow("unknown status") << 201 << QByteArray("unknown") << true;
        QTest::newRow("rejected") << 201 << QByteArray("rejected") << false;
    }
    void uploadsAgainstTheLocalService()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keptQueued);
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        ManualClock clock;
        auto spoolHolder = signedInSpool(service, clock);
        EventSpool &spool = *spoolHolder;
        const QUuid id = QUuid::createUuid();
        nlohmann::json answer = nlohmann::json::parse(body.toStdString(), nullptr, false);
        if (body == "unknown" || body == "rejected")
            answer = {{"ok", true},
                      {"results", {{{"id", wire::toUtf8(wire::uuidText(id))}, {"status", body.toStdString()}}}}};
        nlohmann::json fault = {{"method", "POST"}, {"path", "/api/events"}, {"nth", 1}, {"times", 1},
                                {"action", "status"}, {"status", status}};
        if (answer.is_discarded())
            fault["body"] = body.toStdString();
        else
            fault["body"] = answer;
        service.control().addFault(fault);
        spool.enqueue("task_completed", {}, QStringLiteral("mac"), clock.now(), m_user, id);
        settle(spool);
        runToEnd(spool.flush());
        QCOMPARE(service.control().journal("/api/events").size(), 1u);
        QCOMPARE(await(spool.pending()).size(), keptQueued ? 1 : 0);
        if (keptQueued) { // and the next flush delivers it for real
            runToEnd(spool.flush());
            QVERIFY(await(spool.pending()).isEmpty());
            QCOMPARE(service.control().rows("product_events").size(), 1u);
        }
    }

    void hundredTwentyEventsGoOutInThreeBatches()
    {
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        ManualClock clock;
        auto spoolHolder = signedInSpool(service, clock);
        EventSpool &spool = *spoolHolder;
        Tracking::installSpool(spool);
        Tracking::setSource(QStringLiteral("mac"));
        Tracking::setSignedInUser(QUuid::fromString(m_user));
        QStringList seen;
        Tracking::setDiagnosticSink([&](const QString &name, const QDateTime &) { seen << name; });
        Analytics::track(AnalyticsEvent::appOpen, {{"capture_origin_version", "7"}});
        for (int i = 1; i < 120; ++i)
            Analytics::track(AnalyticsEvent::taskCompleted, {{"n", QString::number(i)}});
        QCOMPARE(seen.size(), 120);
        settle(spool);
        clock.advance(EventSpool::debounceMs - 1);
        letFlushRun(100);
        QCOMPARE(service.control().journal("/api/events").size(), 0u);
        clock.advance(1);
        QTRY_COMPARE(service.control().journal("/api/events").size(), 3u);
        const auto requests = service.control().journal("/api/events");
        QList<size_t> sizes;
        for (const auto &request : requests) {
            sizes << request["body"]["events"].size();
        }
        QCOMPARE(sizes, (QList<size_t>{50, 50, 20}));
        QTRY_VERIFY(await(spool.pending()).isEmpty());
        QCOMPARE(QFileInfo(QDir(folder()).filePath("events_spool.journal")).size(), 0);
        const auto rows = service.control().rows("product_events");
        QCOMPARE(rows.size(), 120u);
        const auto open = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r["name"] == "app_open"; });
        QVERIFY(open != rows.end());
        QCOMPARE((*open)["props"]["capture_origin_version"], "1");
        QCOMPARE((*open)["source"], "mac");
    }

    void aPartialAnswerWritesOneDoneLineAndResendsTheRest()
    {
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        ManualClock clock;
        auto spoolHolder = signedInSpool(service, clock);
        EventSpool &spool = *spoolHolder;
        QList<QUuid> ids;
        nlohmann::json results = nlohmann::json::array();
        for (int i = 0; i < 50; ++i) {
            ids << QUuid::createUuid();
            spool.enqueue("task_completed", {}, {}, clock.now(), m_user, ids.last());
            if (i < 49)
                results.push_back({{"id", wire::toUtf8(wire::uuidText(ids.last()).toLower())}, {"status", "inserted"}});
        }
        settle(spool);
        service.control().addFault({{"method", "POST"}, {"path", "/api/events"}, {"nth", 1}, {"times", 1},
                                    {"action", "status"}, {"status", 200},
                                    {"body", {{"ok", true}, {"results", results}}}});
        runToEnd(spool.flush());
        const QByteArray journal = fileBytes(QDir(folder()).filePath("events_spool.journal"));
        QCOMPARE(journal.count("{\"done\""), 1);
        const auto left = await(spool.pending());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].id, ids.last());
        runToEnd(spool.flush());
        const auto second = service.control().journal("/api/events").back();
        const auto &sent = second["body"];
        QCOMPARE(sent["events"].size(), 1u);
        QCOMPARE(sent["events"][0]["id"], wire::toUtf8(wire::uuidText(ids.last())));
        QVERIFY(await(spool.pending()).isEmpty());
    }

    void aBearerOfAnotherAccountCarriesNothing()
    {
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        ManualClock clock;
        auto spoolHolder = signedInSpool(service, clock);
        EventSpool &spool = *spoolHolder;
        spool.enqueue("task_completed", {}, {}, clock.now(), personB, {});
        spool.enqueue("app_open", {}, {}, clock.now(), std::nullopt, {});
        settle(spool);
        runToEnd(spool.flush());
        QCOMPARE(service.control().journal("/api/events").size(), 0u);
        QCOMPARE(await(spool.pending()).size(), 2);
    }

    void aKilledUploadReplaysWithoutLossOrDuplicates()
    {
        const int count = 7;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PACTED_SPOOL_CHILD_FOLDER", folder());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(count)});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const auto replayed = EventJournal(QStringLiteral("events_spool"), folder()).replay();
        QCOMPARE(replayed.size(), count);
        QSet<QUuid> distinct;
        for (const auto &e : replayed)
            distinct.insert(e.id);
        QCOMPARE(distinct.size(), count);

        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        signInKit(service, "ada@example.com");
        // The service already took two of them before the crash: they come back deduplicated.
        nlohmann::json earlier = nlohmann::json::array();
        for (int i = 0; i < 2; ++i) {
            SpooledEvent taken = replayed[i];
            earlier.push_back(nlohmann::json::parse(eventBatchBody({taken}).toStdString())["events"][0]);
        }
        QCOMPARE(service.send("POST", "/api/events", QByteArray::fromStdString(nlohmann::json{{"events", earlier}}.dump()),
                              m_token).status, 200);
        // The child tracked for personA; here the same events go out under the signed-in
        // user's bearer by relabelling the journal's owner, as a sign-in of that user would.
        QByteArray bytes = fileBytes(QDir(folder()).filePath("events_spool.journal"));
        bytes.replace(personA.toLatin1(), m_user.toLatin1());
        writeFile(QDir(folder()).filePath("events_spool.journal"), bytes);
        ManualClock clock;
        EventSpool spool(std::make_unique<EventJournal>(QStringLiteral("events_spool"), folder()),
                         serviceEventUploader(), clock);
        runToEnd(spool.flush());
        QVERIFY(await(spool.pending()).isEmpty());
        QCOMPARE(service.control().rows("product_events").size(), size_t(count));
    }

private:
    QString m_user;
    QByteArray m_token;

    // A spool that uploads through the service API client to `service`, with ada signed in.
    std::unique_ptr<EventSpool> signedInSpool(test::LocalServiceFixture &service, Clock &clock)
    {
        signInKit(service, "ada@example.com");
        return std::make_unique<EventSpool>(std::make_unique<EventJournal>(QStringLiteral("events_spool"), folder()),
                                            serviceEventUploader(), clock);
    }

    // Signs `email` in at the service and stores the session in the kit's backend client.
    void signInKit(test::LocalServiceFixture &service, const QString &email)
    {
        qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1");
        service.configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const auto session = service.control().signIn(email);
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        m_user = session.userId.toUpper();
        m_token = session.accessToken;
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const QByteArray folder = qgetenv("PACTED_SPOOL_CHILD_FOLDER"); !folder.isEmpty())
        return crashingUploadChild(QString::fromLocal8Bit(folder), QString::fromLocal8Bit(argv[1]).toInt());
    EventSpoolTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_telemetry_eventspool.moc"
