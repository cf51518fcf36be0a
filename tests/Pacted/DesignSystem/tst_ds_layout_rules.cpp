#include "Pacted/DesignSystem/Layouts.h"
#include "Pacted/DesignSystem/ShellPolicies.h"
#include "Pacted/DesignSystem/StagedReveal.h"
#include "Pacted/DesignSystem/TwoDetent.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QCoro/QCoroTask>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace pacted;
using namespace pacted::ds;

Q_DECLARE_METATYPE(pacted::ds::TwoDetentRelease)

namespace {
using Machine = StageTransition<QString>;
using Effect = Machine::Effect;

template<typename T>
T runSync(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto wrapper = [&]() -> QCoro::Task<void> { out = co_await std::move(task); };
    auto t = wrapper();
    for (int i = 0; i < 100 && !out; ++i)
        QCoreApplication::processEvents();
    return out.value();
}
} // namespace

class TestLayoutRules : public QObject
{
    Q_OBJECT
private slots:
    void railWrapsAtTheLimitWithTheSpacing()
    {
        const auto p = RailPlacement::make({{100, 20}, {100, 20}, {100, 30}}, 210, 10, 6);
        QCOMPARE(p.wrapped[1], QPointF(110, 0)); // 100 + 10 + 100 = 210 stays
        QCOMPARE(p.wrapped[2], QPointF(0, 26));
        QCOMPARE(p.wrappedSize, QSizeF(210, 56));
        QCOMPARE(p.lineSize, QSizeF(320, 30));
        QCOMPARE(p.wrappedRowCount(), 2);
    }

    void railEdges()
    {
        const auto none = RailPlacement::make({{100, 20}, {50, 10}}, 0, 10, 6);
        QCOMPARE(none.wrapped, none.line);
        QCOMPARE(none.wrappedSize, none.lineSize);
        const auto wide = RailPlacement::make({{300, 20}}, 100, 10, 6);
        QCOMPARE(wide.wrapped[0], QPointF(0, 0));
        QCOMPARE(wide.wrappedSize.width(), 300.0);
        const auto empty = RailPlacement::make({}, 100, 10, 6);
        QCOMPARE(empty.wrappedRowCount(), 0);
        QCOMPARE(empty.lineSize, QSizeF(0, 0));
    }

