// The sync status banner, its review sheet and the sidebar account identity, offscreen,
// over a real write queue whose transport the test scripts.

#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Store/MacStore.h"
#include "Pacted/SyncStatus/MacSyncNavigationIdentity.h"
#include "Pacted/SyncStatus/MacSyncReviewSheet.h"
#include "Pacted/SyncStatus/MacSyncStatusHost.h"
#include "Pacted/SyncStatus/MacSyncStatusModel.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/QuietStoreReads.h"
#include "tests/support/WriteQueueHarness.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace pacted;
using json = nlohmann::json;
using K = MacSyncStatus::Kind;


class SyncStatusViewsTest : public QObject, public test::WriteQueueHarness {
    Q_OBJECT
    std::unique_ptr<MacStore> m_store;
    std::unique_ptr<MacSyncStatusModel> m_model;

    WriteQueue &queue() { return m_store->queue(); }

    PendingWrite taskUpdate(const QString &title, const QString &table = QStringLiteral("tasks"))
    {
        return PendingWrite::make(QUuid::createUuid(), table, WriteOp::update,
                                  WriteMatch{{QStringLiteral("id"), wire::uuidText(QUuid::createUuid())}}, {}, {},
                                  json{{"title", title.toStdString()}}, m_clock->now());
    }

