#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Support/Digest.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(pacted::JSONValue)
Q_DECLARE_METATYPE(pacted::PactedDocBlocks)

using namespace pacted;

namespace {

PactedDocBlock paragraph(const char *id, const char *text)
{
    return PactedDocBlock(QString::fromUtf8(id), PactedDocBlockType::paragraph,
                          PactedDocTextRuns{PactedDocTextRun(QString::fromUtf8(text))});
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class DocumentCanonicalTest : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole double") << 3.0 << "3";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("thousand") << 1e3 << "1000";
        QTest::newRow("negative whole") << -42.0 << "-42";
        QTest::newRow("largest below 2^53") << 9007199254740991.0 << "9007199254740991";
        QTest::newRow("2^53") << 9007199254740992.0 << "#4340000000000000";
        QTest::newRow("minus 2^53") << -9007199254740992.0 << "#c340000000000000";
        QTest::newRow("half") << 0.5 << "#3fe0000000000000";
        QTest::newRow("minus one and a half") << -1.5 << "#bff8000000000000";
        QTest::newRow("tenth") << 0.1 << "#3fb999999999999a";
        QTest::newRow("1e20") << 1e20 << "#4415af1d78b58c40";
        QTest::newRow("2.5") << 2.5 << "#4004000000000000";
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << "#0000000000000001";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "null";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "null";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "null";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CollabCanonical::encodeNumber(value), text);
        QCOMPARE(CollabCanonical::encode(JSONValue(value)), text);
    }

    void strings_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed escapes")
            << (QStringLiteral("\t\"\\") + QChar(0x1B) + QStringLiteral("\u00e9/"))
            << QStringLiteral("\"\\t\\\"\\\\\\u001b\u00e9/\"");
        QTest::newRow("short escapes") << QStringLiteral("\b\f\n\r") << QStringLiteral("\"\\b\\f\\n\\r\"");
        QTest::newRow("vertical tab and unit separator")
            << (QString(QChar(0x0B)) + QChar(0x1F)) << QStringLiteral("\"\\u000b\\u001f\"");
        QTest::newRow("nul") << QString(QChar(0)) << QStringLiteral("\"\\u0000\"");
        QTest::newRow("delete is itself") << QString(QChar(0x7F)) << (QStringLiteral("\"") + QChar(0x7F) + QStringLiteral("\""));
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600") << QStringLiteral("\"\U0001F600\"");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << QStringLiteral("\"\uFFFD\"");
        QTest::newRow("lone low surrogate before text")
            << (QString(QChar(0xDE00)) + QStringLiteral("a")) << QStringLiteral("\"\uFFFDa\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    }
    void strings()
    {
        QFETCH(QString, input);
        QFETCH(QString, text);
        QCOMPARE(CollabCanonical::quote(input), text);
        QCOMPARE(CollabCanonical::encode(JSONValue(input)), text);
    }

    void values_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("attributes sorted by code unit")
            << JSONValue(JSONObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2.5}, {QStringLiteral("B"), true}})
            << QStringLiteral("{\"B\":true,\"a\":#4004000000000000,\"b\":1}");
        QTest::newRow("prefix first")
            << JSONValue(JSONObject{{QStringLiteral("ab"), 1}, {QStringLiteral("a"), 2}, {QStringLiteral("B"), 3}})
            << QStringLiteral("{\"B\":3,\"a\":2,\"ab\":1}");
        QTest::newRow("astral key below private use")
            << JSONValue(JSONObject{{QStringLiteral("\uE000"), 1}, {QStringLiteral("\U0001F600"), 2}})
            << QStringLiteral("{\"\U0001F600\":2,\"\uE000\":1}");
        QTest::newRow("nested, no whitespace")
            << JSONValue(JSONArray{JSONValue(), false, JSONValue(JSONArray{}), JSONValue(JSONObject{}),
                                   JSONValue(JSONObject{{QStringLiteral("k"), JSONValue(JSONArray{1, QStringLiteral("x")})}})})
            << QStringLiteral("[null,false,[],{},{\"k\":[1,\"x\"]}]");
    }
    void values()
    {
        QFETCH(JSONValue, value);
        QFETCH(QString, text);
        QCOMPARE(CollabCanonical::encode(value), text);
    }

    void blocks_data()
    {
        QTest::addColumn<PactedDocBlocks>("blocks");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty array") << PactedDocBlocks{} << QStringLiteral("[]");
        QTest::newRow("one paragraph") << PactedDocBlocks{paragraph("b1", "Hi")}
                                       << QStringLiteral("[{\"id\":\"b1\",\"text\":[{\"t\":\"Hi\"}],\"type\":\"paragraph\"}]");

        PactedDocBlock withEmptyChildren(QStringLiteral("t"), PactedDocBlockType::toggle);
        withEmptyChildren.children = PactedDocBlocks{};
        QTest::newRow("children present and empty")
            << PactedDocBlocks{withEmptyChildren} << QStringLiteral("[{\"children\":[],\"id\":\"t\",\"type\":\"toggle\"}]");
        PactedDocBlock noChildren(QStringLiteral("t"), PactedDocBlockType::toggle);
        QTest::newRow("children absent") << PactedDocBlocks{noChildren}
                                         << QStringLiteral("[{\"id\":\"t\",\"type\":\"toggle\"}]");

        PactedDocBlock full(QStringLiteral("x"), QStringLiteral("mystery"));
        PactedDocTextRun run(QStringLiteral("a"), QStringList{QStringLiteral("bold"), QStringLiteral("italic")},
                             QStringLiteral("https://e.org/"), QStringLiteral("red"), QStringList{QStringLiteral("r1")},
                             JSONObject{{QStringLiteral("aa"), 1}, {QStringLiteral("u"), JSONValue()}});
        full.text = PactedDocTextRuns{run};
        full.raw = QStringLiteral("raw");
        full.attrs = JSONObject{{QStringLiteral("level"), 2}};
        PactedDocMarkDef def;
        def.kind = QStringLiteral("k");
        def.entityID = QStringLiteral("e");
        PactedDocMarkDef link;
        link.kind = QStringLiteral("link");
        link.href = QStringLiteral("h");
        link.docID = QStringLiteral("d");
        link.blockID = QStringLiteral("b");
        link.extra = JSONObject{{QStringLiteral("z"), true}};
        full.markDefs = PactedDocMarkDefs{{QStringLiteral("m2"), link}, {QStringLiteral("m1"), def}};
        full.children = PactedDocBlocks{paragraph("c", "")};
        full.extra = JSONObject{{QStringLiteral("zeta"), 0.5}, {QStringLiteral("Alpha"), QStringLiteral("x")}};
        QTest::newRow("every member, sorted at every level")
            << PactedDocBlocks{full}
            << QStringLiteral("[{\"Alpha\":\"x\",\"attrs\":{\"level\":2},"
                              "\"children\":[{\"id\":\"c\",\"text\":[{\"t\":\"\"}],\"type\":\"paragraph\"}],"
                              "\"id\":\"x\",\"markDefs\":{\"m1\":{\"entity_id\":\"e\",\"kind\":\"k\"},"
                              "\"m2\":{\"block_id\":\"b\",\"doc_id\":\"d\",\"href\":\"h\",\"kind\":\"link\",\"z\":true}},"
                              "\"raw\":\"raw\",\"text\":[{\"aa\":1,\"color\":\"red\",\"href\":\"https://e.org/\","
                              "\"marks\":[\"bold\",\"italic\"],\"refs\":[\"r1\"],\"t\":\"a\",\"u\":null}],"
                              "\"type\":\"mystery\",\"zeta\":#3fe0000000000000}]");

        PactedDocBlock clash = paragraph("p", "x");
        clash.extra = JSONObject{{QStringLiteral("type"), QStringLiteral("shadow")}, {QStringLiteral("id"), 7}};
        QTest::newRow("extra repeating a named key follows it")
            << PactedDocBlocks{clash}
            << QStringLiteral("[{\"id\":\"p\",\"id\":7,\"text\":[{\"t\":\"x\"}],\"type\":\"paragraph\",\"type\":\"shadow\"}]");

        PactedDocBlock emptyLists(QStringLiteral("e"), PactedDocBlockType::paragraph, PactedDocTextRuns{});
        PactedDocTextRun bare(QStringLiteral("q"), QStringList{}, std::nullopt, std::nullopt, QStringList{});
        emptyLists.text = PactedDocTextRuns{bare};
        emptyLists.attrs = JSONObject{};
        emptyLists.markDefs = PactedDocMarkDefs{};
        QTest::newRow("present but empty members are written")
            << PactedDocBlocks{emptyLists}
            << QStringLiteral("[{\"attrs\":{},\"id\":\"e\",\"markDefs\":{},\"text\":[{\"marks\":[],\"refs\":[],\"t\":\"q\"}],\"type\":\"paragraph\"}]");
    }
    void blocks()
    {
        QFETCH(PactedDocBlocks, blocks);
        QFETCH(QString, text);
        QCOMPARE(CollabCanonical::encodeArray(blocks), text);
        QCOMPARE(CollabCanonical::hashBlocks(blocks), sha256Of(text.toUtf8()));
    }

    void emptyArrayHashIsTheDigestOfTwoBytes()
    {
        QCOMPARE(CollabCanonical::hashBlocks({}),
                 QStringLiteral("4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945"));
        QCOMPARE(CollabCanonical::hashText(QStringLiteral("[]")), CollabCanonical::hashBlocks({}));
    }

    void absentAndEmptyChildrenHashDifferently()
    {
        PactedDocBlock a(QStringLiteral("t"), PactedDocBlockType::toggle);
        PactedDocBlock b = a;
        b.children = PactedDocBlocks{};
        QVERIFY(CollabCanonical::hashBlocks({a}) != CollabCanonical::hashBlocks({b}));
    }

    void hashContentIgnoresEverythingButTheBlocks()
    {
        auto content = PactedDocContent::fromBlocks({paragraph("b1", "Hi")});
        const QString hash = CollabCanonical::hashContent(content);
        content.schema = PactedDocContent::noteSchemaTag;
        content.doc.type = QStringLiteral("other");
        content.doc.attrs = JSONObject{{QStringLiteral("k"), 1}};
        content.doc.extra = JSONObject{{QStringLiteral("x"), true}};
        QCOMPARE(CollabCanonical::hashContent(content), hash);
        QCOMPARE(hash, CollabCanonical::hashBlocks({paragraph("b1", "Hi")}));
    }

    void insertionOrderOfExtraDoesNotMatter()
    {
        PactedDocBlock a = paragraph("b", "x");
        PactedDocBlock b = a;
        for (const char *key : {"m", "a", "z", "B"})
            a.extra.emplace(QString::fromLatin1(key), QString::fromLatin1(key));
        for (const char *key : {"B", "z", "a", "m"})
            b.extra.emplace(QString::fromLatin1(key), QString::fromLatin1(key));
        QCOMPARE(CollabCanonical::encodeArray({a}), CollabCanonical::encodeArray({b}));
        QCOMPARE(CollabCanonical::hashBlocks({a}), CollabCanonical::hashBlocks({b}));
    }

    void hexOfDigests_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("leading zero nibbles") << QByteArray::fromHex("000a0fff") << QStringLiteral("000a0fff");
    }
    void hexOfDigests()
    {
        QFETCH(QByteArray, digest);
        QFETCH(QString, hex);
        QCOMPARE(sha256HexString(digest), hex);
    }

    void textHashIsOverUtf8()
    {
        const QString text = QStringLiteral("\u00e9\U0001F600");
        QCOMPARE(stringSHA256Hex(text), sha256Of(text.toUtf8()));
        QCOMPARE(stringSHA256Hex(text).size(), 64);
    }
};

QTEST_GUILESS_MAIN(DocumentCanonicalTest)
#include "tst_document_canonical.moc"
