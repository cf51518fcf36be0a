#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/TemplateCard.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::ds;

Q_DECLARE_METATYPE(pacted::ds::TemplateCard::Bar)

namespace {

NoteTemplate templ(const QString &origin, std::optional<qint64> used, std::optional<QString> route, int slotCount = 0)
{
    NoteTemplate t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Decision record");
    t.noteShape = QStringLiteral("decision");
    t.origin = origin;
    t.used = used;
    t.routeTag = std::move(route);
    for (int i = 0; i < slotCount; ++i)
        t.skeleton.push_back(TemplateSlot{QStringLiteral("s%1").arg(i), QStringLiteral("paragraph")});
    return t;
}

TemplateSlot slot(const char *type, std::optional<bool> mono = std::nullopt)
{
    TemplateSlot s;
    s.type = QString::fromLatin1(type);
    s.mono = mono;
    return s;
}

} // namespace

class TestTemplateCard : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<std::optional<qint64>>("used");
        QTest::addColumn<std::optional<QString>>("route");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("label");
        QTest::newRow("own, used") << "user" << std::optional<qint64>(3) << std::optional<QString>("Work")
                                   << "used 3×" << "Decision record template, Work, used 3 times";
        QTest::newRow("own, never counted") << "user" << std::optional<qint64>() << std::optional<QString>()
                                            << "used 0×" << "Decision record template, decision, used 0 times";
        QTest::newRow("seed ignores its count") << "seed" << std::optional<qint64>(9) << std::optional<QString>("Work")
                                                << "a Pacted seed" << "Decision record template, Work";
    }

    void texts()
    {
        QFETCH(QString, origin);
        QFETCH(std::optional<qint64>, used);
        QFETCH(std::optional<QString>, route);
        QFETCH(QString, usage);
        QFETCH(QString, label);
        const NoteTemplate t = templ(origin, used, route);
        QCOMPARE(TemplateCard::usageLine(t), usage);
        QCOMPARE(TemplateCard::accessibilityLabel(t), label);
    }

    void sketchBars_data()
    {
        QTest::addColumn<TemplateSlot>("slot");
        QTest::addColumn<TemplateCard::Bar>("bar");
        QTest::newRow("heading") << slot("heading") << TemplateCard::Bar{{56, 6}, int(Token::ink), 0.22, false};
        QTest::newRow("todo outlined") << slot("todo") << TemplateCard::Bar{{60, 9}, int(Token::textSubtle), 1, true};
        QTest::newRow("quote") << slot("quote") << TemplateCard::Bar{{70, 6}, int(Token::highlightWash), 0.6, false};
        QTest::newRow("callout") << slot("callout") << TemplateCard::Bar{{64, 9}, int(Token::terracotta), 0.35, false};
        QTest::newRow("mono code") << slot("code", true) << TemplateCard::Bar{{44, 6}, int(Token::sageWash), 1, false};
        QTest::newRow("plain code") << slot("code") << TemplateCard::Bar{{84, 5}, int(Token::hairlineOverlay), 1, false};
        QTest::newRow("image") << slot("image", false) << TemplateCard::Bar{{84, 5}, int(Token::hairlineOverlay), 1, false};
    }

    void sketchBars()
    {
        QFETCH(TemplateSlot, slot);
        QFETCH(TemplateCard::Bar, bar);
        QVERIFY(TemplateCard::bar(slot) == bar);
    }

    void theSketchKeepsItsHeightAndFiveBars()
    {
        test::UiEnvironment ui;
        TemplateCard empty(templ(QStringLiteral("user"), 1, std::nullopt, 0), false);
        TemplateCard five(templ(QStringLiteral("user"), 1, std::nullopt, 5), false);
        TemplateCard eight(templ(QStringLiteral("user"), 1, std::nullopt, 8), false);
        // an empty skeleton keeps the 60 px sketch; five thin bars fit in it too
        QCOMPARE(empty.heightForWidth(200), five.heightForWidth(200));
        QCOMPARE(eight.heightForWidth(200), five.heightForWidth(200));
        TemplateCard routed(templ(QStringLiteral("user"), 1, QStringLiteral("Work"), 0), false);
        QVERIFY(routed.heightForWidth(200) > empty.heightForWidth(200));
    }

    void aTapHandsTheTemplateBack()
    {
        test::UiEnvironment ui;
        TemplateCard card(templ(QStringLiteral("seed"), std::nullopt, QStringLiteral("Work"), 3), true);
        card.resize(200, card.heightForWidth(200));
        QSignalSpy clicked(&card, &QAbstractButton::clicked);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(card.accessibleName(), QStringLiteral("Decision record template, Work"));
        test::snap(&card, QStringLiteral("template-card-seed"));
    }
};

QTEST_MAIN(TestTemplateCard)
#include "tst_ds_templatecard.moc"
