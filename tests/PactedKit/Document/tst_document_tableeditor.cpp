#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/DocTableEditor.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;
using namespace pacted::doctest;

namespace {

PactedDocBlock plainTable(const QString &id, std::vector<QStringList> rows, JSONObject attrs = {})
{
    PactedDocBlocks children;
    for (size_t i = 0; i < rows.size(); ++i)
        children.push_back(row(QStringLiteral("%1r%2").arg(id).arg(i), rows[i]));
    if (!attrs.count(QStringLiteral("width")))
        attrs.emplace(QStringLiteral("width"), int(rows.empty() ? 1 : rows.front().size()));
    return typed(id, QStringLiteral("table"), attrs, children);
}

QStringList cellTexts(const DocModel &m, const QString &rowID)
{
    QStringList out;
    for (const auto &cell : DocTableBlock::cells(*m.node(rowID)))
        out.append(DocTextRuns::text(cell));
    return out;
}

QString canonical(const DocModel &m) { return CollabCanonical::hashContent(m.document()); }

std::vector<double> widthsOf(const DocModel &m, const QString &id) { return DocTableEditor::layout(id, m)->widths; }

} // namespace

class DocumentTableEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void makingTables()
    {
        const PactedDocBlock smallest = DocTableEditor::makeTableBlock(0, 0, false);
        QCOMPARE(smallest.children->size(), size_t(1));
        QCOMPARE(DocTableBlock::cells(smallest.children->front()).size(), size_t(1));
        QCOMPARE(smallest.attr(QStringLiteral("width")), JSONValue(1));
        QCOMPARE(smallest.attr(QStringLiteral("col_widths")), JSONValue(JSONArray{1}));
        QVERIFY(smallest.id.startsWith(QLatin1String("blk_")));

        std::vector<std::vector<PactedDocTextRuns>> given{{PactedDocTextRuns{PactedDocTextRun(QStringLiteral("Mine"))}}};
        const PactedDocBlock headed = DocTableEditor::makeTableBlock(2, 3, true, given);
        const auto header = DocTableBlock::cells(headed.children->front());
        QCOMPARE(DocTextRuns::text(header[0]), QStringLiteral("Mine"));
        QCOMPARE(DocTextRuns::text(header[2]), QStringLiteral("Column 3"));
        QVERIFY(DocTableBlock::cells(headed.children->back())[1].empty());
    }

    void pipeRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("isRow");
        QTest::newRow("two words") << " | a | b | " << QStringList{"a", "b"} << true;
        QTest::newRow("one word") << "| a |" << QStringList{} << false;
        QTest::newRow("empty middle") << "| a || c |" << QStringList{"a", "", "c"} << true;
        QTest::newRow("no leading bar") << "a | b" << QStringList{} << false;
        QTest::newRow("open end") << "|a|b" << QStringList{"a", "b"} << true;
    }
    void pipeRows()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QFETCH(bool, isRow);
        const auto parsed = DocTableEditor::parsePipeRow(line);
        QCOMPARE(parsed.has_value(), isRow);
        if (!parsed)
            return;
        QStringList texts;
        for (const auto &cell : *parsed)
            texts.append(DocTextRuns::text(cell));
        QCOMPARE(texts, cells);
    }

    void columnCounts_data()
    {
        QTest::addColumn<JSONValue>("width");
        QTest::addColumn<int>("count");
        QTest::newRow("whole") << JSONValue(3) << 3;
        QTest::newRow("fraction") << JSONValue(2.5) << 2;
        QTest::newRow("zero") << JSONValue(0) << 2;
        QTest::newRow("negative") << JSONValue(-1) << 2;
        QTest::newRow("string") << JSONValue(QStringLiteral("3")) << 2;
        QTest::newRow("beyond the bound") << JSONValue(1e12) << 2;
        QTest::newRow("infinite") << JSONValue(std::numeric_limits<double>::infinity()) << 2;
    }
    void columnCounts()
    {
        QFETCH(JSONValue, width);
        QFETCH(int, count);
        const PactedDocBlock table = plainTable(QStringLiteral("t"), {{"a", "b"}}, {{QStringLiteral("width"), width}});
        QCOMPARE(DocTableBlock::columnCount(table), count);
    }

    void layoutReading()
    {
        auto m = model({plainTable(QStringLiteral("t"), {{"a", "b"}},
                                   {{QStringLiteral("col_widths"), JSONArray{0.5, QStringLiteral("x"), 0.5}},
                                    {QStringLiteral("alignments"), JSONArray{QStringLiteral("center"), QStringLiteral("up")}}})});
        const auto layout = DocTableEditor::layout(QStringLiteral("t"), *m);
        QCOMPARE(layout->widths, (std::vector<double>{0.5, 0.5}));
        QCOMPARE(layout->alignments, (std::vector{DocTableAlignment::leading, DocTableAlignment::leading}));
        QVERIFY(!DocTableEditor::layout(QStringLiteral("missing"), *m));
    }

    // Every gesture is one undo step, and undo gives the document back exactly.
    void gesturesUndoExactly_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("label");
        for (const char *g : {"insertRow", "deleteRow", "moveRow", "insertColumn", "deleteColumn", "moveColumn", "alignColumn",
                              "resizeColumn", "headerRow", "headerColumn", "pin", "unpin", "resizeRow"}) {
            QTest::newRow(g) << QString::fromLatin1(g);
        }
    }
    void gesturesUndoExactly()
    {
        QFETCH(QString, gesture);
        auto m = model({para(QStringLiteral("p"), QStringLiteral("x")),
                        plainTable(QStringLiteral("t"), {{"Column 1", "Column 2", "Column 3"}, {"a", "b", "c"}},
                                   {{QStringLiteral("header_row"), true}})});
        const QString before = canonical(*m);
        const QString t = QStringLiteral("t");
        DocTableEditor::Result result;
        if (gesture == QLatin1String("insertRow"))
            result = DocTableEditor::insertRow(t, 1, *m).map([](const QString &) {});
        else if (gesture == QLatin1String("deleteRow"))
            result = DocTableEditor::deleteRow(t, QStringLiteral("tr1"), *m);
        else if (gesture == QLatin1String("moveRow"))
            result = DocTableEditor::moveRow(t, QStringLiteral("tr1"), 0, *m);
        else if (gesture == QLatin1String("insertColumn"))
            result = DocTableEditor::insertColumn(t, 3, *m);
        else if (gesture == QLatin1String("deleteColumn"))
            result = DocTableEditor::deleteColumn(t, 1, *m);
        else if (gesture == QLatin1String("moveColumn"))
            result = DocTableEditor::moveColumn(t, 0, 2, *m);
        else if (gesture == QLatin1String("alignColumn"))
            result = DocTableEditor::alignColumn(t, 1, DocTableAlignment::trailing, *m);
        else if (gesture == QLatin1String("resizeColumn"))
            result = DocTableEditor::resizeColumn(t, 0, 0.6, *m);
        else if (gesture == QLatin1String("headerRow"))
            result = DocTableEditor::setHeaderRow(false, t, *m);
        else if (gesture == QLatin1String("headerColumn"))
            result = DocTableEditor::setHeaderColumn(true, t, *m);
        else if (gesture == QLatin1String("pin"))
            result = DocTableEditor::setPinnedHeader(true, t, *m);
        else if (gesture == QLatin1String("unpin"))
            result = DocTableEditor::setPinnedHeader(false, t, *m);
        else
            result = DocTableEditor::resizeRow(QStringLiteral("tr1"), 100, *m);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().description()));
        QVERIFY(canonical(*m) != before);
        QCOMPARE(m->undoStack().size(), size_t(1));
        QVERIFY(m->undo());
        QCOMPARE(canonical(*m), before);
    }

    void deletingAColumnRelabelsDefaultHeaders()
    {
        auto m = model({plainTable(QStringLiteral("t"), {{"Column 1", "Column 2", "Column 3"}, {"a", "b", "c"}},
                                   {{QStringLiteral("header_row"), true}})});
        QVERIFY(DocTableEditor::deleteColumn(QStringLiteral("t"), 1, *m));
        QCOMPARE(cellTexts(*m, QStringLiteral("tr0")), (QStringList{"Column 1", "Column 2"}));
        QCOMPARE(cellTexts(*m, QStringLiteral("tr1")), (QStringList{"a", "c"}));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Delete table column"));

        auto renamed = model({plainTable(QStringLiteral("t"), {{"Column 1", "Column 2", "Due"}}, {{QStringLiteral("header_row"), true}})});
        QVERIFY(DocTableEditor::deleteColumn(QStringLiteral("t"), 0, *renamed));
        QCOMPARE(cellTexts(*renamed, QStringLiteral("tr0")), (QStringList{"Column 1", "Due"}));

        auto plain = model({plainTable(QStringLiteral("t"), {{"Column 1", "Column 2", "Column 3"}}, {{QStringLiteral("header_row"), false}})});
        QVERIFY(DocTableEditor::deleteColumn(QStringLiteral("t"), 0, *plain));
        QCOMPARE(cellTexts(*plain, QStringLiteral("tr0")), (QStringList{"Column 2", "Column 3"}));
    }

    void badColumnRequestsChangeNothing()
    {
        auto m = model({plainTable(QStringLiteral("t"), {{"a"}})});
        QVERIFY(DocTableEditor::deleteColumn(QStringLiteral("t"), 0, *m));
        QVERIFY(DocTableEditor::insertColumn(QStringLiteral("t"), 2, *m));
        QVERIFY(DocTableEditor::moveColumn(QStringLiteral("t"), 0, 1, *m));
        QVERIFY(DocTableEditor::alignColumn(QStringLiteral("missing"), 0, DocTableAlignment::center, *m));
        QVERIFY(m->undoStack().empty());
        QVERIFY(DocTableEditor::insertColumn(QStringLiteral("t"), 1, *m));
        QCOMPARE(cellTexts(*m, QStringLiteral("tr0")), (QStringList{"a", ""}));
    }

    void resizing()
    {
        auto m = model({plainTable(QStringLiteral("t"), {{"a", "b", "c"}})});
        QVERIFY(DocTableEditor::resizeColumn(QStringLiteral("t"), 0, 0.34, *m));
        for (double w : widthsOf(*m, QStringLiteral("t")))
            QCOMPARE(w, 1.0 / 3);
        QVERIFY(DocTableEditor::resizeColumn(QStringLiteral("t"), 0, 0.95, *m));
        const auto widths = widthsOf(*m, QStringLiteral("t"));
        QCOMPARE(widths[0], 0.9);
        QVERIFY(std::fabs(widths[1] - 0.05) < 1e-12);
        QVERIFY(DocTableEditor::resizeRow(QStringLiteral("tr0"), 20, *m));
        QCOMPARE(DocTableBlock::minimumRowHeight(*m->node(QStringLiteral("tr0"))), 36.0);
        QVERIFY(DocTableEditor::resizeRow(QStringLiteral("tr0"), 1000, *m));
        QCOMPARE(m->node(QStringLiteral("tr0"))->attr(QStringLiteral("min_height")), JSONValue(480));
        QCOMPARE(DocTableEditor::resizeRow(QStringLiteral("tr0"), std::numeric_limits<double>::infinity(), *m).error().description(),
                 DocFailure(DocModelError::invalidStructure(QStringLiteral("row height must be finite"))).description());
        QVERIFY(!DocTableEditor::setPinnedHeader(true, QStringLiteral("tr0"), *m));
        QVERIFY(!DocTableEditor::insertRow(QStringLiteral("missing"), 0, *m));
    }
};

QTEST_GUILESS_MAIN(DocumentTableEditorTest)
#include "tst_document_tableeditor.moc"