    void refuse(const QStringList &titles)
    {
        m_transport->script = droppingAll(QStringLiteral("PostgrestError · code=PGRST204"));
        for (const QString &title : titles)
            queue().enqueue(taskUpdate(title));
        pump();
        m_transport->script = nullptr;
    }

    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PACTED_SCREENSHOTS");
        if (!dir.isEmpty())
            widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Binds the queue to the harness's user and hands it to a store.
    void bindQueue()
    {
        m_queue->restoreFromJournal(m_user);
        pump();
        m_store = std::make_unique<MacStore>(std::move(m_queue), test::quietStoreReads(), *m_clock);
        m_model = std::make_unique<MacSyncStatusModel>(*m_store, *m_reachability, *m_clock);
    }

private slots:
    void initTestCase() { AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt)); }

    void init()
    {
        setUpQueue();
        bindQueue();
        ds::setAccessibility({});
    }

    void cleanup()
    {
        m_model.reset();
        m_store.reset();
        tearDownQueue();
    }

    void savingShowsOnlyAfterTenQuietSeconds()
    {
        m_transport->holdSends = true;
        queue().enqueue(taskUpdate("One"));
        queue().enqueue(taskUpdate("Two"));
        pump();
        QCOMPARE(queue().visiblePendingCount(), 2);
        QCOMPARE(m_model->status().kind, K::hidden);
        m_clock->advance(MacSyncStatusModel::revealDelayMs - 1);
        QCOMPARE(m_model->status().kind, K::hidden);
        m_clock->advance(1);
        QCOMPARE(m_model->status(), (MacSyncStatus{K::saving, 2, {}}));

        // Another write while pending does not restart the wait.
        queue().enqueue(taskUpdate("Three"));
        pump();
        QCOMPARE(m_model->status(), (MacSyncStatus{K::saving, 3, {}}));

        // Once everything is sent the flag clears; the next pending period waits again.
        m_transport->holdSends = false;
        m_transport->release();
        pump();
        QCOMPARE(queue().visiblePendingCount(), 0);
        QCOMPARE(m_model->status().kind, K::hidden);
        QVERIFY(!m_model->delayedPendingVisible());
        m_transport->holdSends = true;
        queue().enqueue(taskUpdate("Four"));
        pump();
        m_clock->advance(MacSyncStatusModel::revealDelayMs - 1);
        QCOMPARE(m_model->status().kind, K::hidden);
        m_clock->advance(1);
        QCOMPARE(m_model->status(), (MacSyncStatus{K::saving, 1, {}}));
        m_transport->holdSends = false;
        m_transport->release();
    }

    void theBannerFollowsTheStatusAndOpensTheReview()
    {
        ds::setAccessibility({true, false}); // reduce motion: changes at once
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *host = new MacSyncStatusHost(*m_model, &window);
        column->addWidget(host);
        column->addStretch(1);
        window.resize(640, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(host->objectName(), QStringLiteral("shell.syncStatus"));
        QVERIFY(!host->rowView());
        QCOMPARE(host->height(), 0);

        refuse({"Buy stamps", "Call the bank"});
        QVERIFY(host->rowView());
        QCOMPARE(host->rowView()->textLabel()->text(), QStringLiteral("2 changes couldn't sync"));
        QPushButton *review = host->findChild<QPushButton *>("shell.syncStatus.review");
        QVERIFY(review && review->isVisible());
        QCOMPARE(review->accessibleName(), QStringLiteral("Review changes that couldn't sync"));
        QVERIFY(host->height() > 0);
        shoot(&window, "syncstatus-banner-rejected");

        QTest::mouseClick(review, Qt::LeftButton);
        QVERIFY(m_model->showReview());
        MacSyncReviewSheet *sheet = host->reviewSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->objectName(), QStringLiteral("shell.syncReview"));
        QCOMPARE(sheet->size(), QSize(MacSyncReviewSheet::sheetWidth, MacSyncReviewSheet::sheetHeight));
        QCOMPARE(sheet->rows().size(), 2);
        QStringList titles;
        for (QWidget *row : sheet->rows())
            titles << row->findChild<QLabel *>("shell.syncReview.title")->text();
        QCOMPARE(titles, (QStringList{"Buy stamps", "Call the bank"}));
        auto *discard = sheet->rows()[0]->findChild<QAbstractButton *>("shell.syncReview.discard");
        QCOMPARE(discard->accessibleName(), QStringLiteral("Discard \u00B7 Buy stamps"));
        shoot(sheet, "syncstatus-review-sheet");

        // Try again: the row waits for its retry.
        m_transport->holdSends = true;
        auto *retry = sheet->rows()[1]->findChild<QAbstractButton *>("shell.syncReview.retry");
        QCOMPARE(retry->accessibleName(), QStringLiteral("Try again \u00B7 Call the bank"));
        QTest::mouseClick(retry, Qt::LeftButton);
        pump();
        QVERIFY(sheet->rows()[1]->findChild<QLabel *>("shell.syncReview.retrying"));

        // Discarding both closes the sheet by itself.
        QTest::mouseClick(sheet->rows()[0]->findChild<QAbstractButton *>("shell.syncReview.discard"), Qt::LeftButton);
        pump();
        QCOMPARE(sheet->rows().size(), 1);
        QTest::mouseClick(sheet->rows()[0]->findChild<QAbstractButton *>("shell.syncReview.discard"), Qt::LeftButton);
        pump();
        QVERIFY(!m_model->showReview());
        QVERIFY(!host->reviewSheet());
        m_transport->holdSends = false;
        m_transport->release();
        pump();
        QVERIFY(!host->rowView());
    }

    void retryIsDisabledOfflineAndWhileRefreshing()
    {
        ds::setAccessibility({true, false});
        MacSyncStatusHost host(*m_model);
        host.resize(600, 60);
        m_store->setRefreshError(QStringLiteral("Pacted could not load your profile. Retry, or sign out and sign back in."));
        QVERIFY(host.rowView());
        QPushButton *retry = host.findChild<QPushButton *>("shell.syncStatus.retry");
        QVERIFY(retry);
        QVERIFY(retry->isEnabled());
        m_reachability->setOnline(false);
        QCOMPARE(m_model->status().kind, K::failed); // a failed refresh outranks being offline
        QVERIFY(!retry->isEnabled());
        m_reachability->setOnline(true);
        QVERIFY(retry->isEnabled());
    }

    void switchingAccountsClosesTheReview()
    {
        refuse({"Buy stamps"});
        QCoro::waitFor(m_store->activateAccount(m_user));
        m_model->openReview();
        QVERIFY(m_model->showReview());
        m_store->signOut();
        QVERIFY(!m_model->showReview());
    }

    void theSlideTakesItsTimeUnlessMotionIsReduced()
    {
        MacSyncStatusHost host(*m_model);
        host.resize(600, 60);
        refuse({"Buy stamps"});
        QVERIFY(host.isAnimating());
        QTRY_VERIFY(!host.isAnimating());
        QVERIFY(host.height() > 0);
        ds::setAccessibility({true, false});
        queue().dismissRejected(queue().rejected()[0].id());
        QVERIFY(!host.isAnimating());
        QCOMPARE(host.height(), 0);
    }

    void theAccountIdentitySpeaksTheState()
    {
        MacSyncNavigationIdentity none(nullptr);
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        QVERIFY(!none.showsBadge());

        MacSyncNavigationIdentity identity(m_model.get());
        identity.resize(identity.sizeHint());
        QCOMPARE(identity.objectName(), QStringLiteral("mac.sidebar.account"));
        QCOMPARE(identity.accessibleName(), QStringLiteral("Your account"));
        QVERIFY(!identity.showsBadge());
        QCOMPARE(identity.accessibleDescription(), QString());

        // Pending writes that are neither stuck nor refused: still clear.
        m_transport->holdSends = true;
        queue().enqueue(taskUpdate("One"));
        pump();
        QVERIFY(!identity.showsBadge());
        m_transport->holdSends = false;
        m_transport->release();
        pump();

        m_reachability->setOnline(false);
        QVERIFY(identity.showsBadge());
        QCOMPARE(identity.accessibleDescription(), QStringLiteral("Offline"));
        m_reachability->setOnline(true);

        refuse({"Buy stamps"});
        m_store->setRefreshError(QStringLiteral("Boom"));
        QCOMPARE(identity.accessibleDescription(), QStringLiteral("1 change couldn't sync"));
        QImage image = identity.grab().toImage();
        const QColor dot = image.pixelColor(MacSyncNavigationIdentity::avatarSize - 4, image.height() / 2 + 10);
        QVERIFY2(dot.red() > dot.blue(), qPrintable(dot.name())); // the terracotta badge
        shoot(&identity, "syncstatus-identity");
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SyncStatusViewsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_syncstatus_views.moc"
