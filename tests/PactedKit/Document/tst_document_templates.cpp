// Template instantiation, the template catalog and highlight markup.

#include "PactedKit/Document/ClayMarkHTML.h"
#include "PactedKit/Document/TemplateInstantiation.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

TemplateSlot slot(const char *key, const char *type = "paragraph", std::optional<bool> freeform = std::nullopt)
{
    TemplateSlot s;
    s.key = QString::fromLatin1(key);
    s.type = QString::fromLatin1(type);
    s.role = QStringLiteral("title");
    s.freeform = freeform;
    return s;
}

NoteTemplate makeTemplate(std::vector<TemplateSlot> skeleton, std::optional<QString> capture = std::nullopt)
{
    NoteTemplate t;
    t.id = QStringLiteral("t");
    t.name = QStringLiteral("Meeting notes");
    t.noteShape = QStringLiteral("MEETING");
    t.triggers = {QStringLiteral("standup"), QStringLiteral("retro")};
    t.origin = QStringLiteral("seed");
    t.skeleton = std::move(skeleton);
    t.captureSlot = std::move(capture);
    return t;
}

NoteBlock written(const char *id, std::optional<const char *> slotKey, const char *kind = "authored")
{
    NoteBlock b;
    b.id = QString::fromLatin1(id);
    b.type = BlockType::paragraph;
    if (slotKey) {
        b.attrs = BlockAttrs();
        b.attrs->prov = BlockProvenance{QString::fromLatin1(kind), QString::fromLatin1(*slotKey)};
    }
    return b;
}

PactedTemplates::IDGenerator counter(int &calls)
{
    return [&calls] { return QStringLiteral("s%1").arg(++calls); };
}

QStringList ids(const std::vector<NoteBlock> &blocks)
{
    QStringList out;
    for (const auto &b : blocks)
        out << b.id;
    return out;
}

} // namespace

class DocumentTemplatesTest : public QObject
{
    Q_OBJECT

private slots:
    void scaffoldsAnEmptyNote()
    {
        int calls = 0;
        auto t = makeTemplate({slot("a", "heading"), slot("b")});
        t.skeleton[0].attrs = SlotAttrs{2, std::nullopt};
        const auto result = PactedTemplates::apply(t, {}, counter(calls));
        QCOMPARE(ids(result.blocks), QStringList({"s1", "s2"}));
        QCOMPARE(calls, 2);
        QVERIFY(result.homed.empty() && result.orphans.empty());
        const auto &first = result.blocks[0];
        QCOMPARE(first.type, BlockType::heading);
        QCOMPARE(*first.attrs->level, 2);
        QCOMPARE(first.attrs->slot->freeform, false);
        QCOMPARE(*first.attrs->slot->salience, 0.6);
        QVERIFY(PactedTemplates::isScaffold(first));
    }

    void reapplyingKeepsWrittenBlocks()
    {
        int calls = 0;
        const auto t = makeTemplate({slot("a"), slot("b")});
        auto stale = PactedTemplates::apply(t, {}, counter(calls)).blocks;
        const auto fresh = PactedTemplates::apply(t, stale, counter(calls));
        QCOMPARE(ids(fresh.blocks), QStringList({"s3", "s4"}));

        NoteBlock oldOrphan = written("o", "b");
        oldOrphan.attrs->region = PactedTemplates::fromBeforeRegion;
        const auto result = PactedTemplates::apply(
            t, {written("x", "a"), written("free", std::nullopt), written("y", "a"), oldOrphan}, counter(calls));
        QCOMPARE(ids(result.blocks), QStringList({"x", "y", "o", "free"}));
        QCOMPARE(ids(result.homed), QStringList({"x", "y", "o"}));
        QCOMPARE(ids(result.orphans), QStringList{"free"});
        QCOMPARE(*result.orphans[0].attrs->region, PactedTemplates::fromBeforeRegion);
        QVERIFY(!result.blocks[2].attrs->region);
        const auto empty = PactedTemplates::apply(makeTemplate({}), {written("x", "a")}, counter(calls));
        QCOMPARE(ids(empty.orphans), QStringList{"x"});
    }

    void captured()
    {
        int calls = 0;
        auto result = PactedTemplates::applyCaptured(written("c", std::nullopt), makeTemplate({slot("a"), slot("b", "paragraph", true)}), counter(calls));
        QCOMPARE(ids(result.blocks), QStringList({"s1", "c"}));
        QCOMPARE(result.blocks[1].attrs->prov->slotKey, QStringLiteral("b"));
        result = PactedTemplates::applyCaptured(written("c", std::nullopt), makeTemplate({slot("a"), slot("b")}), counter(calls));
        QCOMPARE(ids(result.blocks).front(), QStringLiteral("c"));
        result = PactedTemplates::applyCaptured(written("c", std::nullopt), makeTemplate({}), counter(calls));
        QCOMPARE(result.orphans[0].attrs->prov->slotKey, QStringLiteral("body"));
    }

