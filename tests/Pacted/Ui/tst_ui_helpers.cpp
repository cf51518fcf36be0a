#include "Pacted/Ui/Announcer.h"
#include "Pacted/Ui/IdentityHost.h"
#include "Pacted/Ui/KeyedList.h"
#include "Pacted/Ui/KeyedTask.h"
#include "Pacted/Ui/OverlayHost.h"
#include "Pacted/Ui/Watch.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace pacted;
using namespace pacted::ui;
using Edge = OverlayHost::Edge;

Q_DECLARE_METATYPE(pacted::ui::OverlayHost::Edge)

class TestUiHelpers : public QObject
{
    Q_OBJECT
private slots:
    void keyedListsReuseTheirWidgets()
    {
        test::UiEnvironment ui;
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        int made = 0;
        KeyedList<QString> list(layout, [](const QString &s) { return s; },
                                [&](const QString &s) { ++made; return new QLabel(s); },
                                [](QWidget *w, const QString &s) { static_cast<QLabel *>(w)->setText(s); });
        list.apply({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QWidget *b = list.widget(QStringLiteral("b"));
        list.apply({QStringLiteral("c"), QStringLiteral("b")});
        QCOMPARE(made, 3);
        QCOMPARE(list.widget(QStringLiteral("b")), b);
        QCOMPARE(list.count(), 2);
        QCOMPARE(layout->itemAt(0)->widget(), list.widget(QStringLiteral("c")));
        QVERIFY(!list.widget(QStringLiteral("a")));
    }

    void identityRebuildsOnlyForANewKey()
    {
        test::UiEnvironment ui;
        int made = 0;
        IdentityHost host([&](const QString &k) { ++made; return new QLabel(k); });
        host.setIdentity(QStringLiteral("note-1"));
        QWidget *first = host.child();
        host.setIdentity(QStringLiteral("note-1"));
        QCOMPARE(host.child(), first);
        host.setIdentity(QStringLiteral("note-2"));
        QCOMPARE(made, 2);
    }

    void latestReportsRealChangesOnly()
    {
        Latest<int> latest;
        QVERIFY(latest.change(0)); // the first value counts
        QVERIFY(!latest.change(0));
        QVERIFY(latest.change(3));
        QCOMPARE(latest.value(), 3);
    }

    void watchingWithAndWithoutTheInitialValue()
    {
        QObject source;
        int seen = 0;
        watch(&source, &QObject::objectNameChanged, &source, [&] { ++seen; });
        QCOMPARE(seen, 1);
        watch(&source, &QObject::objectNameChanged, &source, [&] { ++seen; }, false);
        QCOMPARE(seen, 1);
        source.setObjectName(QStringLiteral("x"));
        QCOMPARE(seen, 3);
    }

    void aKeyedTaskCancelsTheOldKey()
    {
        QList<std::pair<int, KeyedTask<int>::Token>> started;
        KeyedTask<int> task([&](int key, KeyedTask<int>::Token token) -> QCoro::Task<void> {
            started.append({key, token});
            co_return;
        });
        task.setKey(1);
        task.setKey(1); // same key: not restarted
        task.setKey(2);
        QCOMPARE(started.size(), 2);
        QVERIFY(!*started[0].second);
        QVERIFY(task.isCurrent(started[1].second));
        task.cancel();
        QVERIFY(!*started[1].second);
    }

    void overlaysStayInsideTheWindow_data()
    {
        QTest::addColumn<Edge>("edge");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("placed");
        const QSize size(100, 40);
        QTest::newRow("below") << Edge::below << QRect(100, 100, 50, 20) << QRect(QPoint(74, 126), size);
        QTest::newRow("above") << Edge::above << QRect(100, 100, 50, 20) << QRect(QPoint(74, 54), size);
        QTest::newRow("above, clamped at the top") << Edge::above << QRect(100, 10, 50, 20) << QRect(QPoint(74, 0), size);
        QTest::newRow("trailing, clamped at the right") << Edge::trailing << QRect(360, 100, 30, 20) << QRect(QPoint(300, 89), size);
    }

    void overlaysStayInsideTheWindow()
    {
        QFETCH(Edge, edge);
        QFETCH(QRect, anchor);
        QFETCH(QRect, placed);
        QCOMPARE(OverlayHost::place(anchor, QSize(100, 40), edge, 6, QRect(0, 0, 400, 300)), placed);
    }

    void escapeClosesAnOverlay()
    {
        test::UiEnvironment ui;
        QWidget window;
        window.resize(400, 300);
        auto *anchor = new QLabel(QStringLiteral("anchor"), &window);
        anchor->move(100, 100);
        auto *overlay = new QLabel(QStringLiteral("overlay"));
        auto *host = new OverlayHost(overlay, anchor, Edge::below);
        window.show();
        host->show();
        QVERIFY(overlay->isVisible());
        QSignalSpy closed(host, &OverlayHost::closed);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!overlay->isVisible());
    }

    void announcements()
    {
        test::UiEnvironment ui;
        QWidget host;
        Announcer announcer(&host);
        QSignalSpy spy(&announcer, &Announcer::announced);
        announcer.announce(QStringLiteral("Task completed"));
        QCOMPARE(announcer.lastAnnouncement(), QStringLiteral("Task completed"));
        QCOMPARE(host.findChild<QWidget *>(QStringLiteral("mac.announcer"))->accessibleName(), QStringLiteral("Task completed"));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TestUiHelpers)
#include "tst_ui_helpers.moc"
