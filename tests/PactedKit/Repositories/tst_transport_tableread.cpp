// The table read frame: paging by range and by cursor (to an empty page or the counted
// total, never stopping at a merely short page), the page-limit stop, reads paged past
// the service's row cap, membership reads in chunks, and filter values arriving intact.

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

// A table of `total` rows read by range, answering at most `cap` rows a request and, when
// `counted`, the whole read's row count with the first page; counts the requests.
struct RangeSource
{
    qint64 total = 0;
    qint64 cap = 1000;
    bool counted = false;
    int requests = 0;
    std::vector<std::pair<qint64, qint64>> asked;
    PostgRESTPage::RangeRead read()
    {
        return [this](qint64 first, qint64 last) -> QCoro::Task<ReadResult<PostgRESTPage::Page>> {
            ++requests;
            asked.emplace_back(first, last);
            PostgRESTPage::Page page;
            for (qint64 i = first; i <= last && i < total && i < first + cap; ++i)
                page.rows.push_back({{"n", i}});
            if (counted && first == 0)
                page.total = total;
            co_return page;
        };
    }
};

// Rows with the ids 1..total read by cursor ("id" after the cursor, in id order), at most
// `cap` a request; with `counted`, the first page carries the whole read's row count.
struct CursorSource
{
    int total = 0;
    qint64 cap = 1000;
    bool counted = false;
    int requests = 0;
    PostgRESTPage::PageRead read()
    {
        return [this](std::optional<QString> after, qint64 size) -> QCoro::Task<ReadResult<PostgRESTPage::Page>> {
            ++requests;
            PostgRESTPage::Page page;
            for (int i = 1; i <= total && qint64(page.rows.size()) < std::min(size, cap); ++i)
                if (!after || idText(i) > *after)
                    page.rows.push_back({{"id", idText(i).toStdString()}});
            if (counted && !after)
                page.total = total;
            co_return page;
        };
    }
};

