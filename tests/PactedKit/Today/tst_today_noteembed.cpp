#include "PactedKit/Today/TodayNoteEmbed.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::TodayNoteEmbed;
using namespace pacted::TodayNoteEmbedWriter;

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
const QString day = QStringLiteral("2025-03-14");

PactedDocBlock paragraph(const QString &id, const QString &text = QStringLiteral("hello"))
{
    return PactedDocBlock(id, QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(text)});
}

PactedDocBlock embed(const QString &id, Kind kind, const std::optional<QString> &date = day)
{
    const QString url = date ? *pointerURL(kind, *date) : scheme + kindRawValue(kind) + QStringLiteral("?v=1");
    return makeTodayEmbedBlock(id, kind, url);
}

QString canonical(Kind kind, const QString &d = day)
{
    return *todaySectionBlockID(owner, d, kind);
}

} // namespace

class TodayNoteEmbedTest : public QObject
{
    Q_OBJECT

private slots:
    void pointers()
    {
        for (Kind kind : allKinds()) {
            const auto parsed = parsePointer(pointerURL(kind, day));
            QCOMPARE(parsed, std::optional<Pointer>(Pointer{kind, 1, day}));
        }
        QCOMPARE(parsePointer(QStringLiteral("pacted-today://today_top3?v=1")),
                 std::optional<Pointer>(Pointer{Kind::top3, 1, std::nullopt}));
        for (const char *bad : {"pacted-today://today_top3?v=1&d=", "pacted-today://today_top3?v=1&d=2025-03-14&x=1",
                                "pacted-today://today_top3?v=2&d=2025-03-14", "pacted-today://Today_Top3?v=1",
                                "pacted-today://today_top3/?v=1", "https://today_top3?v=1",
                                "pacted-today://today_habits?v=1&d=2025-02-30", "pacted-today://today_top3?v=10"})
            QVERIFY2(!parsePointer(QString::fromLatin1(bad)), bad);
        QVERIFY(!pointerURL(Kind::top3, QStringLiteral("2025-3-14")));
        QCOMPARE(dayOfPointer(QStringLiteral("pacted-today://today_top3?v=1"), day), std::optional<QString>(day));
        QVERIFY(!dayOfPointer(QStringLiteral("pacted-today://today_top3?v=1"), QStringLiteral("2025-3-14")));
        QVERIFY(!dayOfPointer(QStringLiteral("nope"), day));
        QCOMPARE(title(Kind::quickWins), QStringLiteral("Quick wins"));
    }

    void blocks()
    {
        QVERIFY(pointerOfBlock(embed("a", Kind::top3)));
        PactedDocBlock numberSrc = embed("a", Kind::top3);
        (*numberSrc.attrs)[QStringLiteral("src")] = JSONValue(3);
        QVERIFY(!pointerOfBlock(numberSrc));
        PactedDocBlock noKind = embed("a", Kind::top3);
        noKind.attrs->erase(QStringLiteral("kind"));
        QVERIFY(!pointerOfBlock(noKind));
        PactedDocBlock mismatch = embed("a", Kind::top3);
        (*mismatch.attrs)[QStringLiteral("kind")] = JSONValue(QStringLiteral("today_habits"));
        QVERIFY(!pointerOfBlock(mismatch));
        PactedDocBlock para = embed("a", Kind::top3);
        para.type = QStringLiteral("paragraph");
        QVERIFY(!pointerOfBlock(para));
    }

    void writesMissingSections()
    {
        const PactedDocBlocks note{paragraph("p1")};
        const auto result = write(note, owner, day, day, {Kind::habits, Kind::top3});
        QVERIFY(result.didInsert());
        QCOMPARE(result.inserted, (QStringList{canonical(Kind::top3), canonical(Kind::habits)}));
        QCOMPARE(result.blocks.size(), std::size_t(3));
        QCOMPARE(result.blocks[1].id, canonical(Kind::top3));
        QCOMPARE(result.blocks[1].raw, std::optional<QString>(QStringLiteral("Top 3")));
        const auto again = write(result.blocks, owner, day, day, {Kind::habits, Kind::top3});
        QVERIFY(!again.didInsert() && !again.refusal);
        QCOMPARE(again.blocks, result.blocks);
    }

