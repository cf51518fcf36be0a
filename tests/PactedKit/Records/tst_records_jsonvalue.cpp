#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Support/Json.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {
JSONValue parsed(const char *text)
{
    return JSONValue::fromJson(nlohmann::json::parse(text));
}
} // namespace

class TstRecordsJsonValue : public QObject
{
    Q_OBJECT

private slots:
    void decodesEachCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("null") << "null" << int(JSONValue::Kind::Null);
        QTest::newRow("true") << "true" << int(JSONValue::Kind::Bool);
        QTest::newRow("false") << "false" << int(JSONValue::Kind::Bool);
        QTest::newRow("one") << "1" << int(JSONValue::Kind::Number);
        QTest::newRow("zero") << "0" << int(JSONValue::Kind::Number);
        QTest::newRow("negative") << "-12" << int(JSONValue::Kind::Number);
        QTest::newRow("unsigned big") << "18446744073709551615" << int(JSONValue::Kind::Number);
        QTest::newRow("fraction") << "2.5" << int(JSONValue::Kind::Number);
        QTest::newRow("string one") << "\"1\"" << int(JSONValue::Kind::String);
        QTest::newRow("array") << "[1, null]" << int(JSONValue::Kind::Array);
        QTest::newRow("object") << "{\"a\": null}" << int(JSONValue::Kind::Object);
    }
    void decodesEachCase()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(parsed(text.toUtf8().constData()).kind()), kind);
    }

    void boolIsNeverNumber()
    {
        QVERIFY(parsed("true") != parsed("1"));
        QVERIFY(parsed("false") != parsed("0"));
        QVERIFY(parsed("\"1\"") != parsed("1"));
        QVERIFY(JSONValue(true) != JSONValue(1));
        QVERIFY(JSONValue() != JSONValue(0));
        QVERIFY(JSONValue() == JSONValue(nullptr));
    }

    void wholeAndFractionalNumbersAgree()
    {
        QCOMPARE(parsed("3"), parsed("3.0"));
        QCOMPARE(parsed("3").number(), 3.0);
        QCOMPARE(parsed("0"), parsed("-0.0"));
        QCOMPARE(qHash(parsed("0")), qHash(parsed("-0.0")));
        const JSONValue nan(std::nan(""));
        QVERIFY(nan != nan);
    }

    void nullMembersAreKept()
    {
        const JSONValue withNull = parsed(R"({"a": null})");
        QCOMPARE(withNull.object().size(), size_t(1));
        QVERIFY(withNull.object().at("a").isNull());
        QVERIFY(withNull != parsed("{}"));
        QCOMPARE(withNull.toJson().dump(), std::string(R"({"a":null})"));
        QCOMPARE(parsed("[null, 1]").toJson().dump(), std::string("[null,1]"));
    }

    void stringArray()
    {
        QCOMPARE(*parsed(R"(["x", 1, "y", null])").stringArray(), QStringList({"x", "y"}));
        QCOMPARE(*parsed("[]").stringArray(), QStringList());
        QCOMPARE(*parsed("[1, 2]").stringArray(), QStringList());
        QVERIFY(!parsed("\"x\"").stringArray());
        QVERIFY(!parsed("null").stringArray());
        QVERIFY(!parsed(R"({"a": "x"})").stringArray());
    }

    void objectEqualityIgnoresOrder()
    {
        const JSONValue a = parsed(R"({"a": 1, "b": [true, {"c": "d"}]})");
        const JSONValue b = parsed(R"({"b": [true, {"c": "d"}], "a": 1.0})");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(a != parsed(R"({"a": 1, "b": [{"c": "d"}, true]})"));
        QVERIFY(a != parsed(R"({"a": 1})"));
        QVERIFY(parsed("[1, 2]") != parsed("[1, 2, 3]"));
        QVERIFY(qHash(parsed("[1]")) != qHash(parsed("[true]")));
    }

    void encodesNumbersWithoutNeedlessFraction()
    {
        QCOMPARE(JSONValue(2.0).toJson().dump(), std::string("2"));
        QCOMPARE(JSONValue(2.5).toJson().dump(), std::string("2.5"));
        QCOMPARE(JSONValue(-0.0).toJson().dump(), std::string("0"));
        QCOMPARE(JSONValue(1e300).toJson().dump(), std::string("1e+300"));
        QVERIFY(JSONValue(std::nan("")).toJson().is_null());
    }

    void roundTrips()
    {
        const char *text = R"({"list": [1, "two", null, false, {"deep": [[]]}], "n": -4.25, "s": "é✓"})";
        const JSONValue value = parsed(text);
        QCOMPARE(JSONValue::fromJson(value.toJson()), value);
        QCOMPARE(value[QStringLiteral("s")].string(), QStringLiteral("é✓"));
        QVERIFY(value[QStringLiteral("missing")].isNull());
    }

    void deepNestingIsCutToNull()
    {
        const int depth = 100000;
        std::string text(depth, '[');
        text += std::string(depth, ']');
        const JSONValue value = JSONValue::fromJson(nlohmann::json::parse(text));
        int levels = 0;
        const JSONValue *cursor = &value;
        while (cursor->isArray() && !cursor->array().empty()) {
            cursor = &cursor->array().front();
            ++levels;
        }
        QCOMPARE(levels, JSONValue::maxDepth);
        QVERIFY(cursor->isNull());
        QCOMPARE(JSONValue::fromJson(value.toJson()), value);
    }

    void payloadsOfOtherCasesAreEmpty()
    {
        const JSONValue s(QStringLiteral("x"));
        QCOMPARE(s.number(), 0.0);
        QVERIFY(!s.boolValue());
        QVERIFY(s.array().empty());
        QVERIFY(s.object().empty());
        QVERIFY(!s.asNumber());
        QCOMPARE(*s.asString(), QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TstRecordsJsonValue)
#include "tst_records_jsonvalue.moc"
