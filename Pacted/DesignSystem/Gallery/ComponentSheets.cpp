#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/DesignSystem/Areas.h"
#include "Pacted/DesignSystem/Brand.h"
#include "Pacted/DesignSystem/EstimateMenu.h"
#include "Pacted/DesignSystem/GenderInput.h"
#include "Pacted/DesignSystem/MakeRoom.h"
#include "Pacted/DesignSystem/TemplateCard.h"
#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Scaffold.h"
#include "Pacted/DesignSystem/Scroller.h"
#include "Pacted/DesignSystem/Symbols.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace pacted::gallery {

namespace {

void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &enter);
}

void press(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Every state of a button: normal, hover, pressed, disabled, focus.
template<typename Make>
void states(Sheet *s, const QString &heading, Make make)
{
    s->row(heading);
    s->add(QStringLiteral("normal"), make());
    s->add(QStringLiteral("hover"), make())->setObjectName(QStringLiteral("gallery.hover"));
    s->add(QStringLiteral("pressed"), make())->setObjectName(QStringLiteral("gallery.press"));
    QWidget *disabled = s->add(QStringLiteral("disabled"), make());
    disabled->setEnabled(false);
    s->add(QStringLiteral("focus"), make())->setObjectName(QStringLiteral("gallery.focus"));
}

void poseStates(Sheet *s)
{
    for (QWidget *w : s->findChildren<QWidget *>(QStringLiteral("gallery.hover")))
        hover(w);
    for (QWidget *w : s->findChildren<QWidget *>(QStringLiteral("gallery.press")))
        press(w);
}

QWidget *framed(QWidget *inner, int width)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(inner);
    box->setFixedWidth(width);
    return box;
}

} // namespace