    void nestedAndOtherDays()
    {
        PactedDocBlock toggle = paragraph("t");
        toggle.type = QStringLiteral("toggle");
        toggle.children = PactedDocBlocks{embed(canonical(Kind::top3), Kind::top3)};
        auto result = write({toggle}, owner, day, day, {Kind::top3});
        QVERIFY(result.inserted.isEmpty());

        // No date counts for the note's day; another day's does not.
        result = write({embed("x", Kind::top3, std::nullopt)}, owner, day, day, {Kind::top3});
        QVERIFY(result.inserted.isEmpty());
        QCOMPARE(result.blocks.front().id, canonical(Kind::top3));
        result = write({embed(canonical(Kind::top3, "2025-03-13"), Kind::top3, QStringLiteral("2025-03-13"))},
                       owner, day, day, {Kind::top3});
        QCOMPARE(result.inserted, QStringList{canonical(Kind::top3)});
    }

    void tidiesDuplicates()
    {
        auto result = write({embed("a", Kind::top3), paragraph("p"), embed("b", Kind::top3)}, owner, day, day, {});
        QCOMPARE(result.blocks.size(), std::size_t(2));
        QCOMPARE(result.blocks[0].id, canonical(Kind::top3));
        QCOMPARE(result.blocks[1].id, QStringLiteral("p"));

        result = write({embed("a", Kind::top3), paragraph("p"), embed(canonical(Kind::top3), Kind::top3)}, owner, day,
                       day, {});
        QCOMPARE(result.blocks.size(), std::size_t(2));
        QCOMPARE(result.blocks[0].id, canonical(Kind::top3));
        QCOMPARE(result.blocks[1].id, QStringLiteral("p"));

        // A paragraph holding a missing section's identifier blocks its insertion.
        result = write({paragraph(canonical(Kind::habits))}, owner, day, day, {Kind::habits});
        QVERIFY(result.inserted.isEmpty());
        QCOMPARE(result.blocks.size(), std::size_t(1));
    }

    void refusals()
    {
        const PactedDocBlocks note{embed("a", Kind::top3), embed("b", Kind::top3)};
        auto result = write(note, owner, std::nullopt, QStringLiteral("2025-3-14"), {Kind::top3});
        QCOMPARE(result.refusal, std::optional<Refusal>(Refusal::unusablePlanDate));
        QCOMPARE(result.blocks, note);
        result = write(note, owner, std::nullopt, day, {Kind::top3});
        QCOMPARE(result.refusal, std::optional<Refusal>(Refusal::notThePlanDate));
        result = write(note, owner, QStringLiteral("2025-03-13"), day, {Kind::top3});
        QCOMPARE(result.refusal, std::optional<Refusal>(Refusal::notThePlanDate));
        QCOMPARE(rawValue(Refusal::notThePlanDate), QStringLiteral("notThePlanDate"));
    }

    void applyKeepsDocumentWhenUnchanged()
    {
        PactedDocContent doc;
        doc.doc.blocks = {paragraph("p")};
        auto [same, r1] = apply(doc, owner, day, day, {});
        QCOMPARE(same, doc);
        auto [changed, r2] = apply(doc, owner, day, day, {Kind::quickWins});
        QCOMPARE(changed.doc.blocks.size(), std::size_t(2));
        QVERIFY(r2.didInsert());
    }

    void embedOnlyChanges()
    {
        const auto top = embed(canonical(Kind::top3), Kind::top3);
        const PactedDocBlocks before{top, paragraph("p")};
        QVERIFY(isEmbedOnlyChange(before, {paragraph("p"), top}));
        QVERIFY(isEmbedOnlyChange(before, {paragraph("p")}));
        PactedDocBlock moved = top;
        (*moved.attrs)[QStringLiteral("src")] = JSONValue(*pointerURL(Kind::top3, QStringLiteral("2025-03-15")));
        QVERIFY(!isEmbedOnlyChange(before, {moved, paragraph("p")}));
        QVERIFY(!isEmbedOnlyChange(before, {top, paragraph("p", "edited")}));
        QVERIFY(!isEmbedOnlyChange(before, before));
        PactedDocBlock toggle = paragraph("t");
        toggle.children = PactedDocBlocks{top};
        QVERIFY(!isEmbedOnlyChange({paragraph("t")}, {toggle}));
    }
};

QTEST_GUILESS_MAIN(TodayNoteEmbedTest)
#include "tst_today_noteembed.moc"
