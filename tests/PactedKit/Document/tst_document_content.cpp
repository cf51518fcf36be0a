#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/PactedFilingMark.h"
#include "PactedKit/Records/PactedFilingPresentation.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

PactedDocContent decodeOK(const QByteArray &bytes)
{
    auto result = PactedDocContent::decode(bytes);
    if (!result)
        qWarning() << "decode failed:" << result.error().message;
    return result.value_or(PactedDocContent());
}

PactedDocTextRuns runs(std::initializer_list<const char *> texts)
{
    PactedDocTextRuns out;
    for (const char *t : texts)
        out.emplace_back(QString::fromUtf8(t));
    return out;
}

JSONValue filing(const char *role)
{
    return PactedFilingMark{1, QString::fromLatin1(role), QStringLiteral("o"), {}, {}, {}, {}}.attributeValue();
}

QByteArray nested(int depth)
{
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
        open += "{\"id\":\"b" + QByteArray::number(i) + "\",\"type\":\"toggle\",\"children\":[";
        close += "]}";
    }
    // The innermost block closes its empty children list.
    return "{\"schema\":\"pacted.doc/1\",\"doc\":{\"type\":\"doc\",\"blocks\":[" + open + close + "]}}";
}

} // namespace

class DocumentContentTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesThePartExampleExactly()
    {
        PactedDocBlock paragraph(QStringLiteral("p1"), PactedDocBlockType::paragraph, runs({"Hi"}));
        const auto content = PactedDocContent::fromBlocks({paragraph});
        QCOMPARE(content.encodedData(),
                 QByteArray(R"({"doc":{"blocks":[{"id":"p1","text":[{"t":"Hi"}],"type":"paragraph"}],"type":"doc"},"schema":"pacted.doc/1"})"));
        QCOMPARE(content.encodedString(), QString::fromUtf8(content.encodedData()));
    }

    void extrasSurviveAtEveryLevel()
    {
        const QByteArray input =
            R"({"doc":{"blocks":[{"children":[{"id":"c","type":"x","zz":null}],"id":"a","markDefs":{"m":{"kind":"link","q":[1,{"r":null}]}},"mine":{"deep":[true,2.5,"s"]},"text":[{"t":"x","u":7}],"type":"mystery","attrs":{"n":1}}],"rootExtra":{"k":[]},"type":"doc"},"ignored":1,"schema":"pacted.doc/1"})";
        const auto content = decodeOK(input);
        QCOMPARE(content.doc.blocks.size(), size_t(1));
        const auto &block = content.doc.blocks[0];
        QCOMPARE(block.type, QStringLiteral("mystery"));
        QVERIFY(!block.blockType());
        QCOMPARE(block.attr(QStringLiteral("n")).number(), 1.0);
        QVERIFY(block.extra.count(QStringLiteral("mine")));
        QVERIFY(block.text->at(0).extra.count(QStringLiteral("u")));
        QVERIFY(block.markDefs->at(QStringLiteral("m")).extra.count(QStringLiteral("q")));
        QVERIFY((*block.children)[0].extra.at(QStringLiteral("zz")).isNull());
        QVERIFY(content.doc.extra.count(QStringLiteral("rootExtra")));
        // Encoded again: every extra back, among the own keys in sorted order;
        // unknown top-level keys are not written.
        QCOMPARE(content.encodedData(),
                 QByteArray(R"({"doc":{"blocks":[{"attrs":{"n":1},"children":[{"id":"c","type":"x","zz":null}],"id":"a","markDefs":{"m":{"kind":"link","q":[1,{"r":null}]}},"mine":{"deep":[true,2.5,"s"]},"text":[{"t":"x","u":7}],"type":"mystery"}],"rootExtra":{"k":[]},"type":"doc"},"schema":"pacted.doc/1"})"));
        QCOMPARE(decodeOK(content.encodedData()), content);
    }

    void ownKeysInExtraAreNeverWritten()
    {
        PactedDocBlock block(QStringLiteral("real"), QStringLiteral("paragraph"));
        block.extra.insert_or_assign(QStringLiteral("id"), JSONValue(QStringLiteral("fake")));
        block.extra.insert_or_assign(QStringLiteral("raw"), JSONValue(QStringLiteral("nope")));
        const QByteArray bytes = PactedDocContent::fromBlocks({block}).encodedData();
        QVERIFY(bytes.contains("\"id\":\"real\""));
        QVERIFY(!bytes.contains("fake"));
        QVERIFY(!bytes.contains("raw"));
    }

    void slashesAreNotEscaped()
    {
        PactedDocTextRun link(QStringLiteral("n"), QStringList{QStringLiteral("link")},
                              QStringLiteral("pacted://note/abc"));
        PactedDocBlock block(QStringLiteral("p"), PactedDocBlockType::paragraph, PactedDocTextRuns{link});
        const QByteArray bytes = PactedDocContent::fromBlocks({block}).encodedData();
        QVERIFY(bytes.contains("pacted://note/abc"));
        QVERIFY(bytes.contains("pacted.doc/1"));
        QVERIFY(!bytes.contains(' '));
        QVERIFY(!bytes.contains('\\'));
    }

    void absentAndEmptyStayApart()
    {
        const auto content = decodeOK(
            R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","children":[],"text":[],"attrs":null,"marks":1},{"id":"b","type":"p","children":null,"text":[{"t":"x","marks":null}]}]}})");
        const auto &a = content.doc.blocks[0];
        const auto &b = content.doc.blocks[1];
        QVERIFY(a.children && a.children->empty());
        QVERIFY(a.text && a.text->empty());
        QVERIFY(!a.attrs);
        QVERIFY(!b.children);
        QVERIFY(!b.text->at(0).marks);
        QVERIFY(content.encodedData().contains(R"("children":[])"));
    }

    void decodeErrors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        using K = PactedDocDecodeError::Kind;
        const QString any;
        QTest::newRow("missing blocks") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc"}})")
                                        << int(K::keyNotFound) << "blocks" << any;
        QTest::newRow("missing schema") << QByteArray(R"({"doc":{"type":"doc","blocks":[]}})")
                                        << int(K::keyNotFound) << "schema" << any;
        QTest::newRow("null id") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":null,"type":"p"}]}})")
                                 << int(K::valueNotFound) << "id" << any;
        QTest::newRow("raw number") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","raw":3}]}})")
                                    << int(K::typeMismatch) << "raw" << any;
        QTest::newRow("marks not strings") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","text":[{"t":"x","marks":[1]}]}]}})")
                                           << int(K::typeMismatch) << "marks" << any;
        QTest::newRow("children object") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","children":{}}]}})")
                                         << int(K::typeMismatch) << "children" << any;
        QTest::newRow("run without t") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","text":[{}]}]}})")
                                       << int(K::keyNotFound) << "t" << any;
        QTest::newRow("empty id and type") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"","type":""}]}})")
                                           << int(K::dataCorrupted) << "id" << "block id cannot be empty";
        QTest::newRow("empty type") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":""}]}})")
                                    << int(K::dataCorrupted) << "type" << "block type cannot be empty";
        QTest::newRow("empty mark kind") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p","markDefs":{"m":{"kind":""}}}]}})")
                                         << int(K::dataCorrupted) << "kind" << "mark definition kind cannot be empty";
        const QString schemaMessage = QStringLiteral("document must use pacted.doc/1 or pacted.note/1 with a doc root");
        QTest::newRow("schema v2") << QByteArray(R"({"schema":"pacted.doc/2","doc":{"type":"doc","blocks":[]}})")
                                   << int(K::dataCorrupted) << "schema" << schemaMessage;
        QTest::newRow("root page") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"page","blocks":[]}})")
                                   << int(K::dataCorrupted) << "schema" << schemaMessage;
        QTest::newRow("bad schema and empty id") << QByteArray(R"({"schema":"x","doc":{"type":"doc","blocks":[{"id":"","type":"p"}]}})")
                                                 << int(K::dataCorrupted) << "id" << "block id cannot be empty";
        QTest::newRow("nested duplicate") << QByteArray(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[{"id":"a","type":"p"},{"id":"b","type":"p","children":[{"id":"a","type":"p"}]}]}})")
                                          << int(K::dataCorrupted) << "doc" << "duplicate block id 'a'";
        QTest::newRow("bad schema before duplicate") << QByteArray(R"({"schema":"x","doc":{"type":"doc","blocks":[{"id":"a","type":"p"},{"id":"a","type":"p"}]}})")
                                                     << int(K::dataCorrupted) << "schema" << schemaMessage;
        QTest::newRow("not json") << QByteArray("{nope") << int(K::invalidJSON) << "" << any;
        QTest::newRow("too deep") << nested(513) << int(K::dataCorrupted) << any
                                  << "document is nested deeper than 512 levels";
        QTest::newRow("absurdly deep json") << QByteArray(100000, '[') << int(K::dataCorrupted) << "doc"
                                            << "document is nested deeper than 512 levels";
    }

    void decodeErrors()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QString, message);
        const auto result = PactedDocContent::decode(input);
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind), kind);
        if (!key.isNull() || kind != int(PactedDocDecodeError::Kind::dataCorrupted))
            QCOMPARE(result.error().key, key);
        if (!message.isNull())
            QCOMPARE(result.error().description(), message);
    }

    void acceptsTheDeepestAllowedNestingAndOldSchema()
    {
        const auto deep = PactedDocContent::decode(nested(512));
        QVERIFY(deep);
        const auto note = decodeOK(R"({"schema":"pacted.note/1","doc":{"type":"doc","blocks":[]}})");
        QCOMPARE(note.schema, QStringLiteral("pacted.note/1"));
        QVERIFY(note.isNoteSchema());
        QVERIFY(!note.isCurrentFormat());
    }

    void decodeStringRefusesLoneSurrogates()
    {
        QString text = QStringLiteral(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[]}})");
        QVERIFY(PactedDocContent::decodeString(text));
        text.insert(3, QChar(0xD800));
        const auto result = PactedDocContent::decodeString(text);
        QVERIFY(!result);
        QCOMPARE(result.error().message, QStringLiteral("content is not UTF-8"));
    }

    void blockPlainText_data()
    {
        QTest::addColumn<PactedDocBlock>("block");
        QTest::addColumn<QString>("expected");
        PactedDocBlock paragraph(QStringLiteral("p"), PactedDocBlockType::paragraph, runs({"Hello", " world"}));
        paragraph.children = PactedDocBlocks{PactedDocBlock(QStringLiteral("c"), PactedDocBlockType::paragraph, runs({"again"}))};
        QTest::newRow("children") << paragraph << "Hello world again";
        PactedDocBlock image(QStringLiteral("i"), PactedDocBlockType::image, runs({"x"}), std::nullopt,
                             JSONObject{{QStringLiteral("alt"), JSONValue("Sunset")}});
        QTest::newRow("image alt") << image << "Sunset";
        auto row = [](std::vector<PactedDocTextRuns> cells) {
            return PactedDocBlock(QStringLiteral("r"), PactedDocBlockType::tableRow, std::nullopt, std::nullopt,
                                  JSONObject{{QStringLiteral("cells"), DocRichText::runListsJSON(cells)}});
        };
        QTest::newRow("row") << row({runs({"a", "b"}), runs({"c"})}) << "ab c";
        QTest::newRow("row with empty cell") << row({runs({"a"}), {}, runs({"c"})}) << "a  c";
        QTest::newRow("empty runs win over raw")
            << PactedDocBlock(QStringLiteral("e"), PactedDocBlockType::paragraph, PactedDocTextRuns{}, QStringLiteral("r")) << "";
        QTest::newRow("raw") << PactedDocBlock(QStringLiteral("e"), PactedDocBlockType::paragraph, std::nullopt, QStringLiteral("r")) << "r";
        QTest::newRow("spaces") << PactedDocBlock(QStringLiteral("s"), PactedDocBlockType::paragraph, runs({"  "})) << "";
    }

    void blockPlainText()
    {
        QFETCH(PactedDocBlock, block);
        QFETCH(QString, expected);
        QCOMPARE(block.plainText(), expected);
    }

    void documentPlainTextSkipsScaffolding()
    {
        PactedDocBlock summary(QStringLiteral("s"), PactedDocBlockType::paragraph, runs({"Generated"}), std::nullopt,
                               JSONObject{{QStringLiteral("pacted_filing"), filing("summary")}});
        summary.children = PactedDocBlocks{PactedDocBlock(QStringLiteral("k"), PactedDocBlockType::paragraph, runs({"kept"}))};
        const auto content = PactedDocContent::fromBlocks({
            PactedDocBlock(QStringLiteral("a"), PactedDocBlockType::paragraph, runs({"first"})),
            PactedDocBlock(QStringLiteral("e"), PactedDocBlockType::paragraph, runs({""})),
            summary,
        });
        QCOMPARE(content.plainText(), QStringLiteral("first\nkept"));
    }

    void taskIDAttribute()
    {
        auto todo = [](JSONObject attrs, const char *type = "todo") {
            return PactedDocBlock(QStringLiteral("t"), QString::fromLatin1(type), std::nullopt, std::nullopt, attrs);
        };
        QVERIFY(!todo({{QStringLiteral("taskID"), JSONValue("")}, {QStringLiteral("task_id"), JSONValue("T")}}).taskIDAttribute());
        QCOMPARE(*todo({{QStringLiteral("task_id"), JSONValue("T")}}).taskIDAttribute(), QStringLiteral("T"));
        QCOMPARE(*todo({{QStringLiteral("taskID"), JSONValue(3)}, {QStringLiteral("task_id"), JSONValue("T")}}).taskIDAttribute(), QStringLiteral("T"));
        QVERIFY(!todo({{QStringLiteral("taskID"), JSONValue("T")}}, "paragraph").taskIDAttribute());
    }

    void blockTypeVocabulary()
    {
        QCOMPARE(PactedDocBlockTypes::allCases().size(), size_t(19));
        QCOMPARE(PactedDocBlockTypes::fromName(QStringLiteral("table_row")), PactedDocBlockType::tableRow);
        QVERIFY(!PactedDocBlockTypes::fromName(QStringLiteral("Heading")));
        QVERIFY(!PactedDocBlockTypes::fromName(QStringLiteral("listItem")));
        QVERIFY(!PactedDocBlockTypes::fromName(QString()));
        QVERIFY(PactedDocBlockTypes::acceptsBooleanAttribute(QStringLiteral("todo"), QStringLiteral("checked")));
        QVERIFY(PactedDocBlockTypes::acceptsBooleanAttribute(QStringLiteral("toggle"), QStringLiteral("collapsed")));
        QVERIFY(!PactedDocBlockTypes::acceptsBooleanAttribute(QStringLiteral("paragraph"), QStringLiteral("checked")));
        QVERIFY(!PactedDocBlockTypes::acceptsBooleanAttribute(QStringLiteral("divider"), QStringLiteral("collapsed")));
        QVERIFY(!PactedDocBlockTypes::acceptsBooleanAttribute(QStringLiteral("Todo"), QStringLiteral("checked")));
    }

    void filingMarkReading()
    {
        auto read = [](const char *json) {
            return PactedFilingMark::fromJSON(JSONValue::fromJson(nlohmann::json::parse(json)));
        };
        const auto minimal = read(R"({"v":1,"role":"summary","owner":"o"})");
        QVERIFY(minimal);
        QCOMPARE(minimal->attributeValue().object().size(), size_t(3));
        QVERIFY(!read(R"({"v":2,"role":"summary","owner":"o"})"));
        QVERIFY(!read(R"({"v":1.5,"role":"summary","owner":"o"})"));
        QVERIFY(!read(R"({"v":"1","role":"summary","owner":"o"})"));
        QVERIFY(!read(R"({"v":1,"role":"summary"})"));
        QVERIFY(!read(R"({"v":1,"role":3,"owner":"o"})"));
        const auto loose = read(R"({"v":1,"role":"frame","owner":"o","filed_count":3.5,"filed_on":7})");
        QVERIFY(loose && !loose->filedCount && !loose->filedOn);
        PactedFilingMark full{1, QStringLiteral("frame"), QStringLiteral("o"), QStringLiteral("2026-01-01"),
                              QStringLiteral("k"), 3, 4};
        QCOMPARE(PactedFilingMark::fromJSON(full.attributeValue()), full);
        PactedFilingMark v2 = full;
        v2.v = 2;
        QVERIFY(!PactedFilingMark::fromJSON(v2.attributeValue()));
    }

    void strippingFrames()
    {
        auto para = [](const char *id) { return PactedDocBlock(QString::fromLatin1(id), PactedDocBlockType::paragraph, runs({id})); };
        auto marked = [](const char *id, JSONValue mark, PactedDocBlocks children) {
            return PactedDocBlock(QString::fromLatin1(id), PactedDocBlockType::paragraph, std::nullopt, std::nullopt,
                                  JSONObject{{QStringLiteral("pacted_filing"), mark}}, std::move(children));
        };
        auto ids = [](const PactedDocBlocks &blocks) {
            QStringList out;
            for (const auto &b : blocks)
                out << b.id;
            return out.join(',');
        };
        const auto frame = PactedFilingPresentation::strippingFilingFrames(
            {para("a"), marked("f", filing("frame"), {para("x"), para("y")}), para("z")});
        QCOMPARE(ids(frame), QStringLiteral("a,x,y,z"));
        const auto layered = PactedFilingPresentation::strippingFilingFrames(
            {marked("f", filing("frame"), {marked("r", filing("region"), {marked("s", filing("summary"), {para("p")})})})});
        QCOMPARE(ids(layered), QStringLiteral("p"));
        const auto other = PactedFilingPresentation::strippingFilingFrames(
            {marked("n", filing("note"), {marked("f", filing("frame"), {para("q")})})});
        QCOMPARE(ids(other), QStringLiteral("n"));
        QCOMPARE(ids(*other[0].children), QStringLiteral("q"));
        const PactedDocBlocks stringMark{marked("s", JSONValue("frame"), {})};
        QCOMPARE(ids(PactedFilingPresentation::strippingFilingFrames(stringMark)), QStringLiteral("s"));
        QVERIFY(PactedFilingPresentation::containsFilingMark(stringMark));
        QVERIFY(!PactedFilingPresentation::containsFilingMark({para("a")}));
    }

    void bannerStripping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString dot = QStringLiteral("\u00B7");
        QTest::newRow("summary then text")
            << QStringLiteral("Pacted keeps this %1 3 filed last night %1 Undo Summary %1 Pacted filed these overnight. Shopping list").arg(dot)
            << "Shopping list";
        QTest::newRow("maintains")
            << QStringLiteral("Pacted maintains this note %1 Pacted keeps this %1 12 filed last night %1 Undo").arg(dot) << "";
        QTest::newRow("cut-off excerpt")
            << QStringLiteral("Pacted keeps this %1 3 filed last night %1 Undo Summary %1 Pacted filed").arg(dot) << "";
        QTest::newRow("mention only") << "<p>Pacted keeps this</p> list" << "<p>Pacted keeps this</p> list";
        QTest::newRow("html")
            << QStringLiteral("<p>Pacted keeps this %1 1 filed last night %1 Undo</p><p>Milk &amp; eggs</p>").arg(dot)
            << "Milk & eggs";
    }

    void bannerStripping()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PactedFilingPresentation::strippingFiledOvernightBanner(input), expected);
    }
};

QTEST_GUILESS_MAIN(DocumentContentTest)
#include "tst_document_content.moc"
