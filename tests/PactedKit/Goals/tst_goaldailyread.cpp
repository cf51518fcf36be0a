// Goal daily read rows: decoding and encoding with their key order, the rules for
// required and optional keys, and the evidence contract check.

#include "PactedKit/Records/GoalDailyRead.h"
#include "PactedKit/Records/GoalMetricSource.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

const char *const kRead = "6F1C2D3E-4B5A-4978-8C6D-5E4F3A2B1C0D";
const char *const kUser = "5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716";
const char *const kGoal = "0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A";
const char *const kTask = "11111111-2222-4333-8444-555555555555";

json minimalRow()
{
    return json{{"id", kRead},
                {"user_id", kUser},
                {"goal_id", kGoal},
                {"day_key", "2026-03-14"},
                {"domain_signature", "fitness|v2"},
                {"text", "Two runs this week; on pace."},
                {"generated_at", "2026-03-14T06:00:00.123Z"},
                {"source", "cloud_ai"},
                {"created_at", "2026-03-14T06:00:01Z"},
                {"updated_at", "2026-03-14T06:00:02Z"}};
}

json fullRow()
{
    json row = minimalRow();
    row["context_version"] = 3;
    row["consent_revision"] = 7;
    row["time_zone"] = "Europe/Berlin";
    row["citations"] = json::array({json{{"kind", "tasks"}, {"id", kTask}, {"label", "Long run"}}});
    row["sources"] = json::array({json{{"kind", "tasks"}, {"status", "ok"}, {"count", 4}, {"limit", 20}},
                                  json{{"kind", "workouts"}, {"status", "empty"}, {"count", 0}}});
    return row;
}

// The row with `key` set to the JSON text `value`, or left out when `value` is empty.
json changed(json row, const QString &key, const QString &value)
{
    if (value.isEmpty())
        row.erase(key.toStdString());
    else
        row[key.toStdString()] = json::parse(value.toStdString());
    return row;
}

GoalDailyRead decoded(const json &row)
{
    auto read = GoalDailyRead::fromJson(row);
    if (!read)
        qFatal("read did not decode: %s", qPrintable(read.error().description()));
    return *read;
}

GoalReadCitation citation(const char *kind)
{
    return {QString::fromLatin1(kind), *wire::parseUuid(QString::fromLatin1(kTask)), QStringLiteral("x")};
}

GoalReadSourceReceipt receipt(const char *kind)
{
    return {QString::fromLatin1(kind), QStringLiteral("ok"), 1, std::nullopt};
}

} // namespace

class TstGoalDailyRead : public QObject
{
    Q_OBJECT

private slots:
    void fullRowDecodesAndEncodesToTheSameObject()
    {
        const GoalDailyRead read = decoded(fullRow());
        QCOMPARE(read.id, *wire::parseUuid(QString::fromLatin1(kRead)));
        QCOMPARE(read.dayKey, QStringLiteral("2026-03-14"));
        QCOMPARE(read.generatedAt, QStringLiteral("2026-03-14T06:00:00.123Z")); // kept as received
        QCOMPARE(read.source, GoalDailyReadSource::cloudAI);
        QCOMPARE(read.contextVersion, std::optional<qint64>(3));
        QCOMPARE(read.sources->size(), size_t(2));
        QVERIFY(!(*read.sources)[1].limit);
        QVERIFY(read.toJson() == fullRow());
        QCOMPARE(decoded(read.toJson()), read);
        QCOMPARE(qHash(decoded(read.toJson())), qHash(read));
    }

    void encodingWritesTheKeysInTheirOrder()
    {
        QStringList keys;
        const ordered written = decoded(fullRow()).toOrderedJson();
        for (const auto &item : written.items())
            keys << QString::fromStdString(item.key());
        QStringList expected;
        for (const auto &[value, name] : WireNames<GoalDailyRead::CodingKeys>::names)
            expected << QString::fromLatin1(name);
        QCOMPARE(keys, expected);
        QCOMPARE(expected.first(), QStringLiteral("id"));
        QCOMPARE(expected.at(1), QStringLiteral("text"));
        QCOMPARE(expected.last(), QStringLiteral("sources"));
    }