    void authoringAndMatching()
    {
        const NoteBlock scaffolded = written("s", "k", "scaffold");
        const NoteBlock authored = PactedTemplates::markAuthored(scaffolded);
        QCOMPARE(authored.attrs->prov->kind, QStringLiteral("authored"));
        QCOMPARE(authored.attrs->prov->slotKey, QStringLiteral("k"));
        QCOMPARE(PactedTemplates::markAuthored(written("p", std::nullopt)), written("p", std::nullopt));
        auto first = makeTemplate({});
        auto second = makeTemplate({});
        second.id = QStringLiteral("second");
        QCOMPARE(PactedTemplates::matchingTemplate("Notes from the STANDUPS", {first, second})->id, QStringLiteral("t"));
        NoteTemplate emptyTrigger = makeTemplate({});
        emptyTrigger.triggers = {QString()};
        QVERIFY(!PactedTemplates::matchingTemplate("anything", {emptyTrigger}));
    }

    void catalog()
    {
        auto named = [](const char *name, std::optional<qint64> used, std::optional<QString> category = std::nullopt) {
            NoteTemplate t = makeTemplate({});
            t.name = QString::fromLatin1(name);
            t.used = used;
            t.category = std::move(category);
            return t;
        };
        const std::vector<NoteTemplate> list{named("A", 3), named("B", std::nullopt), named("C", 3), named("D", 7), named("E", -1)};
        QStringList order;
        for (const auto &t : MakeRoomCatalog::sortedByUse(list))
            order << t.name;
        QCOMPARE(order, QStringList({"D", "A", "C", "B", "E"}));
        QCOMPARE(MakeRoomCatalog::filter("   ", list).size(), list.size());
        QCOMPARE(MakeRoomCatalog::filter("DUP RET", {named("x", 1)}).size(), size_t(1));
        QCOMPARE(MakeRoomCatalog::filter("MEET", {named("Meeting notes", 1)}).size(), size_t(1)); // the name, lower-cased
        QCOMPARE(MakeRoomCatalog::filter("meeting", {named("zzz", 1)}).size(), size_t(0)); // shape only in capitals
        QCOMPARE(MakeRoomCatalog::filter("DAILY", {named("zzz", 1, QStringLiteral("Daily"))}).size(), size_t(1));
        const auto groups = MakeRoomCatalog::grouped({named("t", 1, QStringLiteral("Think")), named("w", 1, QStringLiteral("Work")),
                                                      named("o", 1, QStringLiteral("Other")), named("l", 1, QStringLiteral("work"))});
        QCOMPARE(groups.size(), size_t(2));
        QCOMPARE(groups[0].category, QStringLiteral("Work"));
        QCOMPARE(groups[1].category, QStringLiteral("Think"));
    }

    void clayMarks()
    {
        const QString styled = QStringLiteral("<style>.hl { background-color: yellow }</style><span class=\"note hl big\">x</span>");
        const QString marked = ClayMarkHTML::convertClassHighlightsToMarks(styled);
        QCOMPARE(marked, QStringLiteral("<style>.hl { background-color: yellow }</style><mark>x</mark>"));
        QCOMPARE(ClayMarkHTML::convertMarksToClaySpans(marked),
                 QStringLiteral("<style>.hl { background-color: yellow }</style><span style=\"background-color: rgba(155, 86, 60, 0.28)\">x</span>"));
        const QString colourOnly = QStringLiteral("<style>.hl { color: red }</style><span class=\"hl\">x</span>");
        QCOMPARE(ClayMarkHTML::convertClassHighlightsToMarks(colourOnly), colourOnly);
        const QString wholeWord = QStringLiteral("<style>.hl { background-color: red }</style><span class=\"hlx\">x</span>");
        QCOMPARE(ClayMarkHTML::convertClassHighlightsToMarks(wholeWord), wholeWord);
        QCOMPARE(ClayMarkHTML::convertMarksToClaySpans(QStringLiteral("<MARK class=\"a\">one</MARK> and <mark>t\nwo</mark>")),
                 QStringLiteral("<span style=\"background-color: rgba(155, 86, 60, 0.28)\">one</span> and "
                                "<span style=\"background-color: rgba(155, 86, 60, 0.28)\">t\nwo</span>"));
        QCOMPARE(ClayMarkHTML::convertMarksToClaySpans(QStringLiteral("plain")), QStringLiteral("plain"));
    }
};

QTEST_GUILESS_MAIN(DocumentTemplatesTest)
#include "tst_document_templates.moc"
