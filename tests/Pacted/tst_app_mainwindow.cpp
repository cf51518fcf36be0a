#include "Pacted/MacMainWindow.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensAtItsDefaultSizeWithTheProductTitle()
    {
        pacted::MacMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(qApp->topLevelWidgets().contains(&window));
        QCOMPARE(window.objectName(), QStringLiteral("mac.window.main"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Pacted"));
        QCOMPARE(window.size(), QSize(1240, 820));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_app_mainwindow.moc"
