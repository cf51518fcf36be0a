// Note link addresses, the title directory, note cards, link relabelling and
// the document outline.

#include "PactedKit/Document/DocOutline.h"
#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Document/NoteLinks.h"
#include "PactedKit/Records/PactedFilingMark.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

const QUuid kNote = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
const QUuid kOther = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));

PactedDocTextRun link(const QString &text, const QUuid &id, JSONObject extra = {}, QStringList marks = {"link"})
{
    PactedDocTextRun run(text, marks, NoteLinkURL::href(id));
    run.extra = std::move(extra);
    return run;
}

PactedNoteTitleDirectory directory(std::vector<PactedNoteLinkTarget> targets)
{
    return PactedNoteTitleDirectory(std::move(targets));
}

} // namespace

class DocumentLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void noteAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << "PACTED://NOTE/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE" << true;
        QTest::newRow("lower") << "pacted://note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << true;
        QTest::newRow("trailing slash") << "pacted://note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee/" << true;
        QTest::newRow("double slash") << "pacted://note//aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << true;
        QTest::newRow("two pieces") << "pacted://note/x/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << false;
        QTest::newRow("empty query") << "pacted://note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee?" << false;
        QTest::newRow("fragment") << "pacted://note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee#x" << false;
        QTest::newRow("user") << "pacted://me@note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << false;
        QTest::newRow("port") << "pacted://note:8/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << false;
        QTest::newRow("plural host") << "pacted://notes/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" << false;
        QTest::newRow("bad id") << "pacted://note/nope" << false;
    }

    void noteAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(NoteLinkURL::isNoteLink(text), valid);
        if (valid)
            QCOMPARE(*NoteLinkURL::noteID(text), kNote);
        else
            QCOMPARE(PactedLinkActivation::fromHref(text).kind, PactedLinkActivation::Kind::ignore);
    }

    void activation()
    {
        QCOMPARE(PactedLinkActivation::fromHref(NoteLinkURL::href(kNote)).noteID, kNote);
        QCOMPARE(PactedLinkActivation::fromHref(QStringLiteral("mailto:a@b.example")).kind, PactedLinkActivation::Kind::openExternal);
        QCOMPARE(PactedLinkActivation::fromHref(QStringLiteral("ftp://x.example")).kind, PactedLinkActivation::Kind::ignore);
        QCOMPARE(PactedLinkActivation::fromHref(QString()).kind, PactedLinkActivation::Kind::ignore);
        QCOMPARE(NoteLinkURL::href(kNote), QStringLiteral("pacted://note/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    }

    void typedLinks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("dotted words") << "example.com" << "https://example.com";
        QTest::newRow("dotted with port") << "example.com:8080" << "https://example.com:8080";
        QTest::newRow("single word") << "localhost" << "";
        QTest::newRow("word and port") << "localhost:8080" << "";
        QTest::newRow("protocol relative") << "//example.com" << "https://example.com";
        QTest::newRow("leading dot") << ".example" << "";
        QTest::newRow("trailing dot only") << "example." << "";
        QTest::newRow("inner and trailing dot") << "a.b." << "https://a.b.";
        QTest::newRow("inner space") << "https://a b.example" << "";
        QTest::newRow("upper scheme") << "HTTPS://A.example" << "HTTPS://A.example";
        QTest::newRow("script") << "javascript:alert(1)" << "";
    }

    void typedLinks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(NoteLinkURL::normalizedHref(typed).value_or(QString()), stored);
    }

    void schemesAndPastes()
    {
        QVERIFY(NoteLinkURL::hasUnsupportedScheme(QStringLiteral("localhost:8080")));
        QVERIFY(NoteLinkURL::hasUnsupportedScheme(QStringLiteral("javascript:x")));
        QVERIFY(!NoteLinkURL::hasUnsupportedScheme(QStringLiteral("https://a.example")));
        QVERIFY(!NoteLinkURL::pastedWebHref(QStringLiteral("example.com")));
        const QString base = QStringLiteral("https://a.example/");
        QVERIFY(NoteLinkURL::pastedWebHref(base + QString(2048 - base.size(), QLatin1Char('x'))));
        QVERIFY(!NoteLinkURL::pastedWebHref(base + QString(2049 - base.size(), QLatin1Char('x'))));
    }

    void directoryAndCache()
    {
        auto dir = directory({{kNote, "First", {}}, {kNote, "Second", {}}});
        QCOMPARE(dir.targets.size(), size_t(2));
        QCOMPARE(*dir.title(kNote), QStringLiteral("Second"));
        QVERIFY(PactedNoteTitleDirectory(std::vector<PactedNoteLinkTarget>{}).isLoaded);
        PactedNoteTitleDirectoryCache cache;
        const PactedNoteTitleDirectoryCache::Key key{kNote, 1, 1};
        cache.snapshot(key, [&] { return dir; });
        cache.snapshot(key, [&] { return dir; });
        QCOMPARE(cache.builds(), 1);
        cache.snapshot({kNote, 1, 2}, [&] { return dir; });
        QCOMPARE(cache.builds(), 2);
        const PactedNoteTitleDirectoryCache::Key empty{std::nullopt, 3, 3};
        cache.snapshot(empty, [] { return PactedNoteTitleDirectory::empty(); });
        QVERIFY(!cache.key());
        cache.snapshot(empty, [] { return PactedNoteTitleDirectory::empty(); });
        QCOMPARE(cache.builds(), 4);
        QVERIFY((PactedNoteTitleDirectoryCache::Key{std::nullopt, 1, 1}) == (PactedNoteTitleDirectoryCache::Key{std::nullopt, 1, 1}));
        QVERIFY((PactedNoteTitleDirectoryCache::Key{std::nullopt, 1, 1}) != (PactedNoteTitleDirectoryCache::Key{kNote, 1, 1}));
        QCOMPARE(noteTitleOrUntitled(QStringLiteral("   ")), QStringLiteral("Untitled note"));
    }

    void search()
    {
        auto id = [](int n) { return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(n)); };
        std::vector<PactedNoteLinkTarget> targets{
            {id(1), "Weekly plan review", QStringLiteral("2026-01-01")},
            {id(2), "Plan", QStringLiteral("2025-01-01")},
            {id(3), "Planning week", std::nullopt},
            {id(4), "Café notes", QStringLiteral("2026-02-01")},
            {id(5), "The plan review", QStringLiteral("2026-03-01")},
            {id(6), "Replanning", std::nullopt},
        };
        auto titles = [](const std::vector<PactedNoteLinkTarget> &found) {
            QStringList out;
            for (const auto &t : found)
                out << t.title;
            return out;
        };
        QCOMPARE(titles(PactedNoteLink::searchTargets("plan", targets, 10)),
                 QStringList({"Plan", "Planning week", "The plan review", "Weekly plan review", "Replanning"}));
        QCOMPARE(titles(PactedNoteLink::searchTargets("CAFE", targets, 10)), QStringList{"Café notes"});
        QCOMPARE(titles(PactedNoteLink::searchTargets("   ", targets, 2)), QStringList({"The plan review", "Café notes"}));
        QVERIFY(PactedNoteLink::searchTargets("plan", targets, 0).empty());
        const auto undated = PactedNoteLink::searchTargets("", targets, 10);
        QCOMPARE(undated[4].title, QStringLiteral("Planning week"));
        QCOMPARE(undated[5].title, QStringLiteral("Replanning"));
    }

    void cards()
    {
        const auto card = PactedNoteCard::block("c", kNote, QStringLiteral("  UNTITLED note "), PactedNoteCard::Size::wide);
        QCOMPARE(card.text->front().t, QStringLiteral("Untitled page"));
        QCOMPARE(card.attr("size").string(), QStringLiteral("wide"));
        QCOMPARE(card.attr("preview").string(), QStringLiteral("standard"));
        QCOMPARE(card.attr("page").string(), QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
        QCOMPARE(*card.text->front().href, QStringLiteral("pacted://note/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
        QCOMPARE(PactedNoteCard::block("c", kNote, QStringLiteral("  Ideas "), PactedNoteCard::Size::small).text->front().t,
                 QStringLiteral("Ideas"));
        QVERIFY(isPureSubpageCard(card));
        PactedDocBlock upper = card;
        upper.attrs->insert_or_assign("page", JSONValue(kNote.toString(QUuid::WithoutBraces).toUpper()));
        upper.text->push_back(link("x", kNote));
        QVERIFY(isPureSubpageCard(upper));
        upper.text->push_back(PactedDocTextRun("plain"));
        QVERIFY(!isPureSubpageCard(upper));
        PactedDocBlock noRuns = card;
        noRuns.text = PactedDocTextRuns{};
        QVERIFY(!isPureSubpageCard(noRuns));
        PactedDocBlock sized = card;
        sized.attrs->insert_or_assign("size", JSONValue("Wide"));
        QCOMPARE(PactedNoteCard::size(sized), PactedNoteCard::Size::medium);
        PactedDocBlock paragraph("p", QStringLiteral("paragraph"), std::nullopt, std::nullopt,
                                 JSONObject{{"page", JSONValue(kNote.toString(QUuid::WithoutBraces))}});
        QVERIFY(!cardPageID(paragraph));
        PactedDocBlock blank = card;
        blank.text->front().t.clear();
        QCOMPARE(PactedNoteCard::displayTitle(blank), QStringLiteral("Untitled page"));
    }

    void relabelling()
    {
        const auto dir = directory({{kNote, "New title", {}}});
        // Split over two runs and stale: one run with the first run's marks.
        PactedDocTextRuns runs{link("Old ", kNote, {}, {"link", "bold"}), link("title", kNote), PactedDocTextRun(" after")};
        auto out = PactedNoteLink::relabelRuns(runs, dir, {});
        QCOMPARE(out.size(), size_t(2));
        QCOMPARE(out[0].t, QStringLiteral("New title"));
        QCOMPARE(*out[0].marks, QStringList({"link", "bold"}));
        // Already equal: left as it is.
        PactedDocTextRuns same{link("New ", kNote), link("title", kNote, {}, {"link", "italic"})};
        bool changed = true;
        QCOMPARE(PactedNoteLink::relabelRuns(same, dir, {}, &changed), same);
        QVERIFY(!changed);
        // Authored by the block's list, unless the run says otherwise.
        PactedDocTextRuns mine{link("Mine", kNote)};
        QCOMPARE(PactedNoteLink::relabelRuns(mine, dir, {NoteLinkURL::href(kNote)}), mine);
        PactedDocTextRuns flaggedFalse{link("Mine", kNote, {{"authored_label", JSONValue(false)}})};
        QCOMPARE(PactedNoteLink::relabelRuns(flaggedFalse, dir, {NoteLinkURL::href(kNote)})[0].t, QStringLiteral("New title"));
        // Different flags make separate spans.
        PactedDocTextRuns mixed{link("a", kNote, {{"authored_label", JSONValue(true)}}), link("b", kNote)};
        QCOMPARE(PactedNoteLink::relabelRuns(mixed, dir, {}).size(), size_t(2));
        // Missing note, blank title, no directory.
        QCOMPARE(PactedNoteLink::relabelRuns({link("x", kOther)}, dir, {})[0].t, QStringLiteral("Page unavailable"));
        QCOMPARE(PactedNoteLink::relabelRuns({link("x", kNote)}, directory({{kNote, "  ", {}}}), {})[0].t,
                 QStringLiteral("Untitled note"));
        QCOMPARE(PactedNoteLink::linkState(NoteLinkURL::href(kNote), PactedNoteTitleDirectory::empty())->kind,
                 PactedNoteLinkState::Kind::unresolvedNote);
    }

    void relabelBlocks()
    {
        const auto dir = directory({{kNote, "Title", {}}});
        PactedDocBlock block("b", QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun("plain")}, std::nullopt,
                             JSONObject{{"authored_link_hrefs", JSONValue(JSONArray{JSONValue(NoteLinkURL::href(kOther))})}});
        QVERIFY(!PactedNoteLink::relabelBlock(block, dir).attrs);
        PactedDocBlock row("r", QStringLiteral("table_row"), std::nullopt, std::nullopt,
                           JSONObject{{"cells", DocRichText::runListsJSON({{link("old", kNote)}})},
                                      {"authored_link_hrefs", JSONValue(JSONArray{JSONValue("gone")})}});
        const auto relabelledRow = PactedNoteLink::relabelBlock(row, dir);
        QCOMPARE(relabelledRow.plainText(), QStringLiteral("Title"));
        QCOMPARE(relabelledRow.attr("authored_link_hrefs"), row.attr("authored_link_hrefs"));
        auto card = PactedNoteCard::block("c", kOther, QStringLiteral("Was"), PactedNoteCard::Size::medium);
        card.attrs->insert_or_assign("page", JSONValue(kOther.toString(QUuid::WithoutBraces).toUpper()));
        const auto relabelledCard = PactedNoteLink::relabelBlock(card, dir);
        QCOMPARE(relabelledCard.text->front().t, QStringLiteral("Page unavailable"));
        QCOMPARE(*relabelledCard.text->front().href, PactedNoteCard::pageHref(kOther));
        const auto content = PactedDocContent::fromBlocks({card});
        QCOMPARE(PactedNoteLink::relabelContent(content, PactedNoteTitleDirectory::empty()), content);
        QCOMPARE(PactedNoteLink::displayText(PactedNoteLinkState{PactedNoteLinkState::Kind::missingNote, {}, kNote, {}},
                                             NoteLinkURL::href(kNote).toLower()),
                 QStringLiteral("Missing note"));
        PactedDocBlock annotated("a", QStringLiteral("paragraph"), PactedDocTextRuns{link("x", kNote), PactedDocTextRun("y")},
                                 std::nullopt, JSONObject{{"authored_link_hrefs", JSONValue(JSONArray{JSONValue(NoteLinkURL::href(kNote))})}});
        const auto flagged = PactedNoteLink::annotateAuthoredLabels(annotated);
        QCOMPARE(flagged[0].extra.at("authored_label"), JSONValue(true));
        QVERIFY(flagged[1].extra.empty());
    }

    void outline()
    {
        auto heading = [](const char *id, JSONValue level, PactedDocBlocks children = {}, bool collapsed = false) {
            JSONObject attrs{{"level", level}};
            if (collapsed)
                attrs.insert_or_assign("collapsed", JSONValue(true));
            PactedDocBlock b(QString::fromLatin1(id), QStringLiteral("heading"), PactedDocTextRuns{PactedDocTextRun(id)},
                             std::nullopt, attrs);
            if (!children.empty())
                b.children = std::move(children);
            return b;
        };
        PactedDocBlock toggle("t", QStringLiteral("toggle"), std::nullopt, std::nullopt, JSONObject{{"collapsed", JSONValue(true)}});
        toggle.children = PactedDocBlocks{heading("hidden1", JSONValue(1), {heading("hidden2", JSONValue(2))})};
        PactedDocBlock frame("f", QStringLiteral("paragraph"), std::nullopt, std::nullopt,
                             JSONObject{{"pacted_filing", PactedFilingMark{1, "frame", "o", {}, {}, {}, {}}.attributeValue()}});
        frame.children = PactedDocBlocks{heading("lifted", JSONValue(-1))};
        const auto content = PactedDocContent::fromBlocks({heading("a", JSONValue(2.9)), heading("b", JSONValue("2"), {heading("c", JSONValue(7))}, true),
                                                           heading("d", JSONValue(0)), toggle, frame});
        const auto entries = DocOutline::visibleEntries(content);
        QStringList seen;
        for (const auto &e : entries)
            seen << QStringLiteral("%1:%2").arg(e.blockID).arg(e.level);
        QCOMPARE(seen, QStringList({"a:2", "b:1", "d:3", "lifted:3"}));
        QCOMPARE(DocOutline::hiddenCount(content), 3);
        QVERIFY(DocOutline::visibleEntries(PactedDocContent::fromBlocks({})).empty());
    }
};

QTEST_GUILESS_MAIN(DocumentLinksTest)
#include "tst_document_links.moc"
