// The table read frame: paging by range and by cursor, the page-limit stop, reads paged
// past the service's row cap, membership reads in chunks, and filter values arriving
// intact.

#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

namespace {

QString idText(int n) { return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// A table of `total` rows read by range; counts the requests.
struct RangeSource
{
    qint64 total = 0;
    int requests = 0;
    std::vector<std::pair<qint64, qint64>> asked;
    PostgRESTPage::RangeRead read()
    {
        return [this](qint64 first, qint64 last) -> QCoro::Task<ReadResult<Rows>> {
            ++requests;
            asked.emplace_back(first, last);
            Rows rows;
            for (qint64 i = first; i <= last && i < total; ++i)
                rows.push_back({{"n", i}});
            co_return rows;
        };
    }
};

} // namespace

class TransportTableReadTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QString userID;

    void signIn()
    {
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken))));
        userID = wire::uuidText(*wire::parseUuid(session.userId));
    }

    void seedTasks(int count, const char *title)
    {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            rows.push_back({{"id", idText(i + 1).toStdString()}, {"user_id", userID.toStdString()}, {"title", title}});
        service->control().seed({{"tasks", rows}});
    }

private slots:
    void init() { home = std::make_unique<test::TempHome>(); }

    void cleanup()
    {
        if (service) {
            Supa::resetForTesting();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            service.reset();
        }
        home.reset();
    }

    void rangePaging_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("requests");
        QTest::newRow("short first page") << qint64(999) << 1;
        QTest::newRow("exactly one page") << qint64(1000) << 2;
        QTest::newRow("two and a half") << qint64(2500) << 3;
    }

    void rangePaging()
    {
        QFETCH(qint64, total);
        QFETCH(int, requests);
        RangeSource source{total};
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByRange(1000, 200, source.read()));
        QVERIFY(rows);
        QCOMPARE(qint64(rows->size()), total);
        QCOMPARE(source.requests, requests);
        QCOMPARE(source.asked[0], std::make_pair(qint64(0), qint64(999)));
        if (requests > 1)
            QCOMPARE(source.asked[1], std::make_pair(qint64(1000), qint64(1999)));
    }

    void pagingStopsAtItsLimitWithTheExactText()
    {
        RangeSource source{1'000'000};
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByRange(1000, 200, source.read()));
        QVERIFY(!rows);
        const auto error = std::get<PostgRESTPagingError>(rows.error());
        QCOMPARE(error, (PostgRESTPagingError{200000, 200}));
        QCOMPARE(error.description(),
                 QStringLiteral("PostgRESTPage: stopped after 200 pages with 200000 rows and the server was still "
                                "returning full pages."));
        RangeSource none{10};
        const auto zero = QCoro::waitFor(PostgRESTPage::fetchAllByRange(1000, 0, none.read()));
        QCOMPARE(std::get<PostgRESTPagingError>(zero.error()), (PostgRESTPagingError{0, 0}));
        QCOMPARE(none.requests, 0);
    }

    void cursorPagingEndsWhenTheCursorStandsStill()
    {
        int requests = 0;
        const auto read = [&requests](std::optional<QString> after, qint64 size) -> QCoro::Task<ReadResult<Rows>> {
            ++requests;
            Rows rows;
            // A service that ignores the cursor: the same full page every time.
            Q_UNUSED(after);
            for (qint64 i = 0; i < size; ++i)
                rows.push_back({{"id", idText(int(i)).toStdString()}});
            co_return rows;
        };
        const auto cursorOf = [](const nlohmann::json &row) { return QString::fromStdString(row["id"].get<std::string>()); };
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByCursor(3, 200, cursorOf, read));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 6u);
        QCOMPARE(requests, 2);
    }

    void aReadPastTheRowCapIsPagedWithoutLossOrRepetition()
    {
        signIn();
        seedTasks(2345, "same");
        const QString uid = userID;
        const auto rows = QCoro::waitFor(fetchAllPaged(tableRoute(QStringLiteral("tasks")), [uid]() {
            return Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id,title")).eq(QStringLiteral("user_id"), uid);
        }, QStringLiteral("title")));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2345u);
        QSet<QString> ids;
        for (const auto &row : *rows)
            ids.insert(QString::fromStdString(row["id"].get<std::string>()));
        QCOMPARE(ids.size(), 2345);
        QCOMPARE(service->control().journal(QStringLiteral("/rest/v1/tasks")).size(), 3u);
    }

    void membershipReadsGoInChunksAndMerge()
    {
        signIn();
        seedTasks(450, "chunked");
        QStringList ids;
        for (int i = 0; i < 450; ++i)
            ids << idText(i + 1);
        const auto rows = QCoro::waitFor(fetchInChunks(tableRoute(QStringLiteral("tasks")), ids, [](const QStringList &chunk) {
            return Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id")).in(QStringLiteral("id"), chunk);
        }));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 450u);
        const auto journal = service->control().journal(QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(journal.size(), 3u);
    }

    void aPlusSignInAFilterValueArrivesIntact()
    {
        signIn();
        nlohmann::json row = {{"id", idText(1).toStdString()}, {"user_id", userID.toStdString()}, {"title", "C++ & a+b"}};
        service->control().seed({{"tasks", {row}}});
        const auto rows = QCoro::waitFor(readRows(
            Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id,title")).eq(QStringLiteral("title"), QStringLiteral("C++ & a+b"))));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1u);
    }

    void aFailedTimedReadIsRecordedAndHandedBack()
    {
        signIn();
        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", QStringLiteral("/rest/v1/tasks"), 1, 400, {{"code", "22P02"}, {"message", "bad"}});
        const auto rows = QCoro::waitFor(timedFetch(tableRoute(QStringLiteral("tasks")), []() {
            return readRows(Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id")));
        }));
        QVERIFY(!rows);
        const auto *pg = std::get<backend::BackendError>(rows.error()).as<backend::PostgrestError>();
        QVERIFY(pg);
        QCOMPARE(pg->code, QStringLiteral("22P02"));
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].method, QStringLiteral("GET"));
        QCOMPARE(entries[0].path, QStringLiteral("/rest/v1/tasks"));
    }

    void aTimedReadWhoseRowDoesNotDecodeIsRecorded_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("timed") << true;
        QTest::newRow("untimed") << false;
    }

    void aTimedReadWhoseRowDoesNotDecodeIsRecorded()
    {
        QFETCH(bool, timed);
        signIn();
        PactedApiErrorLog::shared().clear();
        seedTasks(2, "fine");
        ListRead read{QStringLiteral("tasks"), QStringLiteral("title")}; // no "id": an IDRow cannot decode
        read.timed = timed;
        const auto rows = QCoro::waitFor(fetchListOf<IDRow>(read, *wire::parseUuid(userID)));
        QVERIFY(!rows);
        QVERIFY(std::get<backend::BackendError>(rows.error()).as<backend::DecodingError>());
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), timed ? 1 : 0);
        if (timed)
            QCOMPARE(entries[0].path, QStringLiteral("/rest/v1/tasks"));
    }
};

QTEST_GUILESS_MAIN(TransportTableReadTest)
#include "tst_transport_tableread.moc"
