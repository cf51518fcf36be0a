#include "Pacted/DesignSystem/MakeRoom.h"
#include "Pacted/DesignSystem/TemplateCard.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace pacted;
using namespace pacted::ds;

Q_DECLARE_METATYPE(pacted::NoteTemplate)

namespace {

NoteTemplate t(const char *id, const char *name, const char *origin, std::optional<QString> category,
               std::optional<qint64> used = std::nullopt)
{
    NoteTemplate out;
    out.id = QString::fromLatin1(id);
    out.name = QString::fromLatin1(name);
    out.noteShape = QStringLiteral("note");
    out.origin = QString::fromLatin1(origin);
    out.category = std::move(category);
    out.used = used;
    return out;
}

std::vector<NoteTemplate> seeds()
{
    return {t("s1", "Meeting notes", "seed", QStringLiteral("Work")), t("s2", "Daily log", "seed", QStringLiteral("Daily")),
            t("s3", "Orphan", "seed", std::nullopt), t("s4", "Odd one", "seed", QStringLiteral("Other"))};
}

std::vector<NoteTemplate> mine()
{
    return {t("y1", "Weekly review", "user", std::nullopt, 1), t("y2", "Client call", "user", std::nullopt, 7)};
}

} // namespace

class TestMakeRoom : public QObject
{
    Q_OBJECT
private slots:
    void whatTheRoomShows_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("withYours");
        QTest::addColumn<bool>("withSeeds");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("content");
        QTest::addColumn<QStringList>("sections");
        using C = MakeRoomView::Content;
        QTest::newRow("loading wins over failure") << true << true << true << true << "" << int(C::loading) << QStringList{};
        QTest::newRow("failed") << false << true << true << true << "" << int(C::failed) << QStringList{};
        QTest::newRow("empty library") << false << false << false << false << "" << int(C::nothingMatches) << QStringList{};
        QTest::newRow("all sections") << false << false << true << true << "" << int(C::sections) << QStringList{"Yours", "Work", "Daily"};
        QTest::newRow("no own templates: no Yours") << false << false << false << true << "" << int(C::sections) << QStringList{"Work", "Daily"};
        QTest::newRow("Yours stays while the query hides it") << false << false << true << true << "meet" << int(C::sections) << QStringList{"Yours", "Work"};
        QTest::newRow("category text narrows") << false << false << true << true << "dai" << int(C::sections) << QStringList{"Yours", "Daily"};
        QTest::newRow("no match") << false << false << true << true << "zebra" << int(C::nothingMatches) << QStringList{};
    }

    void whatTheRoomShows()
    {
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(bool, withYours);
        QFETCH(bool, withSeeds);
        QFETCH(QString, query);
        QFETCH(int, content);
        QFETCH(QStringList, sections);
        test::UiEnvironment ui;
        MakeRoomView room;
        room.setLibrary(withSeeds ? seeds() : std::vector<NoteTemplate>{}, withYours ? mine() : std::vector<NoteTemplate>{},
                        loading, failed);
        room.searchField()->setText(query);
        QCOMPARE(int(room.content()), content);
        QCOMPARE(room.sectionTitles(), sections);
    }

    void ownTemplatesMostUsedFirstAndPicksReported()
    {
        test::UiEnvironment ui;
        MakeRoomView room;
        room.resize(900, 700);
        room.setLibrary(seeds(), mine(), false, false);
        room.show();
        auto *yours = room.findChild<QWidget *>(QStringLiteral("mac.templates.section.Yours"));
        const auto cards = yours->findChildren<TemplateCard *>();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->noteTemplate().id, QStringLiteral("y2"));
        QVERIFY(!cards[0]->isFaded());
        QSignalSpy picked(&room, &MakeRoomView::picked);
        cards[1]->click();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).value<NoteTemplate>().id, QStringLiteral("y1"));
        auto *work = room.findChild<QWidget *>(QStringLiteral("mac.templates.section.Work"));
        QVERIFY(work->findChildren<TemplateCard *>().first()->isFaded());
        test::snap(&room, QStringLiteral("make-room"));
    }

    void retryAndTheNoMatchText()
    {
        test::UiEnvironment ui;
        MakeRoomView room;
        room.setLibrary({}, {}, false, true);
        QSignalSpy retry(&room, &MakeRoomView::retry);
        room.findChild<QPushButton *>(QStringLiteral("mac.templates.retry"))->click();
        QCOMPARE(retry.count(), 1);
        QCOMPARE(MakeRoomView::nothingMatches(QString()),
                 QStringLiteral("Nothing matches “” · try a word like “meeting”, “decision”, or “daily”."));
        room.setLibrary({}, {}, false, false);
        room.searchField()->setText(QStringLiteral(" Zebra "));
        QCOMPARE(room.findChild<QLabel *>(QStringLiteral("mac.templates.nothing"))->text(),
                 MakeRoomView::nothingMatches(QStringLiteral(" Zebra ")));
    }
};

QTEST_MAIN(TestMakeRoom)
#include "tst_ds_makeroom.moc"