QList<SheetSpec> componentSheets()
{
    QList<SheetSpec> out;

    out.append({QStringLiteral("components"),
                [] {
                    auto *s = new Sheet(QStringLiteral("Shared components"));
                    s->row(QStringLiteral("ring progress"));
                    for (double p : {0.0, 0.35, 0.8, 1.0})
                        s->add(QStringLiteral("%1 %").arg(int(p * 100)),
                               new ds::RingProgress(p, 36, 4, ds::Token::deepGreen, ds::Token::hairlineOverlay));
                    s->row(QStringLiteral("progress track, area dots, chips"));
                    auto *track = new ds::ProgressTrack(0.62, 6, ds::Token::ink, ds::Token::hairlineOverlay);
                    track->setFixedWidth(160);
                    s->add(QStringLiteral("62 %"), track);
                    s->add(QStringLiteral("area dot"), new ds::AreaDot(QStringLiteral("health"), 10));
                    s->add(QStringLiteral("unknown area"), new ds::AreaDot(std::nullopt, 10));
                    s->add(QStringLiteral("chip"), new ds::Chip(QStringLiteral("Due today"),
                                                                 ds::color(ds::Token::terracotta, ds::Appearance::Light)));
                    s->add(QStringLiteral("empty hint"), new ds::EmptyHint(ds::sym("tray"), QStringLiteral("Nothing planned yet")));
                    states(s, QStringLiteral("filter pill"), [] {
                        return new ds::FilterPill(QStringLiteral("This week"), std::nullopt, false, true, false);
                    });
                    s->row(QStringLiteral("filter pill, other forms"));
                    s->add(QStringLiteral("selected with mark"),
                           new ds::FilterPill(QStringLiteral("This week"), std::nullopt, false, true, true));
                    s->add(QStringLiteral("icon only"), new ds::FilterPill(QStringLiteral("Today"), ds::sym("sun.max"), true, false, false));
                    s->add(QStringLiteral("icon only, selected"),
                           new ds::FilterPill(QStringLiteral("Today"), ds::sym("sun.max"), true, false, true));
                    states(s, QStringLiteral("primary button"), [] {
                        return new ds::ActionButton(ds::ActionButton::Kind::primary, QStringLiteral("Continue"));
                    });
                    states(s, QStringLiteral("secondary button"), [] {
                        return new ds::ActionButton(ds::ActionButton::Kind::secondary, QStringLiteral("Not now"),
                                                    ds::sym("arrow.uturn.backward"));
                    });
                    s->row(QStringLiteral("section header and hovered row"));
                    s->add(QStringLiteral("header with action"),
                           framed(new ds::SectionHeader(QStringLiteral("Up next"), QStringLiteral("See all"), [] {}), 260));
                    auto *row = new QLabel(QStringLiteral("   Weekly review"));
                    row->setFixedSize(220, 32);
                    ds::RowHover::attach(row, true, 11);
                    row->setObjectName(QStringLiteral("gallery.hover"));
                    s->add(QStringLiteral("row, hovered"), row);
                    s->row(QStringLiteral("cards"));
                    for (bool raised : {false, true}) {
                        auto *card = new ds::Card(16, 14, raised);
                        auto *l = new QVBoxLayout(card);
                        l->setContentsMargins(16, 16, 16, 16);
                        l->addWidget(new QLabel(raised ? QStringLiteral("Raised card") : QStringLiteral("Card")));
                        card->setFixedSize(200, 90);
                        // Room for the shadows, which lie outside the card.
                        auto *room = new QWidget;
                        auto *rl = new QVBoxLayout(room);
                        rl->setContentsMargins(40, 24, 40, 56);
                        rl->addWidget(card);
                        s->add(raised ? QStringLiteral("raised (28 corners)") : QStringLiteral("flat"), room);
                    }
                    return s;
                },
                [](Sheet *s) {
                    poseStates(s);
                    for (QWidget *w : s->findChildren<QWidget *>(QStringLiteral("gallery.focus")))
                        w->setFocus(Qt::TabFocusReason);
                }});

    out.append({QStringLiteral("scroller"),
                [] {
                    auto *s = new Sheet(QStringLiteral("Scroller"));
                    s->row(QStringLiteral("phases"));
                    for (const char *phase : {"rest", "scrolling", "hover", "drag"}) {
                        auto *area = new QScrollArea;
                        auto *content = new QLabel(QStringLiteral("A long page\n").repeated(60));
                        area->setWidget(content);
                        ds::installScroller(area);
                        area->setFixedSize(160, 180);
                        area->setObjectName(QStringLiteral("gallery.scroll.%1").arg(QLatin1String(phase)));
                        s->add(QString::fromLatin1(phase), area);
                    }
                    return s;
                },
                [](Sheet *s) {
                    const auto bar = [s](const char *phase) {
                        auto *area = s->findChild<QScrollArea *>(QStringLiteral("gallery.scroll.%1").arg(QLatin1String(phase)));
                        return area->verticalScrollBar();
                    };
                    bar("scrolling")->setValue(120);
                    hover(bar("hover"));
                    press(bar("drag"));
                }});

    out.append({QStringLiteral("brand"), [] {
                    auto *s = new Sheet(QStringLiteral("Brand"));
                    s->row(QStringLiteral("seal"));
                    s->add(QStringLiteral("flat 24"), new ds::BrandMark(24, ds::Brand::SealStyle::automatic));
                    s->add(QStringLiteral("dimensional 56"), new ds::BrandMark(56, ds::Brand::SealStyle::automatic));
                    s->row(QStringLiteral("wordmark"));
                    s->add(QStringLiteral("automatic"), new ds::BrandWordmark(160, ds::Brand::WordmarkTone::automatic));
                    s->add(QStringLiteral("navy"), new ds::BrandWordmark(160, ds::Brand::WordmarkTone::navy));
                    s->row(QStringLiteral("lockup and reveal"));
                    s->add(QStringLiteral("lockup"), new ds::BrandLockup(220, false));
                    s->add(QStringLiteral("reveal, settled"), new ds::BrandReveal(220));
                    return s;
                }});

    out.append({QStringLiteral("scaffold"), [] {
                    auto *s = new Sheet(QStringLiteral("Surface scaffold"));
                    s->row(QStringLiteral("title beside subtitle, cards, scroller"));
                    auto *page = new ds::SurfaceScaffold(
                        {QStringLiteral("Goals"), QStringLiteral("what you are building this season"), 16, 560, false});
                    page->content()->addWidget(new ds::SectionHeader(QStringLiteral("This season"), QStringLiteral("Add"), [] {}));
                    for (int i = 0; i < 4; ++i) {
                        auto *card = new ds::Card(16, 18, i == 0);
                        auto *l = new QVBoxLayout(card);
                        l->addWidget(new QLabel(QStringLiteral("Goal %1").arg(i + 1)));
                        card->setMinimumHeight(80);
                        page->content()->addWidget(card);
                    }
                    page->setFixedSize(680, 420);
                    s->add(QStringLiteral("scaffold"), page);
                    s->row(QStringLiteral("glow ground"));
                    auto *glow = new ds::SurfaceGlowBackground;
                    glow->setFixedSize(400, 200);
                    s->add(QStringLiteral("sign-in ground"), glow);
                    return s;
                }});

    out.append({QStringLiteral("areas-and-templates"), [] {
                    auto *s = new Sheet(QStringLiteral("Areas, estimate and templates"));
                    s->row(QStringLiteral("areas management"));
                    std::vector<AreaDef> areas = {
                        AreaDef{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#3A5BA0")},
                        AreaDef{QStringLiteral("health"), QStringLiteral("Health"), QStringLiteral("#B0567A"), std::nullopt,
                                QStringLiteral("Sleep, runs, the physio on Thursdays, anything that keeps me moving and rested.")},
                        AreaDef{QStringLiteral("family"), QStringLiteral("Family"), QStringLiteral("#6E7B4F")},
                    };
                    auto *view = new ds::AreasManagementView(areas, 1);
                    view->addField()->setText(QStringLiteral("health"));
                    view->add();
                    view->setFixedWidth(460);
                    s->add(QStringLiteral("with a refused add"), view);
                    s->row(QStringLiteral("task estimate"));
                    s->add(QStringLiteral("no estimate"), new ds::TaskEstimateMenu(std::nullopt));
                    s->add(QStringLiteral("90 minutes"), new ds::TaskEstimateMenu(90));
                    s->row(QStringLiteral("template cards"));
                    const auto make = [](const QString &origin, bool faded) {
                        NoteTemplate t;
                        t.id = origin;
                        t.name = QStringLiteral("Decision record");
                        t.noteShape = QStringLiteral("decision");
                        t.origin = origin;
                        t.used = 4;
                        t.icon = QStringLiteral("⚖");
                        t.routeTag = QStringLiteral("Work · Decisions");
                        for (const char *type : {"heading", "paragraph", "todo", "quote", "callout", "code"}) {
                            TemplateSlot slot;
                            slot.type = QString::fromLatin1(type);
                            t.skeleton.push_back(slot);
                        }
                        auto *card = new ds::TemplateCard(t, faded);
                        card->setFixedSize(200, card->heightForWidth(200));
                        return card;
                    };
                    s->add(QStringLiteral("yours"), make(QStringLiteral("user"), false));
                    s->add(QStringLiteral("seed, faded"), make(QStringLiteral("seed"), true));
                    s->row(QStringLiteral("gender input"));
                    auto *none = new ds::GenderInput({});
                    none->setFixedWidth(320);
                    s->add(QStringLiteral("no answer"), none);
                    auto *other = new ds::GenderInput({QStringLiteral("other"), QStringLiteral("Nonbinary")});
                    other->setFixedWidth(320);
                    s->add(QStringLiteral("other, with own words"), other);
                    s->row(QStringLiteral("make room"));
                    auto *room = new ds::MakeRoomView;
                    std::vector<NoteTemplate> yours, seeds;
                    for (int i = 0; i < 3; ++i) {
                        NoteTemplate t;
                        t.id = QStringLiteral("y%1").arg(i);
                        t.name = QStringList{QStringLiteral("Client call"), QStringLiteral("Weekly review"), QStringLiteral("1:1")}[i];
                        t.origin = QStringLiteral("user");
                        t.used = 3 - i;
                        t.noteShape = QStringLiteral("meeting");
                        t.skeleton = {TemplateSlot{QStringLiteral("h"), QStringLiteral("heading")},
                                      TemplateSlot{QStringLiteral("t"), QStringLiteral("todo")}};
                        yours.push_back(t);
                        t.id = QStringLiteral("s%1").arg(i);
                        t.origin = QStringLiteral("seed");
                        t.category = i == 2 ? QStringLiteral("Daily") : QStringLiteral("Work");
                        t.name = QStringList{QStringLiteral("Meeting notes"), QStringLiteral("Decision record"), QStringLiteral("Daily log")}[i];
                        seeds.push_back(t);
                    }
                    room->setLibrary(seeds, yours, false, false);
                    room->setFixedSize(760, 640);
                    s->add(QStringLiteral("yours and seeds"), room);
                    return s;
                }});

    return out;
}

} // namespace pacted::gallery