    void railMovesDownThenSideways_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QPointF>("third");
        QTest::newRow("0.25 halfway down") << 0.25 << QPointF(220, 13);
        QTest::newRow("0.5 in the row, not moved across") << 0.5 << QPointF(220, 26);
        QTest::newRow("0.75 halfway across") << 0.75 << QPointF(110, 26);
        QTest::newRow("1.5 is 1") << 1.5 << QPointF(0, 26);
        QTest::newRow("-1 is 0") << -1.0 << QPointF(220, 0);
        QTest::newRow("nan is 0") << std::nan("") << QPointF(220, 0);
    }

    void railMovesDownThenSideways()
    {
        QFETCH(double, progress);
        QFETCH(QPointF, third);
        const auto p = RailPlacement::make({{100, 20}, {100, 20}, {100, 30}}, 210, 10, 6);
        QCOMPARE(p.position(2, progress), third);
    }

    void progressiveReveal()
    {
        QCOMPARE(ProgressiveRevealLayout::revealedSize({200, 80}, 0), QSizeF(200, 0));
        QCOMPARE(ProgressiveRevealLayout::revealedSize({200, 80}, 0.5), QSizeF(200, 40));
        QCOMPARE(ProgressiveRevealLayout::revealedSize({200, 80}, 2), QSizeF(200, 80));
        ProgressiveRevealLayout empty;
        QCOMPARE(empty.sizeHint(), QSize(0, 0));
    }

    void wrapLayout_data()
    {
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QPointF>>("origins");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("open width: one line") << QList<double>{40, 50} << -1.0 << QList<QPointF>{{0, 0}, {48, 0}} << QSizeF(98, 20);
        QTest::newRow("exact fit stays") << QList<double>{40, 52} << 100.0 << QList<QPointF>{{0, 0}, {48, 0}} << QSizeF(100, 20);
        QTest::newRow("wraps") << QList<double>{40, 53} << 100.0 << QList<QPointF>{{0, 0}, {0, 24}} << QSizeF(100, 44);
        QTest::newRow("too wide is narrowed and alone") << QList<double>{150, 10} << 100.0 << QList<QPointF>{{0, 0}, {0, 44}} << QSizeF(100, 64);
        QTest::newRow("nothing") << QList<double>{} << 100.0 << QList<QPointF>{} << QSizeF(100, 0);
        QTest::newRow("nothing, open") << QList<double>{} << -1.0 << QList<QPointF>{} << QSizeF(0, 0);
    }

    void wrapLayout()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, width);
        QFETCH(QList<QPointF>, origins);
        QFETCH(QSizeF, size);
        // Narrowed children become two lines tall (40 high).
        const auto p = WrapPlacement::make(
            size_t(widths.size()), [&](size_t i) { return QSizeF(widths[qsizetype(i)], 20); },
            [](size_t, double w) { return QSizeF(w, 40); }, width, 8, 4);
        QCOMPARE(p.size, size);
        for (qsizetype i = 0; i < origins.size(); ++i)
            QCOMPARE(p.frames[size_t(i)].topLeft(), origins[i]);
    }

    void cardLayoutWidths()
    {
        QCOMPARE(TodayCardLayout::columnWidth(1000), 312.0);
        QCOMPARE(TodayCardLayout::pageWidth(1000), 720.0);
        QCOMPARE(TodayCardLayout::pageWidth(700), 628.0);
    }

    void stagedRevealMachine_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("phase");
        QTest::addColumn<qint64>("generation");
        // script: "r:X" request, "R:X" reduced request, "l:G" leave done, "e:G" enter done
        QTest::newRow("A to B starts a fade-out") << QStringList{"r:B"} << "A" << "B" << int(Machine::Phase::leaving) << qint64(1);
        QTest::newRow("A-B-A turns into a fade-in") << QStringList{"r:B", "r:A"} << "A" << "A" << int(Machine::Phase::entering) << qint64(2);
        QTest::newRow("the stale leave does nothing") << QStringList{"r:B", "r:A", "l:1"} << "A" << "A" << int(Machine::Phase::entering) << qint64(2);
        QTest::newRow("A-B-C lands on C") << QStringList{"r:B", "r:C", "l:1"} << "C" << "C" << int(Machine::Phase::entering) << qint64(2);
        QTest::newRow("enter settles") << QStringList{"r:B", "l:1", "e:2"} << "B" << "B" << int(Machine::Phase::settled) << qint64(2);
        QTest::newRow("stale enter ignored") << QStringList{"r:B", "l:1", "e:1"} << "B" << "B" << int(Machine::Phase::entering) << qint64(2);
        QTest::newRow("entering then another stage") << QStringList{"r:B", "l:1", "r:C"} << "B" << "C" << int(Machine::Phase::leaving) << qint64(3);
        QTest::newRow("reduced lands at once") << QStringList{"r:B", "R:C"} << "C" << "C" << int(Machine::Phase::settled) << qint64(2);
        QTest::newRow("reduced same stage changes nothing") << QStringList{"R:A"} << "A" << "A" << int(Machine::Phase::settled) << qint64(0);
    }

    void stagedRevealMachine()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, displayed);
        QFETCH(QString, target);
        QFETCH(int, phase);
        QFETCH(qint64, generation);
        Machine m(QStringLiteral("A"));
        for (const QString &step : script) {
            const QString arg = step.mid(2);
            switch (step.at(0).toLatin1()) {
            case 'r': m.request(arg, false); break;
            case 'R': m.request(arg, true); break;
            case 'l': m.leaveFinished(arg.toLongLong()); break;
            case 'e': m.enterFinished(arg.toLongLong()); break;
            }
        }
        QCOMPARE(m.displayed, displayed);
        QCOMPARE(m.target, target);
        QCOMPARE(int(m.phase), phase);
        QCOMPARE(m.generation, generation);
    }

    void stagedRevealView()
    {
        test::UiEnvironment ui;
        QStringList made;
        StagedReveal reveal(QStringLiteral("A"), [&](const QString &s) {
            made << s;
            return new QLabel(s);
        });
        reveal.resize(200, 60);
        reveal.show();
        QList<bool> settled;
        connect(&reveal, &StagedReveal::statusChanged, &reveal, [&](const QString &, const QString &, bool s) { settled << s; });
        reveal.setStage(QStringLiteral("B"));
        QVERIFY(reveal.content()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(settled, QList<bool>{false});
        QVERIFY(reveal.signpost().isOpen());
        QTRY_COMPARE(reveal.machine().displayed, QStringLiteral("B"));
        QTRY_VERIFY(reveal.machine().isSettled());
        // One performance interval for the whole change, closed once settled.
        QVERIFY(!reveal.signpost().isOpen());
        QCOMPARE(reveal.signpost().begun(), 1);
        QCOMPARE(reveal.signpost().ended(), 1);
        QCOMPARE(made, (QStringList{"A", "B"}));
        QVERIFY(!reveal.content()->testAttribute(Qt::WA_TransparentForMouseEvents));

        ui.setReduceMotion(true);
        reveal.setStage(QStringLiteral("C"));
        QVERIFY(reveal.machine().isSettled());
        QCOMPARE(reveal.contentOpacity(), 1.0);
        QCOMPARE(made.last(), QStringLiteral("C"));
    }

    void handOffCueFiresOnce()
    {
        HandOffCue cue;
        int runs = 0;
        cue.fire(); // nothing armed
        cue.arm([&] { ++runs; });
        cue.fire();
        cue.fire();
        QTRY_COMPARE(runs, 1);
        QTest::qWait(200);
        QCOMPARE(runs, 1);
        QVERIFY(std::holds_alternative<std::monostate>(LayerHandoff::leaveAnimation(true)));
        QVERIFY(std::holds_alternative<Timing>(LayerHandoff::enterAnimation(false)));
    }

    void sheetRelease_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<TwoDetentRelease>("release");
        QTest::newRow("slow at the midpoint: second") << 730.0 << 0.0 << TwoDetentRelease::settle(TwoDetent::second);
        QTest::newRow("slow below: first") << 729.9 << 0.0 << TwoDetentRelease::settle(TwoDetent::first);
        QTest::newRow("low and still: dismiss") << 400.0 << 0.0 << TwoDetentRelease::dismiss();
        QTest::newRow("low but rising: first") << 400.0 << 10.0 << TwoDetentRelease::settle(TwoDetent::first);
        QTest::newRow("downward fling near first: dismiss") << 530.0 << -500.0 << TwoDetentRelease::dismiss();
        QTest::newRow("downward fling above the tolerance") << 531.0 << -500.0 << TwoDetentRelease::settle(TwoDetent::first);
        QTest::newRow("450 is no fling") << 600.0 << 450.0 << TwoDetentRelease::settle(TwoDetent::first);
        QTest::newRow("upward fling") << 600.0 << 451.0 << TwoDetentRelease::settle(TwoDetent::second);
    }

    void sheetRelease()
    {
        QFETCH(double, height);
        QFETCH(double, velocity);
        QFETCH(TwoDetentRelease, release);
        QVERIFY(TwoDetentGeometry(1000).release(height, velocity) == release);
    }

    void sheetGeometry()
    {
        const TwoDetentGeometry g(1000);
        QCOMPARE(g.height(TwoDetent::first), 520.0);
        QCOMPARE(g.height(TwoDetent::second), 940.0);
        QVERIFY(std::abs(g.constrainedHeight(1000) - 949.79) < 0.01);
        QCOMPARE(g.constrainedHeight(100), 286.0);
        QCOMPARE(TwoDetentGeometry(0).screenHeight, 1.0);
        QCOMPARE(g.progress(730), 0.5);
        QCOMPARE(TwoDetentGeometry::doubledProgress(0.5), 1.0);
        QCOMPARE(TwoDetentGeometry::pinnedProgress(true, 0.1), 1.0);
        QCOMPARE(twoDetentFromRaw(QStringLiteral("Second")), std::optional<TwoDetent>());
    }

    void sheetCues()
    {
        TwoDetentCueTracker t(TwoDetent::first);
        QCOMPARE(t.noteLift(-10), std::optional<TwoDetentCue>());
        QCOMPARE(t.noteLift(4), std::optional(TwoDetentCue::lift));
        QCOMPARE(t.noteLift(40), std::optional<TwoDetentCue>());
        QCOMPARE(t.noteDetent(TwoDetent::first), std::optional<TwoDetentCue>());
        QCOMPARE(t.noteDetent(TwoDetent::second), std::optional(TwoDetentCue::boundary));
        t.reset();
        QCOMPARE(t.noteDetent(TwoDetent::second), std::optional(TwoDetentCue::boundary));
        QCOMPARE(t.noteLift(5), std::optional(TwoDetentCue::lift));
    }

    void scrollHandoffLatches()
    {
        TwoDetentScrollHandoff h;
        QCOMPARE(h.resolve(true, true, 5), TwoDetentScrollHandoff::Owner::sheet);
        QCOMPARE(h.resolve(true, false, -50), TwoDetentScrollHandoff::Owner::sheet);
        QCOMPARE(h.translationSinceLatch(12), 7.0);
        TwoDetentScrollHandoff c;
        QCOMPARE(c.resolve(true, true, -3), TwoDetentScrollHandoff::Owner::content);
        QCOMPARE(TwoDetentScrollHandoff().resolve(false, false, -3), TwoDetentScrollHandoff::Owner::sheet);
    }

    void signOut_data()
    {
        QTest::addColumn<QList<bool>>("currentAnswers"); // isCurrent, in call order
        QTest::addColumn<QList<bool>>("sameUserAnswers");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("stale before clean-up") << QList<bool>{false} << QList<bool>{} << true << int(ShellSignOutPolicy::Outcome::staleAccount) << QStringList{};
        QTest::newRow("clean-up fails, same user") << QList<bool>{true} << QList<bool>{true} << false << int(ShellSignOutPolicy::Outcome::refused) << QStringList{"clear"};
        QTest::newRow("clean-up fails, user gone") << QList<bool>{true} << QList<bool>{false} << false << int(ShellSignOutPolicy::Outcome::staleAccount) << QStringList{"clear"};
        QTest::newRow("account changes after step one") << QList<bool>{true, true, false} << QList<bool>{} << true << int(ShellSignOutPolicy::Outcome::staleAccount) << QStringList{"clear", "one"};
        QTest::newRow("user gone before the last step") << QList<bool>{true, true, true} << QList<bool>{false} << true << int(ShellSignOutPolicy::Outcome::staleAccount) << QStringList{"clear", "one", "two"};
        QTest::newRow("signed out") << QList<bool>{true, true, true} << QList<bool>{true} << true << int(ShellSignOutPolicy::Outcome::signedOut) << QStringList{"clear", "one", "two", "three"};
    }

    void signOut()
    {
        QFETCH(QList<bool>, currentAnswers);
        QFETCH(QList<bool>, sameUserAnswers);
        QFETCH(bool, cleared);
        QFETCH(int, outcome);
        QFETCH(QStringList, ran);
        QStringList steps;
        auto step = [&steps](QString name) {
            return [&steps, name]() -> QCoro::Task<void> {
                steps << name;
                co_return;
            };
        };
        const auto result = runSync(ShellSignOutPolicy::run(
            true, [&] { return currentAnswers.takeFirst(); }, [&] { return sameUserAnswers.takeFirst(); },
            [&](bool flag) -> QCoro::Task<bool> {
                steps << QStringLiteral("clear");
                co_return flag && cleared;
            },
            step(QStringLiteral("one")), step(QStringLiteral("two")), step(QStringLiteral("three"))));
        QCOMPARE(int(result), outcome);
        QCOMPARE(steps, ran);
    }

    void transientContent()
    {
        using C = ShellTransientPolicy::Content;
        QCOMPARE(ShellTransientPolicy::content(true, true, true, true), C::none);
        QCOMPARE(ShellTransientPolicy::content(false, true, true, false), C::receipt);
        QCOMPARE(ShellTransientPolicy::content(false, false, true, true), C::celebration);
        QCOMPARE(ShellTransientPolicy::content(false, false, false, true), C::reminder);
        QCOMPARE(ShellTransientPolicy::content(false, false, false, false), C::none);
        QVERIFY(!ShellTransientPolicy::isSameKey(QString(), QString()));
        QVERIFY(ShellTransientPolicy::isSameKey(QStringLiteral("k"), QStringLiteral("k")));
    }
};

QTEST_MAIN(TestLayoutRules)
#include "tst_ds_layout_rules.moc"
