#include "PactedKit/Storage/BulkJson.h"

#include <QtTest/QTest>

#include <string>

using namespace pacted;

namespace {

// The same value with the same kinds, down to unsigned, signed and floating numbers.
bool sameKinds(const nlohmann::json &a, const nlohmann::json &b)
{
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameKinds(*it, *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameKinds(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

} // namespace

class BulkJsonTest : public QObject
{
    Q_OBJECT

private slots:
    // Bulk reading gives what nlohmann's own parser gives, kinds included, and refuses what
    // it refuses.
    void readsAsNlohmannDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("object") << QByteArray("{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"}}");
        QTest::newRow("integers") << QByteArray("[0,7,-7,9223372036854775807,-9223372036854775808]");
        QTest::newRow("unsigned beyond signed") << QByteArray("[9223372036854775808,18446744073709551615]");
        QTest::newRow("integers beyond 64 bits") << QByteArray("[18446744073709551616,-9223372036854775809]");
        QTest::newRow("doubles") << QByteArray("[1.0,2.5,-0.0,1e3,1E-3,0.1,123456789.125]");
        QTest::newRow("escapes") << QByteArray("[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"\\u00e9\\u4e2d\",\"\\ud83d\\ude00\"]");
        QTest::newRow("raw multibyte text") << QByteArray("[\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"]");
        QTest::newRow("duplicate keys") << QByteArray("{\"k\":1,\"k\":\"later\"}");
        QTest::newRow("empty containers") << QByteArray("{\"o\":{},\"a\":[]}");
        QTest::newRow("whitespace around") << QByteArray(" \t\r\n{\"a\" : [ 1 , 2 ] }\n ");
        QTest::newRow("lone scalar") << QByteArray("42");
        QTest::newRow("lone string") << QByteArray("\"text\"");
        QTest::newRow("trailing garbage") << QByteArray("{\"a\":1} x");
        QTest::newRow("two values") << QByteArray("{} {}");
        QTest::newRow("unterminated") << QByteArray("{\"a\":[1,2");
        QTest::newRow("trailing comma") << QByteArray("[1,2,]");
        QTest::newRow("leading zero") << QByteArray("[01]");
        QTest::newRow("not a number") << QByteArray("[NaN]");
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\xfe\"]");
        QTest::newRow("control character in a string") << QByteArray("[\"a\x01\"]");
        QTest::newRow("zeros of a lost page") << QByteArray("{\"a\":\0\0\0\0}", 10);
        QTest::newRow("empty") << QByteArray();
    }
    void readsAsNlohmannDoes()
    {
        QFETCH(QByteArray, text);
        const nlohmann::json expected = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        const auto bulk = parseBulkJson(text);
        QCOMPARE(bulk.has_value(), !expected.is_discarded());
        if (bulk) {
            QCOMPARE(QByteArray::fromStdString(bulk->dump()), QByteArray::fromStdString(expected.dump()));
            QVERIFY(sameKinds(*bulk, expected));
        }
    }

    // A reader parses parts of one buffer, each on its own: a bad part spoils no other.
    void partsOfOneBuffer()
    {
        const QByteArray bytes = "{\"n\":1}\n{\"n\":\n[2,3]\n";
        BulkJsonReader reader(bytes);
        QVERIFY(reader.parse(0, 7)->at("n") == nlohmann::json(1));
        QVERIFY(!reader.parse(8, 5));
        QVERIFY(*reader.parse(14, 5) == nlohmann::json::parse("[2,3]"));
        QVERIFY(!reader.parse(14, 100));
        QVERIFY(!reader.parse(-1, 2));
    }

    void nestingIsBounded_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << int(BulkJsonReader::kDefaultMaxDepth) << true;
        QTest::newRow("one past the limit") << int(BulkJsonReader::kDefaultMaxDepth) + 1 << false;
        QTest::newRow("thirty thousand levels") << 30000 << false;
    }
    void nestingIsBounded()
    {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        const std::string text = nested(depth);
        QCOMPARE(parseBulkJson(QByteArrayView(text.data(), qsizetype(text.size()))).has_value(), accepted);
        // A smaller limit of the caller's own.
        QVERIFY(!parseBulkJson("[[[1]]]", 2));
        QVERIFY(parseBulkJson("[[[1]]]", 3));
    }
};

QTEST_GUILESS_MAIN(BulkJsonTest)
#include "tst_storage_bulkjson.moc"