QString cursorOfRow(const nlohmann::json &row) { return QString::fromStdString(row["id"].get<std::string>()); }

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
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<int>("requests");
        QTest::newRow("short first page, counted") << qint64(999) << qint64(1000) << true << 1;
        QTest::newRow("short first page, uncounted") << qint64(999) << qint64(1000) << false << 2;
        QTest::newRow("exactly one page, counted") << qint64(1000) << qint64(1000) << true << 1;
        QTest::newRow("exactly one page, uncounted") << qint64(1000) << qint64(1000) << false << 2;
        QTest::newRow("two and a half, counted") << qint64(2500) << qint64(1000) << true << 3;
        QTest::newRow("two and a half, uncounted") << qint64(2500) << qint64(1000) << false << 4;
        QTest::newRow("no rows") << qint64(0) << qint64(1000) << false << 1;
        QTest::newRow("answers capped at 400, counted") << qint64(2500) << qint64(400) << true << 7;
        QTest::newRow("answers capped at 400, uncounted") << qint64(2500) << qint64(400) << false << 8;
        QTest::newRow("answers capped at 1, counted") << qint64(5) << qint64(1) << true << 5;
    }

    void rangePaging()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, cap);
        QFETCH(bool, counted);
        QFETCH(int, requests);
        RangeSource source{total, cap, counted};
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByRange(1000, 200, source.read()));
        QVERIFY(rows);
        QCOMPARE(qint64(rows->size()), total);
        for (qint64 i = 0; i < total; ++i)
            QCOMPARE((*rows)[size_t(i)]["n"].get<qint64>(), i);
        QCOMPARE(source.requests, requests);
        // Each page starts after the rows already read and asks for a whole page.
        qint64 next = 0;
        for (const auto &[first, last] : source.asked) {
            QCOMPARE(first, next);
            QCOMPARE(last, first + 999);
            next = std::min(total, first + cap);
        }
    }

    void cursorPaging_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<int>("requests");
        QTest::newRow("one short page, counted") << 7 << qint64(1000) << true << 1;
        QTest::newRow("one short page, uncounted") << 7 << qint64(1000) << false << 2;
        QTest::newRow("answers capped at 3, counted") << 7 << qint64(3) << true << 3;
        QTest::newRow("answers capped at 3, uncounted") << 7 << qint64(3) << false << 4;
        QTest::newRow("no rows") << 0 << qint64(1000) << true << 1;
    }

    void cursorPaging()
    {
        QFETCH(int, total);
        QFETCH(qint64, cap);
        QFETCH(bool, counted);
        QFETCH(int, requests);
        CursorSource source{total, cap, counted};
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByCursor(1000, 200, cursorOfRow, source.read()));
        QVERIFY(rows);
        QCOMPARE(int(rows->size()), total);
        for (int i = 0; i < total; ++i)
            QCOMPARE(cursorOfRow((*rows)[size_t(i)]), idText(i + 1));
        QCOMPARE(source.requests, requests);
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
        const auto read = [&requests](std::optional<QString> after, qint64 size) -> QCoro::Task<ReadResult<PostgRESTPage::Page>> {
            ++requests;
            PostgRESTPage::Page page;
            // A service that ignores the cursor: the same full page every time.
            Q_UNUSED(after);
            for (qint64 i = 0; i < size; ++i)
                page.rows.push_back({{"id", idText(int(i)).toStdString()}});
            co_return page;
        };
        const auto rows = QCoro::waitFor(PostgRESTPage::fetchAllByCursor(3, 200, cursorOfRow, read));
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

    // A service whose answers hold fewer rows than a page asks for: no row is lost, and
    // the count the first answer carries ends the read without an extra request.
    void aServiceCappingAnswersBelowAPageIsReadToTheEnd_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("requests");
        QTest::newRow("cap 400") << 2345 << 400 << 6;
        QTest::newRow("cap 400, rows a multiple of it") << 800 << 400 << 2;
        QTest::newRow("cap 999") << 999 << 999 << 1;
        QTest::newRow("no rows") << 0 << 400 << 1;
    }

    void aServiceCappingAnswersBelowAPageIsReadToTheEnd()
    {
        QFETCH(int, rows);
        QFETCH(int, maxRows);
        QFETCH(int, requests);
        signIn();
        seedTasks(rows, "capped");
        service->control().setMaxRows(maxRows);
        const QString uid = userID;
        const auto read = QCoro::waitFor(fetchAllPaged(tableRoute(QStringLiteral("tasks")), [uid]() {
            return Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id")).eq(QStringLiteral("user_id"), uid);
        }));
        QVERIFY(read);
        QSet<QString> ids;
        for (const auto &row : *read)
            ids.insert(QString::fromStdString(row["id"].get<std::string>()));
        QCOMPARE(int(read->size()), rows);
        QCOMPARE(int(ids.size()), rows);
        QCOMPARE(int(service->control().journal(QStringLiteral("/rest/v1/tasks")).size()), requests);
    }

    void theServicesRowCountIsAskedOnTheFirstPageOnly()
    {
        signIn();
        seedTasks(1500, "counted");
        const QString uid = userID;
        const auto read = QCoro::waitFor(fetchAllPaged(tableRoute(QStringLiteral("tasks")), [uid]() {
            return Supa::client().from(QStringLiteral("tasks")).select(QStringLiteral("id")).eq(QStringLiteral("user_id"), uid);
        }));
        QVERIFY(read);
        QCOMPARE(read->size(), 1500u);
        const auto journal = service->control().journal(QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(journal.size(), 2u);
        const auto prefer = [](const nlohmann::json &entry) {
            return QString::fromStdString(entry["headers"].value("prefer", std::string()));
        };
        QCOMPARE(prefer(journal[0]), QStringLiteral("count=exact"));
        QCOMPARE(prefer(journal[1]), QString());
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
