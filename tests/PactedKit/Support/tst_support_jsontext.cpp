// Reading JSON text with bounded nesting: brackets inside strings do not count, a value at
// the bound reads and copies, one level deeper (or tens of thousands deeper) is refused
// like text that is not JSON.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"
#include "tests/support/DeepJson.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

// A row whose "settings" column holds `levels` nested objects.
QByteArray rowWithNestedObjects(int levels)
{
    return "{\"id\":\"A\",\"settings\":" + test::nestedObjects(levels) + "}";
}

} // namespace

class TestSupportJsonText : public QObject
{
    Q_OBJECT

private slots:
    void nesting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("within");
        QTest::newRow("scalar") << QByteArray("12") << 0 << true;
        QTest::newRow("empty array at level one") << QByteArray("[]") << 1 << true;
        QTest::newRow("empty array past a zero limit") << QByteArray("[]") << 0 << false;
        QTest::newRow("siblings do not add up") << QByteArray("[[1],[2],{\"a\":3},[[]]]") << 3 << true;
        QTest::newRow("third level past two") << QByteArray("[[[1]]]") << 2 << false;
        QTest::newRow("brackets inside a string") << QByteArray("[\"[[[{{{\"]") << 1 << true;
        QTest::newRow("escaped quote keeps the string open") << QByteArray("[\"\\\"[[[\", 1]") << 1 << true;
        QTest::newRow("escaped backslash closes the string") << QByteArray("[\"\\\\\", [[1]]]") << 2 << false;
        QTest::newRow("object keys are strings") << QByteArray("{\"{[\": {\"]}\": 1}}") << 2 << true;
    }

    void nesting()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(bool, within);
        QCOMPARE(wire::nestsWithin(std::string_view(text.constData(), size_t(text.size())), limit), within);
    }

    void parsingAtAndPastTheBound_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("arrays at the bound") << test::nestedArrays(wire::kMaxJsonNesting) << true;
        QTest::newRow("arrays one past the bound") << test::nestedArrays(wire::kMaxJsonNesting + 1) << false;
        QTest::newRow("a row at the bound") << rowWithNestedObjects(wire::kMaxJsonNesting - 1) << true;
        QTest::newRow("a row one past the bound") << rowWithNestedObjects(wire::kMaxJsonNesting) << false;
        QTest::newRow("a profile row 30,000 levels deep") << rowWithNestedObjects(30'000) << false;
        QTest::newRow("arrays 100,000 levels deep") << test::nestedArrays(100'000) << false;
        QTest::newRow("not JSON") << QByteArray("[1,") << false;
    }

    void parsingAtAndPastTheBound()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        const nlohmann::json value = wire::parseBounded(text);
        QCOMPARE(!value.is_discarded(), reads);
        const auto decoded = wire::parse(text);
        QCOMPARE(bool(decoded), reads);
        if (!reads)
            return;
        // What every reader does next: copy, compare, write back.
        const nlohmann::json copy = value;
        QVERIFY(copy == value);
        QCOMPARE(wire::dump(copy), text);
    }

    void tooDeepTextIsADecodingErrorThatSaysSo()
    {
        const auto decoded = wire::parse(test::nestedArrays(wire::kMaxJsonNesting + 1));
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().description(), QStringLiteral("JSON text nested deeper than 1024 levels"));
        QCOMPARE(wire::parse("{").error().description(), QStringLiteral("invalid JSON text"));
    }

    void everyTextFormReadsTheSame()
    {
        const QByteArray bytes = "{\"n\":[1,2.0,18446744073709551615]}";
        const std::string text = bytes.toStdString();
        const nlohmann::json fromBytes = wire::parseBounded(bytes);
        QVERIFY(fromBytes.is_object());
        QVERIFY(wire::parseBounded(text) == fromBytes);
        QVERIFY(wire::parseBounded(QByteArrayView(bytes)) == fromBytes);
        QVERIFY(wire::parseBounded(std::string_view(text)) == fromBytes);
        // Integers stay integers, doubles doubles.
        QVERIFY(fromBytes["n"][0].is_number_integer());
        QVERIFY(fromBytes["n"][1].is_number_float());
        QVERIFY(fromBytes["n"][2].is_number_unsigned());
    }
};

QTEST_GUILESS_MAIN(TestSupportJsonText)
#include "tst_support_jsontext.moc"
