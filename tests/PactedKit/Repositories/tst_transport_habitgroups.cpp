// Habit groups read page by page against the local service: the row ranges asked for, the
// stop after 200 full pages, every failure given as its habit-group case and recorded in
// the API error log, and a new group sent through the shared client.

#include "PactedKit/Habits/HabitGroupsRepository.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace pacted;
using pacted::test::LocalServiceFixture;

Q_DECLARE_METATYPE(HabitGroupError)

namespace {

const QString route = QStringLiteral("/rest/v1/habit_groups");

QString idText(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// One page request as the service received it.
struct PageAsk
{
    QString offset;
    QString limit;
    QString order;
    QString updatedAfter;
    QString owner;
    QString select;
};

std::vector<PageAsk> pageAsks(LocalServiceFixture &service)
{
    std::vector<PageAsk> asks;
    for (const auto &entry : service.control().journal(route)) {
        if (entry["method"] != "GET")
            continue;
        PageAsk ask;
        for (const auto &pair : entry["query"]) {
            const auto key = pair[0].get<std::string>();
            const auto value = QString::fromStdString(pair[1].get<std::string>());
            if (key == "offset")
                ask.offset = value;
            else if (key == "limit")
                ask.limit = value;
            else if (key == "order")
                ask.order = value;
            else if (key == "updated_at")
                ask.updatedAfter = value;
            else if (key == "user_id")
                ask.owner = value;
            else if (key == "select")
                ask.select = value;
        }
        asks.push_back(ask);
    }
    return asks;
}

// `total` rows of one test source, numbered from 0, with the row count on the first page
// when `counted`; the range read counts its calls.
struct GroupSource
{
    qint64 total = 0;
    bool counted = false;
    QUuid owner = QUuid::createUuid();
    std::vector<std::pair<qint64, qint64>> asked;
    HabitGroupsRepository::RangeRead read()
    {
        return [this](qint64 first, qint64 last) -> QCoro::Task<ReadResult<HabitGroupPage>> {
            asked.emplace_back(first, last);
            HabitGroupPage page;
            for (qint64 i = first; i <= last && i < total; ++i)
                page.rows.push_back(HabitGroup{QUuid::createUuid(), owner, QStringLiteral("G%1").arg(i), i, i % 2 == 0, {}, {}});
            if (counted && first == 0)
                page.total = total;
            co_return page;
        };
    }
};

} // namespace

class TransportHabitGroupsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    // `count` groups of the signed-in person; positions repeat every seven rows so that
    // the id decides between equal positions.
    void seedGroups(int count, const QString &updatedAt = QStringLiteral("2026-03-01T10:00:00+00:00"))
    {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            rows.push_back({{"id", idText(i + 1).toStdString()},
                            {"user_id", kit->uid()},
                            {"name", QStringLiteral("Group %1").arg(i + 1).toStdString()},
                            {"position", i % 7},
                            {"archived", i % 5 == 0},
                            {"updated_at", updatedAt.toStdString()}});
        service->control().seed({{"habit_groups", rows}});
    }

    static bool sortedByPositionThenId(const HabitGroupRows &rows)
    {
        return std::is_sorted(rows.begin(), rows.end(), [](const HabitGroup &a, const HabitGroup &b) {
            return std::pair(a.position, wire::uuidText(a.id)) < std::pair(b.position, wire::uuidText(b.id));
        });
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
        PactedApiErrorLog::shared().clear();
    }

    void cleanup() { kit.reset(); }

