// Power cuts at every changing file call of a journal's work: after each cut every record the
// journal acknowledged is replayed exactly once, and appends go on.

#include "PactedKit/Storage/DurableNDJSONJournal.h"
#include "PactedKit/Support/FileSystemPowerCut.h"
#include "tests/support/PowerCutRun.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <map>
#include <memory>

using namespace pacted;
using pacted::test::forEachCutPoint;
using pacted::test::PowerCutRun;

namespace {

struct Item
{
    int n = 0;
    std::string pad;
    nlohmann::json toJson() const { return {{"n", n}, {"pad", pad}}; }
    static std::optional<Item> fromJson(const nlohmann::json &j)
    {
        if (!j.is_object() || !j.contains("n") || !j["n"].is_number_integer() || !j.contains("pad"))
            return std::nullopt;
        return Item{j["n"].get<int>(), j["pad"].get<std::string>()};
    }
};

using Journal = DurableNDJSONJournal<Item>;

// Replays the journal after a cut: every acknowledged record once, no record twice, and an
// append that goes on. Answers the bytes the cut left.
QByteArray checkAfterCut(const QString &path, const std::vector<int> &acknowledged, qint64 cutAfter)
{
    const QString where = QStringLiteral("power lost after %1 calls").arg(cutAfter);
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    Journal journal(path, QStringLiteral("after-cut"), DurableNDJSONTailPolicy::repairFinalFragment);
    auto state = journal.replayJournal();
    if (!state.isReadable()) {
        QTest::qFail(qPrintable(where + QStringLiteral(": replay not readable")), __FILE__, __LINE__);
        return bytes;
    }
    std::map<int, int> seen;
    for (const Item &item : state.records)
        ++seen[item.n];
    for (const auto &[n, times] : seen)
        if (times != 1)
            QTest::qFail(qPrintable(where + QStringLiteral(": record %1 replayed %2 times").arg(n).arg(times)),
                         __FILE__, __LINE__);
    for (int n : acknowledged)
        if (!seen.count(n))
            QTest::qFail(qPrintable(where + QStringLiteral(": acknowledged record %1 lost").arg(n)), __FILE__,
                         __LINE__);
    if (!journal.appendJournalRecord(Item{1000, "after"}))
        QTest::qFail(qPrintable(where + QStringLiteral(": append after the cut failed")), __FILE__, __LINE__);
    state = journal.replayJournal();
    if (!state.isReadable() || state.records.empty() || state.records.back().n != 1000)
        QTest::qFail(qPrintable(where + QStringLiteral(": the new record is not last")), __FILE__, __LINE__);
    return bytes;
}

} // namespace

class StoragePowerCutTest : public QObject
{
    Q_OBJECT

private slots:
    void journalSurvivesEveryCut_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("pagesLand");
        QTest::newRow("folders made by the journal") << QStringLiteral("fresh/deeper/items.journal") << false;
        QTest::newRow("folders made by the journal, unsynced pages land")
            << QStringLiteral("fresh/deeper/items.journal") << true;
        QTest::newRow("folder that existed") << QStringLiteral("items.journal") << false;
        QTest::newRow("folder that existed, unsynced pages land") << QStringLiteral("items.journal") << true;
    }
    void journalSurvivesEveryCut()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, pagesLand);
        forEachCutPoint([&](qint64 cutAfter) {
            PowerCutRun run;
            const QString path = run.dir.filePath(relativePath);
            run.fs->losePowerAfter(cutAfter);
            std::vector<int> acknowledged;
            {
                Journal journal(path, QStringLiteral("run"), DurableNDJSONTailPolicy::repairFinalFragment);
                for (int n = 0; n < 4; ++n)
                    if (journal.appendJournalRecord(Item{n, std::string(size_t(n) * 3000, 'p')}))
                        acknowledged.push_back(n);
            }
            const bool finished = !run.fs->hasLostPower();
            PowerCutFileSystem::CutOptions options;
            QRandomGenerator pages{quint32(cutAfter)};
            if (pagesLand)
                options.pageLands = [&pages](const QString &, qint64) { return pages.bounded(2) == 1; };
            run.fs->powerCut(options);
            checkAfterCut(path, acknowledged, cutAfter);
            return finished;
        });
    }

    // A cut inside a line that spans pages can keep its later pages (its line feed too) but
    // lose an earlier one, which reads back as zeros. The line was never acknowledged.
    void lastLineLosingAnEarlierPage_data()
    {
        QTest::addColumn<int>("firstLandingPage");
        QTest::newRow("pages after the first land") << 1;
        QTest::newRow("pages after the second land") << 2;
    }
    void lastLineLosingAnEarlierPage()
    {
        QFETCH(int, firstLandingPage);
        int torn = 0;
        forEachCutPoint([&](qint64 cutAfter) {
            PowerCutRun run;
            const QString path = run.dir.filePath(QStringLiteral("items.journal"));
            std::vector<int> acknowledged;
            bool finished = false;
            {
                Journal journal(path, QStringLiteral("run"), DurableNDJSONTailPolicy::repairFinalFragment);
                for (int n = 0; n < 3; ++n)
                    if (journal.appendJournalRecord(Item{n, "small"}))
                        acknowledged.push_back(n);
                run.fs->losePowerAfter(cutAfter);
                if (journal.appendJournalRecord(Item{3, std::string(4 * PowerCutFileSystem::kPageSize, 'b')}))
                    acknowledged.push_back(3);
                finished = !run.fs->hasLostPower();
            }
            PowerCutFileSystem::CutOptions options;
            options.pageLands = [firstLandingPage](const QString &, qint64 page) { return page >= firstLandingPage; };
            run.fs->powerCut(options);
            const QByteArray bytes = checkAfterCut(path, acknowledged, cutAfter);
            if (bytes.endsWith('\n') && bytes.contains('\0'))
                ++torn;
            return finished;
        });
        // The cut did leave a terminated last line with a lost page at least once.
        QVERIFY(torn > 0);
    }
};

QTEST_GUILESS_MAIN(StoragePowerCutTest)
#include "tst_storage_powercut.moc"