    void optionalKeysStayAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty: the key is left out
        QTest::newRow("context version missing") << "context_version" << "";
        QTest::newRow("consent revision null") << "consent_revision" << "null";
        QTest::newRow("time zone missing") << "time_zone" << "";
        QTest::newRow("citations null") << "citations" << "null";
        QTest::newRow("citations missing") << "citations" << "";
        QTest::newRow("sources null") << "sources" << "null";
    }
    void optionalKeysStayAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const json row = changed(fullRow(), key, value);
        const GoalDailyRead read = decoded(row);
        const json out = read.toJson();
        QVERIFY2(!out.contains(key.toStdString()), out.dump().c_str());
        QCOMPARE(out.size(), fullRow().size() - 1);
        QVERIFY(read != decoded(fullRow()));
    }

    void emptyListsAndZeroStayDistinctFromAbsent()
    {
        json row = minimalRow();
        row["citations"] = json::array();
        row["context_version"] = 0;
        const GoalDailyRead read = decoded(row);
        QVERIFY(read.citations && read.citations->empty());
        QCOMPARE(read.contextVersion, std::optional<qint64>(0));
        QVERIFY(read.toJson() == row);
        QVERIFY(read != decoded(minimalRow()));
    }

    void badRowsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty: the key is left out
        QTest::addColumn<QString>("path");  // where the error points
        QTest::newRow("id missing") << "id" << "" << "id";
        QTest::newRow("id not a uuid") << "id" << "\"read-1\"" << "id";
        QTest::newRow("user id null") << "user_id" << "null" << "user_id";
        QTest::newRow("goal id a number") << "goal_id" << "7" << "goal_id";
        QTest::newRow("day key missing") << "day_key" << "" << "day_key";
        QTest::newRow("domain signature null") << "domain_signature" << "null" << "domain_signature";
        QTest::newRow("text a number") << "text" << "5" << "text";
        QTest::newRow("generated at missing") << "generated_at" << "" << "generated_at";
        QTest::newRow("created at null") << "created_at" << "null" << "created_at";
        QTest::newRow("updated at missing") << "updated_at" << "" << "updated_at";
        QTest::newRow("source missing") << "source" << "" << "source";
        QTest::newRow("source hyphenated") << "source" << "\"cloud-ai\"" << "source";
        QTest::newRow("source in capitals") << "source" << "\"CLOUD_AI\"" << "source";
        QTest::newRow("context version text") << "context_version" << "\"3\"" << "context_version";
        QTest::newRow("consent revision fraction") << "consent_revision" << "1.5" << "consent_revision";
        QTest::newRow("time zone a number") << "time_zone" << "1" << "time_zone";
        QTest::newRow("citations an object") << "citations" << "{}" << "citations";
        QTest::newRow("citation without label")
            << "citations" << R"([{"kind": "tasks", "id": "11111111-2222-4333-8444-555555555555"}])"
            << "citations[0].label";
        QTest::newRow("citation id not a uuid")
            << "citations" << R"([{"kind": "tasks", "id": "t1", "label": "x"}])" << "citations[0].id";
        QTest::newRow("receipt count missing")
            << "sources" << R"([{"kind": "tasks", "status": "ok", "limit": 3}])" << "sources[0].count";
        QTest::newRow("receipt limit text")
            << "sources" << R"([{"kind": "tasks", "status": "ok", "count": 1, "limit": "3"}])" << "sources[0].limit";
        QTest::newRow("second receipt bad")
            << "sources" << R"([{"kind": "tasks", "status": "ok", "count": 1}, {"kind": "notes", "count": 1}])"
            << "sources[1].status";
    }
    void badRowsFail()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, path);
        const json row = changed(fullRow(), key, value);
        const auto read = GoalDailyRead::fromJson(row);
        QVERIFY(!read);
        QCOMPARE(read.error().path, path);
    }

    void theFirstBadKeyInKeyOrderIsReported()
    {
        json row = minimalRow();
        row.erase("user_id");
        row["text"] = nullptr;
        row["source"] = "CLOUD_AI";
        const auto read = GoalDailyRead::fromJson(row);
        QVERIFY(!read);
        QCOMPARE(read.error().path, QStringLiteral("text"));
        QVERIFY(!GoalDailyRead::fromJson(json::array()));
    }

    void unknownKeysAreIgnored()
    {
        json row = fullRow();
        row["reading"] = json{{"old", true}};
        QCOMPARE(decoded(row), decoded(fullRow()));
    }

    void equalityCoversCitationOrderAndReceiptLimits()
    {
        GoalDailyRead a = decoded(minimalRow());
        GoalDailyRead b = a;
        a.citations = std::vector{citation("tasks"), citation("notes")};
        b.citations = std::vector{citation("notes"), citation("tasks")};
        QVERIFY(a != b);

        GoalReadSourceReceipt without = receipt("tasks");
        GoalReadSourceReceipt zero = without;
        zero.limit = 0;
        QVERIFY(without != zero);
        QVERIFY(qHash(without) != qHash(zero));
        const auto read = GoalReadSourceReceipt::fromJson(json{{"kind", "tasks"}, {"status", "ok"}, {"count", 1}});
        QVERIFY(read);
        QCOMPARE(*read, without);
        QVERIFY(!read->toJson().contains("limit"));
    }

    void codingKeysAreMadeFromTheirExactText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key"); // -1: no key
        using K = GoalDailyRead::CodingKeys;
        QTest::newRow("user_id") << "user_id" << int(K::userID);
        QTest::newRow("consent_revision") << "consent_revision" << int(K::consentRevision);
        QTest::newRow("sources") << "sources" << int(K::sources);
        QTest::newRow("member name") << "userID" << -1;
        QTest::newRow("capitals") << "Day_Key" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void codingKeysAreMadeFromTheirExactText()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        const auto made = enumFromWire<GoalDailyRead::CodingKeys>(text);
        QCOMPARE(made ? int(*made) : -1, key);
        if (made)
            QCOMPARE(enumToWire(*made), text);
    }

    void sourcesAreMadeFromTheirExactText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("source"); // -1: no value
        QTest::newRow("declared") << "declared" << int(GoalMetricSource::declared);
        QTest::newRow("Declared") << "Declared" << -1;
        QTest::newRow("agent") << "agent" << int(GoalMetricSource::agent);
        QTest::newRow("unknown") << "sensor" << -1;
    }
    void sourcesAreMadeFromTheirExactText()
    {
        QFETCH(QString, text);
        QFETCH(int, source);
        const auto made = enumFromWire<GoalMetricSource>(text);
        QCOMPARE(made ? int(*made) : -1, source);
    }

    void casesAreListedInOrder()
    {
        QStringList metric;
        for (const auto &[value, name] : WireNames<GoalMetricSource>::names)
            metric << QString::fromLatin1(name);
        QCOMPARE(metric, (QStringList{"manual", "health", "derived", "declared", "agent"}));
        QCOMPARE(std::size(WireNames<GoalDailyReadSource>::names), size_t(1));
        QCOMPARE(enumToWire(GoalDailyReadSource::cloudAI), QStringLiteral("cloud_ai"));
    }

    void evidenceContract_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("citations"); // -1: the list is absent
        QTest::addColumn<int>("receipts");  // -1: the list is absent
        QTest::addColumn<QString>("citationKind");
        QTest::addColumn<QString>("receiptKind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("v1 no lists") << 1 << -1 << -1 << "tasks" << "tasks" << true;
        QTest::newRow("v3 empty lists") << 3 << 0 << 0 << "tasks" << "tasks" << true;
        QTest::newRow("v0 no lists") << 0 << -1 << -1 << "tasks" << "tasks" << false;
        QTest::newRow("v4 no lists") << 4 << -1 << -1 << "tasks" << "tasks" << false;
        QTest::newRow("negative version") << -1 << 0 << 0 << "tasks" << "tasks" << false;
        QTest::newRow("12 citations") << 2 << 12 << 1 << "notes" << "food" << true;
        QTest::newRow("13 citations") << 3 << 13 << 1 << "notes" << "food" << false;
        QTest::newRow("v3 7 receipts") << 3 << 1 << 7 << "focus" << "events" << true;
        QTest::newRow("v3 8 receipts") << 3 << 1 << 8 << "focus" << "events" << false;
        QTest::newRow("v2 7 receipts") << 2 << 1 << 7 << "focus" << "events" << false;
        QTest::newRow("v2 6 receipts") << 2 << 1 << 6 << "focus" << "events" << true;
        QTest::newRow("v1 7 receipts") << 1 << 0 << 7 << "tasks" << "tasks" << false;
        QTest::newRow("workouts citation v3") << 3 << 1 << 0 << "workouts" << "tasks" << true;
        QTest::newRow("workouts citation v2") << 2 << 1 << 0 << "workouts" << "tasks" << false;
        QTest::newRow("workouts receipt v3") << 3 << 0 << 1 << "tasks" << "workouts" << true;
        QTest::newRow("workouts receipt v1") << 1 << 0 << 1 << "tasks" << "workouts" << false;
        QTest::newRow("Tasks citation v1") << 1 << 1 << 0 << "Tasks" << "tasks" << false;
        QTest::newRow("Tasks citation v3") << 3 << 1 << 0 << "Tasks" << "tasks" << false;
        QTest::newRow("unknown receipt kind") << 2 << 0 << 1 << "tasks" << "sleep" << false;
        QTest::newRow("habits both") << 1 << 2 << 2 << "habits" << "habits" << true;
    }
    void evidenceContract()
    {
        QFETCH(int, version);
        QFETCH(int, citations);
        QFETCH(int, receipts);
        QFETCH(QString, citationKind);
        QFETCH(QString, receiptKind);
        QFETCH(bool, accepted);
        GoalDailyRead read = decoded(minimalRow());
        if (citations >= 0)
            read.citations = std::vector<GoalReadCitation>(size_t(citations), citation(qPrintable(citationKind)));
        if (receipts >= 0)
            read.sources = std::vector<GoalReadSourceReceipt>(size_t(receipts), receipt(qPrintable(receiptKind)));
        QCOMPARE(GoalReadEvidenceContract::accepts(read, version), accepted);
    }

    void theContractLooksAtNothingElse()
    {
        GoalDailyRead read = decoded(minimalRow());
        read.text.clear();
        GoalReadSourceReceipt over = receipt("tasks");
        over.count = 50;
        over.limit = 3;
        over.status = QStringLiteral("failed");
        read.sources = std::vector{over, over};
        read.citations = std::vector{citation("notes"), citation("notes")};
        read.contextVersion = 1;
        QVERIFY(GoalReadEvidenceContract::accepts(read, 3));
    }
};

QTEST_GUILESS_MAIN(TstGoalDailyRead)
#include "tst_goaldailyread.moc"