    void everyGroupIsReadInPagesOfAThousand_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("offsets");
        QTest::newRow("no groups") << 0 << QStringList{QStringLiteral("0")};
        QTest::newRow("one short page") << 999 << QStringList{QStringLiteral("0")};
        QTest::newRow("exactly one page") << 1000 << QStringList{QStringLiteral("0")};
        QTest::newRow("a page and a half") << 1500 << QStringList{QStringLiteral("0"), QStringLiteral("1000")};
    }

    void everyGroupIsReadInPagesOfAThousand()
    {
        QFETCH(int, count);
        QFETCH(QStringList, offsets);
        seedGroups(count);
        // Someone else's group is never read.
        service->control().seed({{"habit_groups",
                                  {{{"id", idText(9999).toStdString()},
                                    {"user_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                    {"name", "Theirs"}}}}});
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(groups);
        QCOMPARE(int(groups->size()), count);
        QVERIFY(sortedByPositionThenId(*groups));
        QSet<QUuid> ids;
        for (const auto &group : *groups) {
            QCOMPARE(group.userId, user);
            QVERIFY(group.updatedAt && group.createdAt);
            ids.insert(group.id);
        }
        QCOMPARE(int(ids.size()), count);
        const auto asks = pageAsks(*service);
        QCOMPARE(int(asks.size()), int(offsets.size()));
        for (size_t i = 0; i < asks.size(); ++i) {
            QCOMPARE(asks[i].offset, offsets[int(i)]);
            QCOMPARE(asks[i].limit, QStringLiteral("1000"));
            QCOMPARE(asks[i].order, QStringLiteral("position.asc.nullslast,id.asc.nullslast"));
            QCOMPARE(asks[i].owner, QStringLiteral("eq.") + wire::uuidText(user));
            QCOMPARE(asks[i].select, QStringLiteral("*"));
            QVERIFY(asks[i].updatedAfter.isEmpty());
        }
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void rowsArriveDecodedWithTheirFlags()
    {
        seedGroups(6);
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(groups);
        QCOMPARE(groups->size(), 6u);
        // Positions 0..5, one row each: the first (position 0) is the archived "Group 1".
        QCOMPARE(groups->front().name, QStringLiteral("Group 1"));
        QCOMPARE(groups->front().archived, true);
        QCOMPARE((*groups)[1].archived, false);
        QCOMPARE(groups->back().position, 5);
    }

    void changedGroupsAreThoseUpdatedAfterTheTime()
    {
        seedGroups(3, QStringLiteral("2026-03-01T10:00:00+00:00"));
        nlohmann::json later = nlohmann::json::array();
        for (int i = 0; i < 2; ++i)
            later.push_back({{"id", idText(100 + i).toStdString()},
                             {"user_id", kit->uid()},
                             {"name", "Later"},
                             {"position", 9 - i},
                             {"updated_at", i == 0 ? "2026-03-02T12:00:00+00:00" : "2026-03-02T11:00:00+00:00"}});
        service->control().seed({{"habit_groups", later}});
        const QString since = QStringLiteral("2026-03-01T10:00:00+00:00");
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchUpdated(user, since));
        QVERIFY(groups);
        QCOMPARE(groups->size(), 2u);
        // Oldest change first.
        QCOMPARE((*groups)[0].id, QUuid(idText(101)));
        QCOMPARE((*groups)[1].id, QUuid(idText(100)));
        const auto asks = pageAsks(*service);
        QCOMPARE(asks.size(), 1u);
        QCOMPARE(asks[0].updatedAfter, QStringLiteral("gt.") + since);
        QCOMPARE(asks[0].order, QStringLiteral("updated_at.asc.nullslast,id.asc.nullslast"));
        QCOMPARE(asks[0].offset, QStringLiteral("0"));
    }

    void aCatalogStillFullAfterTwoHundredPagesIsIncomplete_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("all") << false;
        QTest::newRow("changed") << true;
    }

    void aCatalogStillFullAfterTwoHundredPagesIsIncomplete()
    {
        QFETCH(bool, changed);
        // The service answers every page with 1000 rows, as a table of more than 200,000
        // groups would.
        nlohmann::json page = nlohmann::json::array();
        for (int i = 0; i < 1000; ++i)
            page.push_back({{"id", idText(i + 1).toStdString()}, {"user_id", kit->uid()}, {"name", "Same"},
                            {"position", i}, {"archived", false}});
        service->control().addFault({{"method", "GET"}, {"path", route.toStdString()}, {"nth", 1}, {"times", 0},
                                     {"action", "status"}, {"status", 200}, {"body", page}});
        const auto groups = changed
            ? QCoro::waitFor(HabitGroupsRepository::fetchUpdated(user, QStringLiteral("2026-01-01T00:00:00Z")))
            : QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(!groups);
        QCOMPARE(groups.error(), HabitGroupError::incompleteCatalog);
        const auto asks = pageAsks(*service);
        QCOMPARE(int(asks.size()), 200);
        QCOMPARE(asks.back().offset, QStringLiteral("199000"));
        QCOMPARE(asks.back().limit, QStringLiteral("1000"));
        // Every page succeeded, so nothing failed that the log should hold.
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void aFailedPageGivesItsCaseAndIsRecorded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body"); // JSON text, or plain text for a bare answer
        QTest::addColumn<HabitGroupError>("expected");
        QTest::newRow("missing relation") << 404 << R"({"code":"42P01","message":"relation does not exist"})"
                                          << HabitGroupError::schemaUnavailable;
        QTest::newRow("missing column") << 400 << R"({"code":"42703","message":"column does not exist"})"
                                        << HabitGroupError::schemaUnavailable;
        QTest::newRow("check violation") << 400 << R"({"code":"23514","message":"violates check constraint"})"
                                         << HabitGroupError::invalidName;
        QTest::newRow("another database error") << 400 << R"({"code":"22P02","message":"invalid input syntax"})"
                                                << HabitGroupError::unavailable;
        QTest::newRow("unique violation") << 409 << R"({"code":"23505","message":"duplicate key"})"
                                          << HabitGroupError::unavailable;
        QTest::newRow("bare 404") << 404 << QStringLiteral("not here") << HabitGroupError::schemaUnavailable;
        QTest::newRow("server error") << 503 << R"({"code":"XX000","message":"down"})" << HabitGroupError::unavailable;
    }

    void aFailedPageGivesItsCaseAndIsRecorded()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(HabitGroupError, expected);
        seedGroups(3);
        const auto parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
        service->control().addFault({{"method", "GET"}, {"path", route.toStdString()}, {"nth", 1}, {"action", "status"},
                                     {"status", status},
                                     {"body", parsed.is_discarded() ? nlohmann::json(body.toStdString()) : parsed}});
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(!groups);
        QCOMPARE(groups.error(), expected);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].method, QStringLiteral("GET"));
        QCOMPARE(entries[0].path, route);
    }

    void aMissingTableOnTheServiceIsSchemaUnavailable()
    {
        service->control().setMissing(QStringLiteral("habit_groups"));
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchUpdated(user, QStringLiteral("2026-01-01T00:00:00Z")));
        QVERIFY(!groups);
        QCOMPARE(groups.error(), HabitGroupError::schemaUnavailable);
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
    }

    void aTransportFailureIsUnavailableAndRecorded()
    {
        service->control().dropNth("GET", route, 1, 0);
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        service->control().clearFaults();
        QVERIFY(!groups);
        QCOMPARE(groups.error(), HabitGroupError::unavailable);
        const auto entries = PactedApiErrorLog::shared().entries();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.back().method, QStringLiteral("GET"));
        QCOMPARE(entries.back().path, route);
        QCOMPARE(entries.back().category, PactedApiErrorEntry::Category::network);
    }

    void aFailedLaterPageDropsTheEarlierRows()
    {
        seedGroups(1200);
        service->control().failNth("GET", route, 2, 503, {{"code", "XX000"}, {"message", "down"}});
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(!groups);
        QCOMPARE(groups.error(), HabitGroupError::unavailable);
        QCOMPARE(pageAsks(*service).size(), 2u);
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
    }

    void aRowThatDoesNotDecodeFailsTheReadAndIsRecorded()
    {
        service->control().addFault({{"method", "GET"}, {"path", route.toStdString()}, {"nth", 1}, {"action", "status"},
                                     {"status", 200},
                                     {"body", {{{"id", idText(1).toStdString()}, {"user_id", kit->uid()}, {"name", "No flag"},
                                                {"position", 0}}}}});
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QVERIFY(!groups);
        QCOMPARE(groups.error(), HabitGroupError::unavailable);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].method, QStringLiteral("GET"));
        QCOMPARE(entries[0].path, route);
    }

    void aNewGroupIsStoredAndSentBack()
    {
        const HabitGroupWrite write{QUuid::createUuid(), user, QStringLiteral("Evening"), 4, false};
        const auto stored = QCoro::waitFor(HabitGroupsRepository::insert(write));
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1u);
        const auto &row = stored->front();
        QCOMPARE(row.id, write.id);
        QCOMPARE(row.name, QStringLiteral("Evening"));
        QCOMPARE(row.position, 4);
        QVERIFY(row.updatedAt && !row.updatedAt->trimmed().isEmpty());
        const auto posts = service->control().journal(route);
        QCOMPARE(posts.size(), 1u);
        QVERIFY(posts[0]["method"] == "POST");
        QVERIFY2(posts[0]["headers"].dump().find("return=representation") != std::string::npos,
                 posts[0]["headers"].dump().c_str());
        const auto &body = posts[0]["body"];
        QVERIFY(body.is_object());
        QCOMPARE(body.size(), 5u);
        QVERIFY(body["user_id"] == kit->uid());
        QVERIFY(body["archived"] == false);
        QVERIFY(!body.contains("created_at") && !body.contains("updated_at"));
        QCOMPARE(service->control().rows(QStringLiteral("habit_groups")).size(), 1u);
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void aRefusedNewGroupGivesItsCaseAndIsRecorded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<HabitGroupError>("expected");
        QTest::newRow("unique violation") << 409 << QStringLiteral("23505") << HabitGroupError::duplicateName;
        QTest::newRow("bare 409") << 409 << QString() << HabitGroupError::duplicateName;
        QTest::newRow("check violation") << 400 << QStringLiteral("23514") << HabitGroupError::invalidName;
        QTest::newRow("missing relation") << 404 << QStringLiteral("PGRST205") << HabitGroupError::schemaUnavailable;
        QTest::newRow("server error") << 500 << QStringLiteral("XX000") << HabitGroupError::unavailable;
    }

    void aRefusedNewGroupGivesItsCaseAndIsRecorded()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(HabitGroupError, expected);
        const nlohmann::json body = code.isEmpty() ? nlohmann::json("conflict")
                                                   : nlohmann::json{{"code", code.toStdString()}, {"message", "refused"}};
        service->control().addFault({{"method", "POST"}, {"path", route.toStdString()}, {"nth", 1}, {"action", "status"},
                                     {"status", status}, {"body", body}});
        const HabitGroupWrite write{QUuid::createUuid(), user, QStringLiteral("Evening"), 0, false};
        const auto stored = QCoro::waitFor(HabitGroupsRepository::insert(write));
        QVERIFY(!stored);
        QCOMPARE(stored.error(), expected);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].method, QStringLiteral("POST"));
        QCOMPARE(entries[0].path, route);
    }

    void aSecondGroupWithTheSameIdIsADuplicate()
    {
        const HabitGroupWrite write{QUuid::createUuid(), user, QStringLiteral("Evening"), 0, false};
        QVERIFY(QCoro::waitFor(HabitGroupsRepository::insert(write)));
        const auto again = QCoro::waitFor(HabitGroupsRepository::insert(write));
        QVERIFY(!again);
        QCOMPARE(again.error(), HabitGroupError::duplicateName);
    }

    // The offset paging instance for habit groups, without a service.
    void rangePagingOfGroups_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("requests");
        QTest::addColumn<qint64>("stoppedRows"); // -1: no stop
        QTest::addColumn<bool>("counted");
        QTest::newRow("short first page") << qint64(999) << qint64(200) << 2 << qint64(-1) << false;
        QTest::newRow("short first page, counted") << qint64(999) << qint64(200) << 1 << qint64(-1) << true;
        QTest::newRow("exactly one page") << qint64(1000) << qint64(200) << 2 << qint64(-1) << false;
        QTest::newRow("two and a half") << qint64(2500) << qint64(200) << 4 << qint64(-1) << false;
        QTest::newRow("two and a half, counted") << qint64(2500) << qint64(200) << 3 << qint64(-1) << true;
        QTest::newRow("two hundred full pages") << qint64(200000) << qint64(200) << 200 << qint64(200000) << false;
        QTest::newRow("two hundred pages, all counted") << qint64(200000) << qint64(200) << 200 << qint64(-1) << true;
        QTest::newRow("a row past two hundred pages") << qint64(200001) << qint64(200) << 200 << qint64(200000) << true;
        QTest::newRow("no pages allowed") << qint64(10) << qint64(0) << 0 << qint64(0) << false;
    }

    void rangePagingOfGroups()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, limit);
        QFETCH(int, requests);
        QFETCH(qint64, stoppedRows);
        QFETCH(bool, counted);
        GroupSource source{total, counted};
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAllByRange(1000, limit, source.read()));
        QCOMPARE(int(source.asked.size()), requests);
        for (size_t i = 0; i < source.asked.size(); ++i) {
            const qint64 first = std::min(qint64(i) * 1000, total);
            QCOMPARE(source.asked[i], std::make_pair(first, first + 999));
        }
        if (stoppedRows >= 0) {
            QVERIFY(!groups);
            QCOMPARE(std::get<PostgRESTPagingError>(groups.error()), (PostgRESTPagingError{stoppedRows, limit}));
            return;
        }
        QVERIFY(groups);
        QCOMPARE(qint64(groups->size()), total);
        for (qint64 i = 0; i < total; ++i) {
            QCOMPARE((*groups)[size_t(i)].position, i);
            QCOMPARE((*groups)[size_t(i)].archived, i % 2 == 0);
        }
    }

    void aFailingRangeReadIsHandedBackUnchanged()
    {
        int calls = 0;
        const HabitGroupsRepository::RangeRead read = [&calls](qint64 first, qint64) -> QCoro::Task<ReadResult<HabitGroupPage>> {
            ++calls;
            if (first > 0)
                co_return readFailure(backend::BackendError(backend::PostgrestError{"42P01", "gone", {}, {}, 404}));
            co_return HabitGroupPage{HabitGroupRows(1000, HabitGroup{}), std::nullopt};
        };
        const auto groups = QCoro::waitFor(HabitGroupsRepository::fetchAllByRange(1000, 200, read));
        QVERIFY(!groups);
        QCOMPARE(calls, 2);
        const auto *pg = std::get<backend::BackendError>(groups.error()).as<backend::PostgrestError>();
        QVERIFY(pg);
        QCOMPARE(pg->code, QStringLiteral("42P01"));
    }
};

QTEST_GUILESS_MAIN(TransportHabitGroupsTest)
#include "tst_transport_habitgroups.moc"
