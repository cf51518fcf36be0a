#include "PactedKit/Document/DocTableCells.h"
#include "PactedKit/Records/DocTextRuns.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;
using Intent = pacted::DocTableNavigationIntent;
using Kind = pacted::DocLinkPromptOutcome::Kind;

Q_DECLARE_METATYPE(pacted::DocTableNavigationIntent)

namespace {

PactedDocTextRun linked(const char *text, const char *href)
{
    PactedDocTextRun run(QString::fromUtf8(text));
    run.href = QString::fromUtf8(href);
    return run;
}

PactedDocTextRun plain(const char *text) { return PactedDocTextRun(QString::fromUtf8(text)); }

} // namespace

class DocumentTableCellsTest : public QObject
{
    Q_OBJECT

private slots:
    void navigation_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<Intent>("intent");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toColumn");
        QTest::addColumn<int>("insertAt");
        QTest::newRow("tab in the last cell") << 1 << 2 << 2 << 3 << Intent::tab << 2 << 0 << 2;
        QTest::newRow("tab wraps") << 0 << 2 << 2 << 3 << Intent::tab << 1 << 0 << -1;
        QTest::newRow("shift-tab at the start") << 0 << 0 << 2 << 3 << Intent::shiftTab << 0 << 0 << -1;
        QTest::newRow("right at the very end") << 1 << 2 << 2 << 3 << Intent::rightAtEnd << 1 << 2 << -1;
        QTest::newRow("left wraps back") << 1 << 0 << 2 << 3 << Intent::leftAtStart << 0 << 2 << -1;
        QTest::newRow("row beyond the table") << 9 << 0 << 3 << 2 << Intent::upAtStart << 1 << 0 << -1;
        QTest::newRow("empty table") << 0 << 0 << 0 << 0 << Intent::tab << 1 << 0 << 1;
        QTest::newRow("command-return") << 0 << 1 << 3 << 2 << Intent::commandReturn << 1 << 1 << 1;
        QTest::newRow("down in the last row") << 2 << 1 << 3 << 2 << Intent::downAtEnd << 2 << 1 << -1;
    }
    void navigation()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(Intent, intent);
        QFETCH(int, toRow);
        QFETCH(int, toColumn);
        QFETCH(int, insertAt);
        const auto result = DocTableEditor::navigate(row, column, rows, columns, intent);
        QCOMPARE(result.destination, (DocTableCoordinate{toRow, toColumn}));
        QCOMPARE(result.insertRowAt, insertAt < 0 ? std::nullopt : std::optional(insertAt));
    }

    void targets()
    {
        const PactedDocTextRuns cell{plain("see "), linked("the site", "https://e.org"), plain(" now")};
        const DocTableLinkEdit afterLink(cell, 12, 0);
        QCOMPARE(afterLink.targetRange(), (DocTextRange{4, 8}));
        QCOMPARE(afterLink.existingHref(), std::optional(QStringLiteral("https://e.org")));
        const DocTableLinkEdit inWord(cell, 14, 0);
        QCOMPARE(inWord.targetText(), QStringLiteral("now"));
        QVERIFY(!inWord.existingHref());
        QCOMPARE(DocTableLinkEdit({}, 0, 0).targetRange(), (DocTextRange{0, 0}));
        const DocTableLinkEdit half(cell, 2, 5);
        QVERIFY(!half.existingHref());
    }

    void applyingLinks()
    {
        const PactedDocTextRuns cell{plain("see "), linked("the site", "https://e.org")};
        const DocTableLinkEdit half(cell, 2, 5);
        const DocLinkPromptOutcome relink{Kind::apply, QStringLiteral("https://f.org"), std::nullopt};
        const auto relinked = half.applying(relink, cell);
        QVERIFY(relinked);
        QCOMPARE(DocTextRuns::text(*relinked), QStringLiteral("see the site"));
        QCOMPARE(relinked->at(1).href, std::optional(QStringLiteral("https://f.org")));
        QCOMPARE(relinked->at(1).t, QStringLiteral("e the"));
        QCOMPARE(relinked->back().href, std::optional(QStringLiteral("https://e.org")));
        QCOMPARE(half.selectionAfter(relink), (DocTextRange{2, 5}));

        const DocTableLinkEdit caret(cell, 1, 0);
        const DocLinkPromptOutcome labelled{Kind::apply, QStringLiteral("https://g.org"), QStringLiteral("look")};
        const auto replaced = caret.applying(labelled, cell);
        QCOMPARE(DocTextRuns::text(*replaced), QStringLiteral("look the site"));
        QCOMPARE(caret.selectionAfter(labelled), (DocTextRange{4, 0}));
        const DocLinkPromptOutcome unlink{Kind::apply, std::nullopt, std::nullopt};
        const auto removed = DocTableLinkEdit(cell, 6, 0).applying(unlink, cell);
        QVERIFY(std::none_of(removed->begin(), removed->end(), [](const auto &r) { return r.href.has_value(); }));

        QVERIFY(!caret.applying(labelled, {plain("changed")}));
        QVERIFY(!caret.applying({Kind::dismiss, std::nullopt, std::nullopt}, cell));
        QVERIFY(!caret.applying({Kind::apply, QStringLiteral("x"), QString()}, cell));
    }

    void appliedCells()
    {
        auto m = model({typed(QStringLiteral("t"), QStringLiteral("table"), {{QStringLiteral("width"), 2}},
                              {row(QStringLiteral("r"), {QStringLiteral("a"), QStringLiteral("b")})})});
        DocTableEditor::AppliedCell cell(*m->node(QStringLiteral("r")), 0);
        QCOMPARE(cell.apply({plain("x")}, *m), true);
        QCOMPARE(m->undoStack().size(), size_t(1));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Edit table cell"));
        // The same text again, split differently: nothing written.
        QCOMPARE(cell.apply({plain("x")}, *m), true);
        QCOMPARE(m->undoStack().size(), size_t(1));
        // Another cell of the row changes: the write goes through and carries both.
        QVERIFY(DocTableEditor::editCell(QStringLiteral("r"), 1, {plain("B")}, *m));
        QCOMPARE(cell.apply({plain("y")}, *m), true);
        QCOMPARE(DocTextRuns::text(DocTableBlock::cells(cell.projectedRow())[1]), QStringLiteral("B"));
        // The same cell changes behind the editor's back: nothing is written.
        QVERIFY(DocTableEditor::editCell(QStringLiteral("r"), 0, {plain("theirs")}, *m));
        QCOMPARE(cell.apply({plain("mine")}, *m), false);
        QCOMPARE(DocTextRuns::text(DocTableBlock::cells(*m->node(QStringLiteral("r")))[0]), QStringLiteral("theirs"));
        DocTableEditor::AppliedCell outside(*m->node(QStringLiteral("r")), 5);
        QCOMPARE(outside.apply({plain("z")}, *m), false);
        m->isMutationHeld = true;
        DocTableEditor::AppliedCell held(*m->node(QStringLiteral("r")), 0);
        QCOMPARE(held.apply({plain("z")}, *m), false);
    }
};

QTEST_GUILESS_MAIN(DocumentTableCellsTest)
#include "tst_document_tablecells.moc"
