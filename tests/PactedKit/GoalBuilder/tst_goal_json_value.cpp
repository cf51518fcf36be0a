// Generic JSON values of catalog rule arguments: decoding by kind (true is a
// Boolean, never a number), IEEE equality and matching hashes, the script
// engine's text of a value, and maps that tell an explicit null from a
// missing key.

#include "PactedKit/GoalBuilder/GoalJSONValue.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;
using json = nlohmann::json;

class GoalJSONValueTest : public QObject
{
    Q_OBJECT

private slots:
    void decodesByKind()
    {
        QCOMPARE(GoalJSONValue::fromJson(json(1)).value().asNumber().value_or(-1), 1.0);
        QCOMPARE(GoalJSONValue::fromJson(json(true)).value().asBool().value_or(false), true);
        QVERIFY(!GoalJSONValue::fromJson(json(true)).value().asNumber());
        QCOMPARE(GoalJSONValue::fromJson(json("1")).value().asString().value_or(QString()), QStringLiteral("1"));
        QVERIFY(!GoalJSONValue::fromJson(json("1")).value().asNumber());
        QVERIFY(GoalJSONValue::fromJson(json(nullptr)).value().isNull());
        QVERIFY(GoalJSONValue::fromJson(json::array()).value().asArray()->empty());
        QVERIFY(GoalJSONValue::fromJson(json::object()).value().asObject()->empty());
        QVERIFY(!GoalJSONValue::fromJson(json("x")).value().member(QStringLiteral("a")));
        const auto object = GoalJSONValue::fromJson(json{{"a", {1, 2}}}).value();
        QCOMPARE(object.member(QStringLiteral("a"))->asArray()->size(), size_t(2));
    }

    void equalityAndHashing()
    {
        const auto zero = GoalJSONValue::fromNumber(0.0);
        const auto minusZero = GoalJSONValue::fromNumber(-0.0);
        QVERIFY(zero == minusZero);
        QCOMPARE(qHash(zero), qHash(minusZero));
        const auto notANumber = GoalJSONValue::fromNumber(std::numeric_limits<double>::quiet_NaN());
        QVERIFY(!(notANumber == notANumber));
        QVERIFY(!(GoalJSONValue::fromBool(true) == GoalJSONValue::fromNumber(1)));
        const auto ab = GoalJSONValue::fromJson(json{{"a", 1}, {"b", {true, nullptr}}}).value();
        const auto ba = GoalJSONValue::fromJson(json{{"b", {true, nullptr}}, {"a", 1}}).value();
        QVERIFY(ab == ba);
        QCOMPARE(qHash(ab), qHash(ba));
        QVERIFY(!(ab == GoalJSONValue::fromJson(json{{"a", 1}}).value()));
    }

    void stringifies_data()
    {
        QTest::addColumn<QString>("source"); // JSON text; empty for no value
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << "" << "undefined";
        QTest::newRow("null") << "null" << "null";
        QTest::newRow("bool") << "false" << "false";
        QTest::newRow("number") << "1.5e-7" << "1.5e-7";
        QTest::newRow("whole number") << "3.0" << "3";
        QTest::newRow("string") << "\"a b\"" << "a b";
        QTest::newRow("array with null") << "[1,null,\"a\"]" << "1,,a";
        QTest::newRow("nested arrays flatten") << "[[],2]" << ",2";
        QTest::newRow("empty array") << "[]" << "";
        QTest::newRow("object") << "{\"k\":1}" << "[object Object]";
    }
    void stringifies()
    {
        QFETCH(QString, source);
        std::optional<GoalJSONValue> value;
        if (!source.isEmpty())
            value = GoalJSONValue::fromJson(json::parse(source.toStdString())).value();
        QTEST(GoalJSONValue::stringify(value), "expected");
    }

    void nullableMaps()
    {
        using Map = GoalNullableMap<QString>;
        const auto withNull = Map::fromJson(json{{"k", nullptr}}).value();
        QCOMPARE(withNull.entries.size(), size_t(1));
        QVERIFY(!withNull.entries.at(QStringLiteral("k")));
        QVERIFY(!(withNull == Map::fromJson(json::object()).value()));
        QVERIFY(!(withNull == Map::fromJson(json{{"k", "v"}}).value()));
        QVERIFY(!Map::fromJson(json::array()).has_value());
        QVERIFY(!Map::fromJson(json{{"k", 3}}).has_value());
    }
};

QTEST_GUILESS_MAIN(GoalJSONValueTest)
#include "tst_goal_json_value.moc"
