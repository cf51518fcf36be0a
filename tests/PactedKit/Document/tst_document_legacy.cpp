// The older "pacted.note/1" content, its conversion to and from the block
// document, and the note template records.

#include "PactedKit/Records/NoteContent.h"
#include "PactedKit/Records/NoteTemplates.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

PactedDocBlock docBlock(const char *id, const char *type, JSONObject attrs = {})
{
    PactedDocBlock block(QString::fromLatin1(id), QString::fromLatin1(type));
    if (!attrs.empty())
        block.attrs = std::move(attrs);
    return block;
}

std::optional<BlockAttrs> attrsAfterConversion(JSONObject attrs)
{
    PactedDocBlock block = docBlock("a", "paragraph");
    block.attrs = std::move(attrs);
    return NoteBlock::fromDocBlock(block)->attrs;
}

} // namespace

class DocumentLegacyTest : public QObject
{
    Q_OBJECT

private slots:
    void blankContent()
    {
        const auto blank = NoteContent::blank();
        const QByteArray bytes = *blank.encodedData();
        const auto parsed = nlohmann::json::parse(bytes.constData());
        QCOMPARE(parsed["schema"].get<std::string>(), std::string("pacted.note/1"));
        const auto &block = parsed["doc"]["blocks"][0];
        QVERIFY(block["text"].is_array() && block["text"].empty());
        QVERIFY(block["raw"] == "");
        QVERIFY(!block.contains("attrs") && !block.contains("children"));
        QVERIFY(QString::fromStdString(block["id"].get<std::string>()).startsWith("blk_"));
        QCOMPARE(*NoteContent::decode(bytes), blank);
    }

    void widthIsNeverWritten()
    {
        NoteBlock block{"a", BlockType::image, std::nullopt, std::nullopt, BlockAttrs{}, std::nullopt};
        block.attrs->width = 120;
        block.attrs->alt = QStringLiteral("x");
        const QByteArray bytes = *NoteContent::fromBlocks({block}).encodedData();
        QVERIFY(!bytes.contains("width"));
        QVERIFY(bytes.contains("\"alt\":\"x\""));
    }

    void decoding()
    {
        QVERIFY(!NoteContent::decode(R"({"schema":"pacted.note/1","doc":{"type":"doc","blocks":[{"id":"a","type":"toggle"}]}})"));
        auto extra = NoteContent::decode(R"({"schema":"pacted.note/1","doc":{"type":"doc","blocks":[{"id":"a","type":"paragraph","foo":1,"attrs":{"level":null,"pacted_filing":{"v":2,"role":"frame","owner":"o"}}}]}})");
        QVERIFY(extra);
        QVERIFY(!extra->doc.blocks[0].attrs->level);
        QCOMPARE(extra->doc.blocks[0].attrs->pactedFiling->v, 2);
        QVERIFY(!NoteContent::decode(R"({"schema":"x","doc":{"type":"doc","blocks":[{"id":"a","type":"todo","attrs":{"checked":"yes"}}]}})"));
        QVERIFY(!NoteContent::decode("not json"));
    }

    void textPreferringRaw()
    {
        NoteBlock child{"c", BlockType::paragraph, std::vector<TextRun>{TextRun{"x", {}, {}, {}, {}}}, {}, {}, {}};
        NoteBlock block{"a", BlockType::paragraph, std::nullopt, QStringLiteral("hi"), std::nullopt, std::vector<NoteBlock>{child}};
        QCOMPARE(block.textPreferringRaw(), QStringLiteral("hi"));
        QCOMPARE(block.plainText(), QStringLiteral("hi x"));
    }

    void olderToCurrentKeepsSchemaAndFields()
    {
        NoteBlock block{"a", BlockType::todo, std::vector<TextRun>{TextRun{"t", QStringList{"bold"}, {}, {}, true}}, {}, BlockAttrs{}, {}};
        block.attrs->level = 2;
        block.attrs->authoredLinkHrefs = QStringList();
        block.attrs->prov = BlockProvenance{"scaffold", "k"};
        block.attrs->pactedFiling = PactedFilingMark{1, "frame", "o", {}, {}, {}, {}};
        const auto doc = PactedDocContent::fromLegacy(NoteContent::fromBlocks({block}));
        QCOMPARE(doc.schema, QStringLiteral("pacted.note/1"));
        const auto &converted = doc.doc.blocks[0];
        QCOMPARE(converted.attr("level").number(), 2.0);
        QVERIFY(converted.attr("authored_link_hrefs").isArray());
        QVERIFY(!converted.hasAttr("prov"));
        QVERIFY(PactedFilingMark::fromJSON(converted.attr("pacted_filing")));
        QCOMPARE(converted.text->at(0).extra.at("authored_label"), JSONValue(true));
    }

