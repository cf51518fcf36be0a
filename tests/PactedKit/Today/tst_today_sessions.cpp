#include "PactedKit/Today/TodaySessions.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

template <class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const TodayCodingError &error) {
        return error.message();
    } catch (const json::exception &) {
        return QStringLiteral("<json error>");
    }
    return QStringLiteral("<passed>");
}

json session()
{
    return json::parse(R"({
        "id": "s1", "leadTaskId": "lead", "memberTaskId": null, "name": "Write the draft",
        "minutes": 45, "state": "on_calendar", "startUtc": "2024-06-01T09:00:00Z",
        "endUtc": "2024-06-01T09:45:00Z", "timezone": "Europe/Berlin",
        "eventId": "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b10", "provider": "pacted",
        "eventFingerprint": {"date": "2024-06-01", "startUtc": "2024-06-01T09:00:00Z",
                             "endUtc": "2024-06-01T09:45:00Z", "updatedExternal": null},
        "revision": 3, "extra": true})");
}

json command(const char *kind)
{
    json c = {{"id", "c1"}, {"kind", kind}, {"sessionRef", {{"id", "s1"}}},
              {"expectedSessionRevision", 2}, {"startUtc", "2024-06-01T09:00:00Z"},
              {"endUtc", "2024-06-01T10:00:00Z"}, {"timezone", "Europe/Berlin"}};
    return c;
}

} // namespace

class TodaySessionsTest : public QObject
{
    Q_OBJECT

private slots:
    void sessionRoundTrip()
    {
        const auto decoded = PrioritySession::decode(session());
        QCOMPARE(decoded.state, TodaySessionState::onCalendar);
        QCOMPARE(decoded.provider, std::optional<TodaySessionProvider>(TodaySessionProvider::pacted));
        QVERIFY(!decoded.memberTaskId);
        QCOMPARE(PrioritySession::decode(decoded.encode()), decoded);
        QVERIFY(decoded.encode()["memberTaskId"].is_null());
    }

