#include "Pacted/Shell/OverlayKeyOwnership.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

using namespace pacted;

namespace {

struct Window
{
    QWidget window;
    QLineEdit *field = new QLineEdit(QStringLiteral("abc def"), &window);
    QLineEdit *other = new QLineEdit(&window);
    QLineEdit *overlay = new QLineEdit(&window); // the overlay's search field
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(overlay);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        field->setFocus();
        field->setSelection(0, 3);
        QTRY_VERIFY(field->hasFocus());
    }
};

} // namespace

class TestShellKeyOwnership : public QObject
{
    Q_OBJECT
private slots:
    void releaseGivesFocusBackWithTheSelection()
    {
        test::UiEnvironment ui;
        Window w;
        MacOverlayKeyOwnership ownership;
        QVERIFY(ownership.take(w.overlay));
        QVERIFY(w.overlay->hasFocus());
        QVERIFY(ownership.isOwning());
        QVERIFY(ownership.take(w.overlay)); // a second take keeps the first prior focus
        QCOMPARE(ownership.prior()->widget.data(), w.field);
        QVERIFY(ownership.release());
        QVERIFY(w.field->hasFocus());
        QCOMPARE(w.field->selectedText(), QStringLiteral("abc"));
        QVERIFY(!ownership.isOwning());
    }

    void focusMovedMeanwhileStaysWhereItWent()
    {
        test::UiEnvironment ui;
        Window w;
        MacOverlayKeyOwnership ownership;
        QVERIFY(ownership.take(w.overlay));
        w.other->setFocus();
        QVERIFY(!ownership.release());
        QVERIFY(w.other->hasFocus());
    }

    void aSelectionThatNoLongerFitsIsLeftAlone()
    {
        test::UiEnvironment ui;
        Window w;
        w.field->setSelection(4, 3); // "def", ends at 7
        MacOverlayKeyOwnership ownership;
        QVERIFY(ownership.take(w.overlay));
        w.field->setText(QStringLiteral("abcde"));
        QVERIFY(ownership.release());
        QVERIFY(w.field->hasFocus());
        QCOMPARE(w.field->selectedText(), QString());
    }

    void rowsAreRestoredOnlyWhenTheyAllFit()
    {
        test::UiEnvironment ui;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QStandardItemModel model(12, 1);
        auto *list = new QListView(&window);
        list->setModel(&model);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        auto *overlay = new QLineEdit(&window);
        layout->addWidget(list);
        layout->addWidget(overlay);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        list->selectionModel()->select(model.index(11, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        MacOverlayKeyOwnership ownership;
        QVERIFY(ownership.take(overlay));
        list->selectionModel()->clearSelection();
        QVERIFY(ownership.release());
        QCOMPARE(list->selectionModel()->selectedRows().size(), 2);

        QVERIFY(ownership.take(overlay));
        list->selectionModel()->clearSelection();
        model.removeRows(10, 2); // row 11 is gone
        QVERIFY(ownership.release());
        QVERIFY(list->hasFocus());
        QCOMPARE(list->selectionModel()->selectedRows().size(), 0);
    }

    void tabIsContainedWhileOwned()
    {
        test::UiEnvironment ui;
        Window w;
        MacOverlayKeyOwnership ownership;
        QVERIFY(ownership.take(w.overlay));
        QTest::keyClick(w.overlay, Qt::Key_Tab);
        QVERIFY(w.overlay->hasFocus());
        QTest::keyClick(w.overlay, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w.overlay->hasFocus());
        int intercepted = 0;
        ownership.keyInterceptor = [&](QKeyEvent *e) { return e->key() == Qt::Key_Down && ++intercepted; };
        QTest::keyClick(w.overlay, Qt::Key_Down);
        QCOMPARE(intercepted, 1);
        ownership.containsTab = false;
        QTest::keyClick(w.overlay, Qt::Key_Tab);
        QVERIFY(!w.overlay->hasFocus());
    }
};

QTEST_MAIN(TestShellKeyOwnership)
#include "tst_shell_keyownership.moc"
