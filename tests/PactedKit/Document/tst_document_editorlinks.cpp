#include "PactedKit/Document/DocEditorInteraction.h"
#include "PactedKit/Document/NoteLinks.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;
namespace Edit = pacted::DocEditorInteraction;

namespace {

PactedDocTextRun linkedRun(const char *text, const QString &href, QStringList marks = {QStringLiteral("link")})
{
    PactedDocTextRun run(QString::fromUtf8(text), marks);
    run.href = href;
    return run;
}

PactedDocBlock block(const char *id, PactedDocTextRuns runs)
{
    return PactedDocBlock(QString::fromLatin1(id), PactedDocBlockType::paragraph, std::move(runs));
}

const QString https = QStringLiteral("https://e.org");
const QString other = QStringLiteral("https://f.org");

} // namespace

class DocumentEditorLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void linkAtCaret_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("location");
        QTest::addColumn<qint64>("length");
        QTest::newRow("start of the link") << qint64(4) << qint64(4) << qint64(4);
        QTest::newRow("end of the link") << qint64(8) << qint64(4) << qint64(4);
        QTest::newRow("before") << qint64(3) << qint64(-1) << qint64(0);
        QTest::newRow("after") << qint64(9) << qint64(-1) << qint64(0);
    }
    void linkAtCaret()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, location);
        QFETCH(qint64, length);
        auto m = model({block("b", {PactedDocTextRun(QStringLiteral("aaaa")), linkedRun("bbbb", https), PactedDocTextRun(QStringLiteral("cccc"))})});
        const auto found = Edit::linkRun(offset, QStringLiteral("b"), *m);
        if (location < 0) {
            QVERIFY(!found);
            return;
        }
        QCOMPARE(found->range, (DocTextRange{location, length}));
        QCOMPARE(found->href, https);
    }

    void linksSpanRunsAndBoundariesPreferTheLeft()
    {
        auto m = model({block("b", {linkedRun("bold", https, {QStringLiteral("bold"), QStringLiteral("link")}), linkedRun("plain", https),
                                    linkedRun("next", other)})});
        QCOMPARE(Edit::linkRun(2, QStringLiteral("b"), *m)->range, (DocTextRange{0, 9}));
        QCOMPARE(Edit::linkRun(9, QStringLiteral("b"), *m)->href, https);
    }

    void settingAndClearing()
    {
        const auto set = Edit::linked(PactedDocTextRun(QStringLiteral("x")), https);
        QCOMPARE(set.marks, std::optional(QStringList{QStringLiteral("link")}));
        PactedDocTextRun withFlag = set;
        withFlag.extra.emplace(QStringLiteral("authored_label"), true);
        const auto cleared = Edit::linked(withFlag, std::nullopt);
        QVERIFY(!cleared.marks);
        QVERIFY(!cleared.href);
        QVERIFY(cleared.extra.empty());
    }

    void labelOverThreeBlocksIsOneStep()
    {
        auto m = model({para(QStringLiteral("a"), QStringLiteral("first")), para(QStringLiteral("b"), QStringLiteral("second")),
                        para(QStringLiteral("c"), QStringLiteral("third"))});
        const QString note = NoteLinkURL::href(QUuid::createUuid());
        const auto done = Edit::applyLink(note, QStringLiteral("Plan"),
                                          {{QStringLiteral("a"), {2, 3}}, {QStringLiteral("b"), {0, 6}}, {QStringLiteral("c"), {0, 2}}}, *m);
        QVERIFY(done);
        QCOMPARE(*done, std::optional(QStringLiteral("a")));
        QCOMPARE(text(*m, QStringLiteral("a")), QStringLiteral("fiPlan"));
        QCOMPARE(text(*m, QStringLiteral("b")), QString());
        QCOMPARE(text(*m, QStringLiteral("c")), QStringLiteral("ird"));
        const auto runs = *m->node(QStringLiteral("a"))->text;
        QCOMPARE(runs.back().extra.at(QStringLiteral("authored_label")), JSONValue(false));
        QVERIFY(!m->node(QStringLiteral("a"))->hasAttr(QStringLiteral("authored_link_hrefs")));
        QCOMPARE(m->undoStack().size(), size_t(1));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Link"));
    }

    void linkingWrittenTextToANoteRecordsIt()
    {
        auto m = model({para(QStringLiteral("a"), QStringLiteral("see the plan"))});
        const QString note = NoteLinkURL::href(QUuid::createUuid());
        QVERIFY(Edit::applyLink(note, std::nullopt, {{QStringLiteral("a"), {8, 4}}}, *m));
        const auto node = m->node(QStringLiteral("a"));
        QCOMPARE(node->text->back().extra.at(QStringLiteral("authored_label")), JSONValue(true));
        QCOMPARE(node->attr(QStringLiteral("authored_link_hrefs")), JSONValue(JSONArray{note}));
        // Removing the only link of the block drops the record.
        QVERIFY(Edit::applyLink(std::nullopt, std::nullopt, {{QStringLiteral("a"), {8, 4}}}, *m));
        QVERIFY(!m->node(QStringLiteral("a"))->hasAttr(QStringLiteral("authored_link_hrefs")));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Remove link"));
    }

    void refusals()
    {
        auto m = model({para(QStringLiteral("a"), QStringLiteral("text"))});
        QCOMPARE(std::get<Edit::LinkError>(Edit::applyLink(https, std::nullopt, {}, *m).error()), Edit::LinkError::noSpans);
        QCOMPARE(std::get<Edit::LinkError>(Edit::applyLink(https, std::nullopt, {{QStringLiteral("a"), {1, 0}}}, *m).error()),
                 Edit::LinkError::nothingToLink);
        QCOMPARE(*Edit::applyLink(https, std::nullopt, {{QStringLiteral("a"), {9, 2}}}, *m), std::optional<QString>());
        QVERIFY(m->undoStack().empty());
    }

    void linkTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("spaces around") << "  https://e.org/a  " << "https://e.org/a";
        QTest::newRow("host without a dot") << "https://intranet/" << "";
        QTest::newRow("localhost with port") << "http://localhost:8080/x" << "http://localhost:8080/x";
        QTest::newRow("mailto alone") << "mailto:" << "";
        QTest::newRow("mailto address") << "mailto:a@e.org" << "mailto:a@e.org";
        QTest::newRow("other scheme") << "ftp://e.org" << "";
        QTest::newRow("no scheme") << "e.org" << "";
        QTest::newRow("inner space") << "https://e.org/a b" << "";
        QTest::newRow("too long") << (QStringLiteral("https://e.org/") + QString(2035, QLatin1Char('a'))) << "";
    }
    void linkTest()
    {
        QFETCH(QString, text);
        QFETCH(QString, accepted);
        QCOMPARE(Edit::acceptedLinkHref(text).value_or(QString()), accepted);
    }

    void pastedLinks()
    {
        auto m = model({para(QStringLiteral("a"), QStringLiteral("site"))});
        QCOMPARE(*Edit::applyPastedLink(QStringLiteral("not a link"), {{QStringLiteral("a"), {0, 4}}}, *m), std::optional<QString>());
        QVERIFY(Edit::applyPastedLink(QStringLiteral(" https://e.org "), {{QStringLiteral("a"), {0, 4}}}, *m));
        QCOMPARE(m->node(QStringLiteral("a"))->text->front().href, std::optional(https));
    }
};

QTEST_GUILESS_MAIN(DocumentEditorLinksTest)
#include "tst_document_editorlinks.moc"