    void sessionFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text, or "<remove>"
        QTest::addColumn<QString>("message");
        QTest::newRow("member missing") << "memberTaskId" << "<remove>" << "<json error>";
        QTest::newRow("member empty") << "memberTaskId" << "\"\"" << "memberTaskId must not be empty";
        QTest::newRow("name long") << "name" << ("\"" + QString(121, 'x') + "\"")
                                   << "name must be 1-120 UTF-16 units, got 121";
        QTest::newRow("name empty") << "name" << "\"\"" << "name must be 1-120 UTF-16 units, got 0";
        QTest::newRow("minutes zero") << "minutes" << "0" << "minutes must be positive, got 0";
        QTest::newRow("revision negative") << "revision" << "-1" << "revision must be nonnegative, got -1";
        QTest::newRow("event id") << "eventId" << "\"nope\"" << "eventId is not a UUID: nope";
        QTest::newRow("provider") << "provider" << "\"outlook\"" << "<json error>";
        QTest::newRow("state camel") << "state" << "\"onCalendar\"" << "<json error>";
        QTest::newRow("fingerprint offset")
            << "eventFingerprint"
            << R"({"date":"2024-06-01","startUtc":"2024-06-01T09:00:00Z","endUtc":"2024-06-01T09:45:00Z","updatedExternal":"2024-06-01T08:00:00"})"
            << "updatedExternal is not a UTC instant with an explicit offset: 2024-06-01T08:00:00";
        QTest::newRow("timezone") << "timezone" << "\"Mars/Base\"" << "timezone is not a known IANA timezone: Mars/Base";
        QTest::newRow("minutes text") << "minutes" << "\"45\"" << "<json error>";
    }

    void sessionFailures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        json s = session();
        if (value == QStringLiteral("<remove>"))
            s.erase(key.toStdString());
        else
            s[key.toStdString()] = json::parse(value.toStdString());
        QCOMPARE(failure([&] { PrioritySession::decode(s); }), message);
    }

    void sessionRefs()
    {
        QCOMPARE(TodaySessionRef::decode(json{{"id", "s1"}}).id, QStringLiteral("s1"));
        QCOMPARE(failure([] { TodaySessionRef::decode(json{{"note", 1}, {"id", "s1"}}); }),
                 QStringLiteral("TodaySessionRef must carry exactly {id}, got [\"id\", \"note\"]"));
        QCOMPARE(failure([] { TodaySessionRef::decode(json::object()); }),
                 QStringLiteral("TodaySessionRef must carry exactly {id}, got []"));
        QCOMPARE(failure([] { TodaySessionRef::decode(json{{"id", ""}}); }), QStringLiteral("id must not be empty"));
        QCOMPARE(failure([] { requireNonEmptyID(QString()); }), QStringLiteral("id must not be empty"));
    }

    void sessionConstructorAppliesRules()
    {
        QCOMPARE(failure([] {
                     PrioritySession::make("s", "l", std::nullopt, "n", 0, TodaySessionState::done,
                                           "x", "y", "z", "e", std::nullopt, std::nullopt, 0);
                 }),
                 QStringLiteral("minutes must be positive, got 0"));
    }

    void commands()
    {
        auto move = PrioritySessionCommand::decode(command("move"));
        QCOMPARE(move.kind, TodaySessionCommandKind::move);
        QVERIFY(!move.result);
        QVERIFY(!move.encode().contains("result"));
        QCOMPARE(PrioritySessionCommand::decode(move.encode()), move);

        const QString consistency = QStringLiteral(
            "add and move require startUtc, endUtc and timezone together; remove and undo carry none of them");
        json noZone = command("move");
        noZone["timezone"] = nullptr;
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(noZone); }), consistency);

        json remove = command("remove");
        remove["startUtc"] = nullptr;
        remove["endUtc"] = nullptr;
        remove["timezone"] = nullptr;
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(remove); }), QStringLiteral("<passed>"));
        json removeWithStart = remove;
        removeWithStart["startUtc"] = "2024-06-01T09:00:00Z";
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(removeWithStart); }), consistency);
        json addNoTimes = remove;
        addNoTimes["kind"] = "add";
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(addNoTimes); }), consistency);
        json missingKey = remove;
        missingKey.erase("timezone");
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(missingKey); }), QStringLiteral("<json error>"));

        json withNull = command("add");
        withNull["result"] = nullptr;
        const auto decoded = PrioritySessionCommand::decode(withNull);
        QVERIFY(decoded.result);
        QVERIFY(decoded.encode()["result"].is_null());

        json negative = command("add");
        negative["expectedSessionRevision"] = -1;
        QCOMPARE(failure([&] { PrioritySessionCommand::decode(negative); }),
                 QStringLiteral("expectedSessionRevision must be nonnegative, got -1"));
        QCOMPARE(failure([] {
                     PrioritySessionCommand::make("", TodaySessionCommandKind::undo, TodaySessionRef{"s"}, -5,
                                                  QStringLiteral("bad"), std::nullopt, std::nullopt);
                 }),
                 QStringLiteral("id must not be empty"));
    }

    void jsonValues()
    {
        QVERIFY(std::holds_alternative<double>(TodayJSONValue::decode(json(1)).value));
        QVERIFY(std::holds_alternative<bool>(TodayJSONValue::decode(json(true)).value));
        QVERIFY(std::holds_alternative<TodayJSONValue::Null>(TodayJSONValue::decode(json(nullptr)).value));
        const json object = json::parse(R"({"a":[1,2.5,"x",null],"b":{"c":false}})");
        const auto value = TodayJSONValue::decode(object);
        QCOMPARE(TodayJSONValue::decode(value.encode()), value);
        QCOMPARE(value.encode(), object);
        TodayJSONValue zero{0.0}, negativeZero{-0.0}, nan{std::nan("")};
        QVERIFY(zero == negativeZero);
        QVERIFY(!(nan == nan));
        QVERIFY(TodayJSONValue{QString::fromUtf8("é")} == TodayJSONValue{QString::fromUtf8("e\u0301")});
    }
};

QTEST_GUILESS_MAIN(TodaySessionsTest)
#include "tst_today_sessions.moc"
