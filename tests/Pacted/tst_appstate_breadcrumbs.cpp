#include "Pacted/AppState/NotesBreadcrumbs.h"

#include <QtTest/QtTest>

using namespace pacted;
namespace B = NotesBreadcrumbs;

namespace {

Folder folder(const QString &name, std::optional<QUuid> parent = std::nullopt, qint64 position = 0)
{
    Folder f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.parentId = parent;
    f.position = position;
    return f;
}

Note note(std::optional<QString> title, std::optional<QString> dailyKey = std::nullopt)
{
    Note n;
    n.id = QUuid::createUuid();
    n.title = std::move(title);
    n.dailyKey = std::move(dailyKey);
    return n;
}

QStringList labels(const QList<MacNotesBreadcrumbSegment> &segments)
{
    QStringList out;
    for (const auto &s : segments)
        out << s.label;
    return out;
}

} // namespace

class BreadcrumbsTest : public QObject {
    Q_OBJECT
private slots:
    void folderChain()
    {
        const Folder root = folder("Work");
        const Folder a = folder("Projects", root.id);
        const Folder b = folder("Launch", a.id);
        const auto segments = B::segments(b.id, std::nullopt, false, {b, root, a}, std::nullopt);
        QCOMPARE(labels(segments), (QStringList{"Notes", "Work", "Projects", "Launch"}));
        QCOMPARE(segments.first().browserSelectionRaw, QStringLiteral("all"));
        QCOMPARE(segments.last().browserSelectionRaw, B::folderRaw(b.id));
        QVERIFY(segments.last().id.startsWith("folder:"));
        QCOMPARE(segments.last().id, segments.last().id.toLower());
    }

    void cycleEndsTheWalk()
    {
        Folder a = folder("A");
        Folder b = folder("B", a.id);
        a.parentId = b.id;
        QCOMPARE(labels(B::segments(b.id, std::nullopt, false, {a, b}, std::nullopt)), (QStringList{"Notes", "A", "B"}));
    }

    void childOfArchivedFolder()
    {
        Folder gone = folder("Old");
        gone.archivedAt = QStringLiteral("2026-01-01T00:00:00Z");
        const Folder child = folder("Kept", gone.id);
        QCOMPARE(labels(B::segments(child.id, std::nullopt, false, {gone, child}, std::nullopt)),
                 (QStringList{"Notes", "Kept"}));
        const auto top = B::folderMenuItems(std::nullopt, {gone, child}, std::nullopt);
        QCOMPARE(top.size(), 1);
        QCOMPARE(top.first().label, QStringLiteral("Kept"));
        QCOMPARE(B::segments(QUuid::createUuid(), std::nullopt, false, {child}, std::nullopt).size(), 1);
    }

    void otherSelections()
    {
        QCOMPARE(labels(B::segments(std::nullopt, std::nullopt, true, {}, std::nullopt)),
                 (QStringList{"Notes", "Daily Notes"}));
        QCOMPARE(B::segments(std::nullopt, QStringLiteral("   "), false, {}, std::nullopt).size(), 1);
        const auto tagged = B::segments(std::nullopt, std::nullopt, false, {}, QStringLiteral("ideas"));
        QCOMPARE(tagged.last(), (MacNotesBreadcrumbSegment{"tag:ideas", "#ideas", "tag:ideas"}));
        QCOMPARE(B::segments(std::nullopt, std::nullopt, false, {}, QString()).size(), 1);
        const auto area = B::segments(std::nullopt, QStringLiteral("  Unknown Area "), false, {}, QStringLiteral("x"));
        QCOMPARE(area.last().id, QStringLiteral("area:Unknown Area"));
    }

    void folderMenuOrder()
    {
        const Folder beta = folder("beta", std::nullopt, 1);
        const Folder alpha = folder("Alpha", std::nullopt, 1);
        const Folder first = folder("Zed", std::nullopt, 0);
        const auto items = B::folderMenuItems(std::nullopt, {beta, alpha, first}, B::folderRaw(alpha.id));
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).label, QStringLiteral("Zed"));
        QCOMPARE(items.at(1).label, QStringLiteral("Alpha"));
        QCOMPARE(items.at(2).label, QStringLiteral("beta"));
        QVERIFY(items.at(1).isCurrent);
        QCOMPARE(items.at(1).kind, MacNotesBreadcrumbMenuItem::Kind::folder);
    }

    void noteItems()
    {
        const Note blank = note(std::nullopt);
        const Note spaces = note(QStringLiteral("  \n "));
        const Note named = note(QStringLiteral(" Plan "));
        const Note daily = note(QStringLiteral("ignored"), QStringLiteral("2026-03-01"));
        const auto items = B::noteMenuItems({blank, spaces, named, daily}, QStringLiteral("all"), named.id,
                                            [](const QString &key) { return QStringLiteral("Day ") + key; });
        QCOMPARE(items.at(0).label, QStringLiteral("Untitled note"));
        QCOMPARE(items.at(1).label, QStringLiteral("Untitled note"));
        QCOMPARE(items.at(2).label, QStringLiteral("Plan"));
        QVERIFY(items.at(2).isCurrent);
        QCOMPARE(items.at(3).label, QStringLiteral("Day 2026-03-01"));
        QCOMPARE(items.at(2).location.selectedNoteID, named.id);
    }

    void dailyMenuKeepsFourteen()
    {
        std::vector<Note> notes;
        for (int i = 0; i < 20; ++i)
            notes.push_back(note(std::nullopt, QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
        const auto items = B::dailyMenuItems(std::nullopt, notes, [](const QString &k) { return k; });
        QCOMPARE(items.size(), 15);
        QCOMPARE(items.last().label, QStringLiteral("All daily notes"));
        QCOMPARE(items.last().kind, MacNotesBreadcrumbMenuItem::Kind::allDailyNotes);
        QCOMPARE(items.first().location.browserSelectionRaw, QStringLiteral("daily"));
    }
};

QTEST_GUILESS_MAIN(BreadcrumbsTest)
#include "tst_appstate_breadcrumbs.moc"
