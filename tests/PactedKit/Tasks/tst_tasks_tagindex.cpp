#include "PactedKit/Records/Note.h"
#include "PactedKit/Tasks/TagMembershipIndex.h"

#include <QtTest/QTest>

using namespace pacted;
using Index = TagMembershipIndex;

namespace {

QUuid id(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

Index::NoteInput note(int n, QStringList tags, QStringList hashtags = {})
{
    return Index::NoteInput{id(n), tags, hashtags};
}

QStringList tagIDs(const std::vector<Index::Tag> &tags)
{
    QStringList out;
    for (const auto &t : tags)
        out << t.id;
    return out;
}

} // namespace

class TestTasksTagIndex : public QObject
{
    Q_OBJECT
private slots:
    void mergesByKey()
    {
        const Index index({note(1, {"Deep Work"}), note(2, {"#deep-work"}), note(3, {}, {"DeepWork"})}, {});
        QCOMPARE(tagIDs(index.tags()), (QStringList{"deep-work", "deepwork"}));
        const auto deep = *index.tag(QStringLiteral("deep-work"));
        QCOMPARE(deep.name, QStringLiteral("Deep Work"));
        QCOMPARE(deep.noteIDs, (QSet<QUuid>{id(1), id(2)}));
        QVERIFY(deep.entityIDs.isEmpty());
        QCOMPARE(index.tag(QStringLiteral("deepwork"))->noteIDs, QSet<QUuid>{id(3)});
    }
    void countsANoteOncePerTag()
    {
        const Index index({note(1, {"Launch"}, {"launch", "launch"})}, {});
        QCOMPARE(index.tags().size(), size_t(1));
        QCOMPARE(index.tags()[0].noteCount(), 1);
        QCOMPARE(index.tags()[0].name, QStringLiteral("Launch"));
    }
    void entitiesAndAliases()
    {
        const Index::EntityInput garden{QStringLiteral("e1"), QStringLiteral("Garden Plan"), QStringLiteral("project"),
                                        {QStringLiteral("Garden")}, {id(1), id(2)}, false};
        const Index index({note(1, {}), note(2, {}), note(3, {}, {"garden"})}, {garden});
        QCOMPARE(index.tags().size(), size_t(1));
        const auto tag = index.tags()[0];
        QCOMPARE(tag.id, QStringLiteral("garden-plan"));
        QCOMPARE(tag.name, QStringLiteral("Garden Plan"));
        QCOMPARE(tag.noteIDs.size(), 3);
        QCOMPARE(tag.entityIDs, QStringList{"e1"});
        QCOMPARE(index.resolvedTagID(QStringLiteral("#Garden")).value_or("-"), QStringLiteral("garden-plan"));
        QCOMPARE(index.resolvedTagID(QStringLiteral("other")).value_or("-"), QStringLiteral("other"));
        QVERIFY(!index.resolvedTagID(QStringLiteral("#")));
    }
    void rejectedEntities_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<int>("noteNumber");
        QTest::newRow("capital kind") << "Ana" << "Person" << false << 1;
        QTest::newRow("dismissed") << "Ana" << "person" << true << 1;
        QTest::newRow("file name") << "report.pdf" << "topic" << false << 1;
        QTest::newRow("only hash") << "#" << "topic" << false << 1;
        QTest::newRow("no allowed note") << "Ana" << "person" << false << 9;
    }
    void rejectedEntities()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, dismissed);
        QFETCH(int, noteNumber);
        const Index::EntityInput entity{QStringLiteral("e"), name, kind, {QStringLiteral("Alias")}, {id(noteNumber)}, dismissed};
        const Index index({note(1, {})}, {entity});
        QVERIFY(index.tags().empty());
        QCOMPARE(index.resolvedTagID(QStringLiteral("Alias")).value_or("-"), QStringLiteral("alias"));
    }
    void entitiesShareAKey()
    {
        const Index::EntityInput b{QStringLiteral("b"), QStringLiteral("ana"), QStringLiteral("person"),
                                   {QStringLiteral("Annie")}, {id(2)}, false};
        const Index::EntityInput a{QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("person"),
                                   {QStringLiteral("Anita")}, {id(1)}, false};
        const Index index({note(1, {}), note(2, {})}, {b, a});
        QCOMPARE(index.tags().size(), size_t(1));
        QCOMPARE(index.tags()[0].name, QStringLiteral("Ana"));
        QCOMPARE(index.tags()[0].entityIDs, (QStringList{"a", "b"}));
        QCOMPARE(index.resolvedTagID(QStringLiteral("Annie")).value_or("-"), QStringLiteral("ana"));
    }
    void lookups()
    {
        const Index index({note(1, {"alpha", "beta"}), note(2, {"alpha"}), note(3, {"Café"})}, {});
        QCOMPARE(tagIDs(index.tags()), (QStringList{"alpha", "beta", QStringLiteral("café")}));
        QCOMPARE(index.noteIDs({}), (QSet<QUuid>{id(1), id(2), id(3)}));
        QCOMPARE(index.noteIDs({}, QSet<QUuid>{id(2)}), QSet<QUuid>{id(2)});
        QCOMPARE(index.noteIDs({QStringLiteral("alpha"), QStringLiteral("beta")}), QSet<QUuid>{id(1)});
        QVERIFY(index.noteIDs({QStringLiteral("nothing")}).isEmpty());
        QCOMPARE(index.noteIDs({QStringLiteral("alpha")}, QSet<QUuid>{id(2), id(3)}), QSet<QUuid>{id(2)});
        const auto within = index.tagsWithin({id(3)});
        QCOMPARE(tagIDs(within), QStringList{QStringLiteral("café")});
        const auto narrowed = index.tagsWithin({id(2)});
        QCOMPARE(narrowed.size(), size_t(1));
        QCOMPARE(narrowed[0].noteIDs, QSet<QUuid>{id(2)});
        QCOMPARE(tagIDs(index.tagsMatching(QStringLiteral("cafe"))), QStringList{QStringLiteral("café")});
        QCOMPARE(index.tagsMatching(QStringLiteral("   ")).size(), size_t(3));
        QCOMPARE(index.topTags(2).size(), size_t(2));
        QVERIFY(index.topTags(0).empty());
        QCOMPARE(index.topTags(10).size(), size_t(3));
        QVERIFY(!index.tag(QStringLiteral("missing")));
        QVERIFY(index == Index({note(1, {"alpha", "beta"}), note(2, {"alpha"}), note(3, {"Café"})}, {}));
    }
    void visibility()
    {
        const Index index({note(1, {"a"}), note(2, {"b"})}, {}, QSet<QUuid>{id(2), id(9)});
        QCOMPARE(tagIDs(index.tags()), QStringList{"b"});
    }
    void fromNoteRows()
    {
        auto paragraph = [](const QString &type, const QString &text) {
            PactedDocTextRuns runs;
            if (!text.isEmpty()) {
                PactedDocTextRun run;
                run.t = text;
                runs.push_back(run);
            }
            return PactedDocBlock(QUuid::createUuid().toString(), type, runs);
        };
        auto daily = [&](int n, const QString &type, std::optional<bool> empty, bool withDoc = true) {
            Note note;
            note.id = id(n);
            note.dailyKey = QStringLiteral("2024-05-01");
            note.title = QStringLiteral("  ");
            note.tags = QStringList{QStringLiteral("day")};
            note.structuralContentEmpty = empty;
            if (withDoc) {
                PactedDocContent doc;
                doc.doc.blocks.push_back(paragraph(type, QStringLiteral(" ")));
                note.docContent = doc;
            }
            return note;
        };
        QVERIFY(Index::isEmptyDailyNote(daily(1, QStringLiteral("paragraph"), true)));
        QVERIFY(Index::isEmptyDailyNote(daily(1, QStringLiteral("paragraph"), std::nullopt)));
        QVERIFY(!Index::isEmptyDailyNote(daily(1, QStringLiteral("paragraph"), false)));
        QVERIFY(!Index::isEmptyDailyNote(daily(1, QStringLiteral("heading"), true)));
        QVERIFY(!Index::isEmptyDailyNote(daily(1, QStringLiteral("paragraph"), std::nullopt, false)));
        QVERIFY(Index::isEmptyDailyNote(daily(1, QStringLiteral("paragraph"), true, false)));

        Note plain;
        plain.id = id(5);
        plain.title = QStringLiteral("Trip #travel");
        PactedDocContent doc;
        doc.doc.blocks.push_back(paragraph(QStringLiteral("paragraph"), QStringLiteral("Pack for #Travel and #beach")));
        plain.docContent = doc;
        const auto input = Index::NoteInput::fromNote(plain);
        QCOMPARE(input.hashtags, (QStringList{"travel", "Travel", "beach"}));
        Note older;
        older.id = id(6);
        NoteBlock line;
        line.id = QStringLiteral("l");
        line.type = BlockType::paragraph;
        TextRun run;
        run.t = QStringLiteral("From the #archive");
        line.text = std::vector<TextRun>{run};
        older.content = NoteContent::fromBlocks({line});
        QCOMPARE(Index::NoteInput::fromNote(older).hashtags, QStringList{QStringLiteral("archive")});
        const auto index = Index::fromNotes({daily(1, QStringLiteral("paragraph"), true),
                                             daily(2, QStringLiteral("heading"), true), plain}, {});
        QCOMPARE(index.tag(QStringLiteral("day"))->noteIDs, QSet<QUuid>{id(2)});
        QCOMPARE(index.tag(QStringLiteral("travel"))->noteIDs, QSet<QUuid>{id(5)});
    }
    void projection()
    {
        const QUuid entity = QUuid::createUuid();
        TagMembershipProjection p{QStringLiteral("s"), QStringLiteral("r"),
                                  {{id(1), QStringLiteral("deep-work"), QStringLiteral("deep work"), {}, std::nullopt},
                                   {id(2), QStringLiteral("deep-work"), QStringLiteral("Deep Work"), {}, entity},
                                   {id(3), QStringLiteral("hidden"), QStringLiteral("Hidden Tag"), {}, std::nullopt}}};
        const auto index = Index::fromProjection(p, QSet<QUuid>{id(1), id(2)});
        QCOMPARE(tagIDs(index.tags()), QStringList{"deep-work"});
        QCOMPARE(index.tags()[0].name, QStringLiteral("Deep Work"));
        QCOMPARE(index.tags()[0].entityIDs, QStringList{entity.toString(QUuid::WithoutBraces).toLower()});
        QCOMPARE(index.resolvedTagID(QStringLiteral("Hidden Tag")).value_or("-"), QStringLiteral("hidden"));
        QVERIFY(!index.tag(QStringLiteral("hidden")));
        QVERIFY(Index::fromProjection(p, QSet<QUuid>{}).tags().empty());
    }
};

QTEST_GUILESS_MAIN(TestTasksTagIndex)
#include "tst_tasks_tagindex.moc"