    void currentToOlder()
    {
        PactedDocBlock deep = docBlock("a", "paragraph");
        deep.children = PactedDocBlocks{docBlock("b", "quote")};
        (*deep.children)[0].children = PactedDocBlocks{docBlock("c", "list_item")};
        (*(*deep.children)[0].children)[0].children = PactedDocBlocks{docBlock("t", "table")};
        const auto content = PactedDocContent::fromBlocks({deep});
        QVERIFY(!NoteContent::fromDocument(content));
        QCOMPARE(content.legacyUnsupportedBlockTypes(), QSet<QString>{"table"});

        QVERIFY(!attrsAfterConversion({{"level", JSONValue(2.5)}})->level);
        QCOMPARE(*attrsAfterConversion({{"level", JSONValue(2)}})->level, 2);
        QVERIFY(!attrsAfterConversion({{"level", JSONValue("2")}})->level);
        const auto widthOnly = attrsAfterConversion({{"width", JSONValue(0.5)}});
        QVERIFY(widthOnly && widthOnly->isEmpty() && !widthOnly->width);
        const auto withLevel = attrsAfterConversion({{"width", JSONValue(0.5)}, {"level", JSONValue(1)}});
        QCOMPARE(*withLevel->width, 0.5);
        const auto custom = attrsAfterConversion({{"custom", JSONValue(1)}});
        QVERIFY(custom && custom->isEmpty());
        QVERIFY(!attrsAfterConversion({}));

        PactedDocBlock withCustom = docBlock("x", "paragraph", {{"custom", JSONValue(1)}, {"level", JSONValue(1)}});
        QCOMPARE(PactedDocContent::fromBlocks({withCustom}).legacyUnsupportedAttributeKeys(), QSet<QString>{"custom"});
    }

    void runLabelsRoundTrip()
    {
        PactedDocTextRun run(QStringLiteral("n"));
        run.extra = {{"authored_label", JSONValue(true)}, {"x", JSONValue(1)}};
        const TextRun legacy = TextRun::fromDocRun(run);
        QCOMPARE(legacy.authoredLabel, true);
        const PactedDocTextRun back = PactedDocTextRun::fromLegacy(legacy);
        QCOMPARE(back.extra.size(), size_t(1));
        QCOMPARE(back.extra.at("authored_label"), JSONValue(true));
    }

    void templates()
    {
        auto slot = TemplateSlot::fromJson(nlohmann::json::parse(R"({"key":"k","type":"heading"})"));
        QVERIFY(!slot);
        slot = TemplateSlot::fromJson(nlohmann::json::parse(R"({"key":"k","type":"heading","role":"title"})"));
        QVERIFY(slot && !slot->placeholder && !slot->freeform);
        auto withFlag = TemplateSlot::fromJson(nlohmann::json::parse(R"({"key":"k","type":"heading","role":"title","freeform":false})"));
        QVERIFY(*withFlag != *slot);
        QVERIFY(!TemplateSlot::fromJson(nlohmann::json::parse(R"({"key":"k","type":"table","role":"title"})")));
        auto tmpl = NoteTemplate::fromJson(nlohmann::json::parse(
            R"({"id":"t","name":"Meeting","noteShape":"meeting","triggers":["sync"],"origin":"seed","skeleton":[{"key":"k","type":"paragraph","role":"freeform"}]})"));
        QVERIFY(tmpl);
        QVERIFY(!tmpl->used);
        QVERIFY(!tmpl->toJson().contains("used"));
        QCOMPARE(*NoteTemplate::fromJson(tmpl->toJson()), *tmpl);
        QCOMPARE(*PactedTemplates::roleSalience("action"), 0.55);
        QCOMPARE(*PactedTemplates::roleSalience("metric"), 0.55);
        QVERIFY(!PactedTemplates::roleSalience("Title"));
        QVERIFY(!PactedTemplates::roleSalience("other"));
    }
};

QTEST_GUILESS_MAIN(DocumentLegacyTest)
#include "tst_document_legacy.moc"
