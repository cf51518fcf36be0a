#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/DesignSystem/CheckBox.h"
#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Indicators.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Palettes.h"
#include "Pacted/DesignSystem/Pill.h"
#include "Pacted/DesignSystem/PillText.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/DesignSystem/Toast.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace pacted::gallery {

namespace {

// A token swatch: the colour over the canvas, with its name.
class Swatch : public QWidget
{
public:
    explicit Swatch(ds::Token token, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_token(token)
    {
        setFixedSize(150, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(0, 4, 36, 36);
        p.fillPath(ds::continuousRect(chip, 8), ds::color(m_token, this));
        ds::strokeInside(p, chip, 8, ds::color(ds::Token::hairlineStrong, this), 0.5);
        p.setFont(ds::sans(11, QFont::Medium));
        p.setPen(ds::color(ds::Token::slateInk, this));
        p.drawText(QRectF(44, 0, width() - 44, height()), Qt::AlignVCenter | Qt::TextWordWrap, ds::tokenName(m_token));
    }

private:
    ds::Token m_token;
};

class SymbolStrip : public QWidget
{
public:
    SymbolStrip(QStringList names, ds::Symbols::Weight weight, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_names(std::move(names))
        , m_weight(weight)
    {
        setFixedSize(int(m_names.size()) * 28, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (qsizetype i = 0; i < m_names.size(); ++i)
            ds::Symbols::paint(p, QRectF(i * 28, 2, 20, 20), m_names[i], ds::color(ds::Token::ink, this), m_weight);
    }

private:
    QStringList m_names;
    ds::Symbols::Weight m_weight;
};

QLabel *text(const QString &s, const QFont &font)
{
    auto *l = new QLabel(s);
    l->setFont(font);
    return l;
}

void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &enter);
}

} // namespace

QList<SheetSpec> designSheets()
{
    QList<SheetSpec> out;

    out.append({QStringLiteral("colors"), [] {
                    auto *s = new Sheet(QStringLiteral("Colour tokens"));
                    s->row(QStringLiteral("tokens"));
                    int n = 0;
                    for (ds::Token t : ds::allTokens()) {
                        s->add(QString(), new Swatch(t));
                        if (++n % 6 == 0)
                            s->row(QString());
                    }
                    return s;
                }});

    out.append({QStringLiteral("type"), [] {
                    auto *s = new Sheet(QStringLiteral("Faces and ramps"));
                    int n = 0;
                    for (const QString &face : ds::Faces::all()) {
                        if (n++ % 4 == 0)
                            s->row(n == 1 ? QStringLiteral("faces") : QString());
                        s->add(face, text(QStringLiteral("Plan the day 0123456789"), ds::font(face, 18)));
                    }
                    s->row(QStringLiteral("display and eyebrow"));
                    QFont display = ds::title(34, ds::DisplayWeight::light);
                    ds::applyDisplayTracking(display, 34);
                    s->add(QStringLiteral("title light 34, tracked"), text(QStringLiteral("Today"), display));
                    s->add(QStringLiteral("eyebrow 10.5"), text(QStringLiteral("Add an area"), ds::eyebrow(10.5)));
                    s->add(QStringLiteral("monospaced digits 12"), text(QStringLiteral("10:45 – 11:30"), ds::monospacedDigits(12)));
                    return s;
                }});

    out.append({QStringLiteral("symbols"), [] {
                    auto *s = new Sheet(QStringLiteral("Symbols"));
                    QStringList names;
                    for (const auto &[name, entry] : ds::Symbols::table())
                        names << name;
                    for (auto weight : {ds::Symbols::Weight::regular, ds::Symbols::Weight::bold, ds::Symbols::Weight::fill}) {
                        s->row(weight == ds::Symbols::Weight::regular ? QStringLiteral("regular")
                               : weight == ds::Symbols::Weight::bold  ? QStringLiteral("bold")
                                                                      : QStringLiteral("fill"));
                        for (qsizetype i = 0; i < names.size(); i += 16)
                            s->add(QString(), new SymbolStrip(names.mid(i, 16), weight));
                    }
                    return s;
                }});

    out.append({QStringLiteral("checkbox"),
                [] {
                    auto *s = new Sheet(QStringLiteral("Check box"));
                    const QList<std::pair<QString, ds::CheckBoxMetrics>> presets = {
                        {QStringLiteral("inspectorTitle"), ds::CheckBoxMetrics::inspectorTitle()},
                        {QStringLiteral("step"), ds::CheckBoxMetrics::step()},
                        {QStringLiteral("standard"), ds::CheckBoxMetrics::standard()},
                        {QStringLiteral("rowRegular"), ds::CheckBoxMetrics::rowRegular()},
                        {QStringLiteral("rowCompact"), ds::CheckBoxMetrics::rowCompact()},
                        {QStringLiteral("replanSheet"), ds::CheckBoxMetrics::replanSheet()},
                        {QStringLiteral("cardStage"), ds::CheckBoxMetrics::cardStage()},
                        {QStringLiteral("openedCard"), ds::CheckBoxMetrics::openedCard()},
                        {QStringLiteral("rowRegularDashed"), ds::CheckBoxMetrics::rowRegularDashed()},
                        {QStringLiteral("rowCompactDashed"), ds::CheckBoxMetrics::rowCompactDashed()},
                    };
                    for (const auto &[name, metrics] : presets) {
                        s->row(name);
                        auto *undone = new ds::CheckBoxGlyph(metrics);
                        undone->setFixedSize(int(metrics.hitWidth), int(metrics.hitHeight));
                        s->add(QStringLiteral("undone"), undone);
                        auto *done = new ds::CheckBoxGlyph(metrics);
                        done->setFixedSize(int(metrics.hitWidth), int(metrics.hitHeight));
                        done->setDone(true);
                        s->add(QStringLiteral("done"), done);
                        auto *hovered = new ds::CheckBoxGlyph(metrics);
                        hovered->setObjectName(QStringLiteral("gallery.hover"));
                        hovered->setFixedSize(int(metrics.hitWidth), int(metrics.hitHeight));
                        s->add(metrics.hoverEmphasis ? QStringLiteral("hover") : QStringLiteral("hover (no emphasis)"), hovered);
                        auto *resting = new ds::CheckBoxGlyph(metrics);
                        resting->setFixedSize(int(metrics.hitWidth), int(metrics.hitHeight));
                        resting->setRestingFill(ds::color(ds::Token::highlightWash, ds::Appearance::Light));
                        s->add(QStringLiteral("resting fill"), resting);
                    }
                    return s;
                },
                [](Sheet *s) {
                    for (auto *g : s->findChildren<ds::CheckBoxGlyph *>(QStringLiteral("gallery.hover")))
                        g->setHovering(true);
                }});

    out.append({QStringLiteral("pills"),
                [] {
                    auto *s = new Sheet(QStringLiteral("Pills"));
                    for (auto tone : {ds::PillButton::Tone::tone, ds::PillButton::Tone::outline, ds::PillButton::Tone::quiet}) {
                        const QString toneName = tone == ds::PillButton::Tone::tone      ? QStringLiteral("tone")
                                                 : tone == ds::PillButton::Tone::outline ? QStringLiteral("outline")
                                                                                         : QStringLiteral("quiet");
                        for (auto size : {ds::PillButton::Size::regular, ds::PillButton::Size::small}) {
                            s->row(toneName + (size == ds::PillButton::Size::regular ? QStringLiteral(" · regular")
                                                                                     : QStringLiteral(" · small")));
                            s->add(QStringLiteral("normal"), new ds::PillButton(QStringLiteral("Plan my day"), tone, size));
                            auto *h = new ds::PillButton(QStringLiteral("Plan my day"), tone, size);
                            h->setObjectName(QStringLiteral("gallery.hover"));
                            s->add(QStringLiteral("hover"), h);
                            auto *d = new ds::PillButton(QStringLiteral("Plan my day"), tone, size);
                            d->setEnabled(false);
                            s->add(QStringLiteral("disabled"), d);
                            auto *i = new ds::PillButton(QStringLiteral("Add"), tone, size);
                            i->setSymbol(ds::sym("plus"));
                            s->add(QStringLiteral("with symbol"), i);
                        }
                    }
                    return s;
                },
                [](Sheet *s) {
                    for (auto *b : s->findChildren<ds::PillButton *>(QStringLiteral("gallery.hover")))
                        hover(b);
                }});

    out.append({QStringLiteral("toggles"), [] {
                    auto *s = new Sheet(QStringLiteral("Switches and glass"));
                    s->row(QStringLiteral("switch"));
                    auto *off = new ds::SwitchToggle(QStringLiteral("Use cloud AI"));
                    off->setFixedWidth(260);
                    s->add(QStringLiteral("off"), off);
                    auto *on = new ds::SwitchToggle(QStringLiteral("Use cloud AI"));
                    on->setFixedWidth(260);
                    on->setChecked(true);
                    s->add(QStringLiteral("on"), on);
                    auto *disabled = new ds::SwitchToggle(QStringLiteral("Use cloud AI"));
                    disabled->setFixedWidth(260);
                    disabled->setChecked(true);
                    disabled->setEnabled(false);
                    s->add(QStringLiteral("disabled"), disabled);
                    auto *stacked = new ds::SwitchToggle(QStringLiteral("Use cloud AI"));
                    stacked->setStacked(true);
                    stacked->setFixedSize(260, stacked->heightForWidth(260));
                    s->add(QStringLiteral("stacked (accessibility size)"), stacked);
                    s->row(QStringLiteral("glass (translucent fill stands in for the system material)"));
                    auto *glass = new ds::GlassSurface(ds::GlassStyle::regular);
                    glass->setFixedSize(160, 40);
                    s->add(QStringLiteral("regular"), glass);
                    auto *interactive = new ds::GlassSurface(ds::GlassStyle::interactive, 14);
                    interactive->setFixedSize(160, 40);
                    s->add(QStringLiteral("interactive"), interactive);
                    return s;
                }});

    out.append({QStringLiteral("toasts"), [] {
                    auto *s = new Sheet(QStringLiteral("Toast plate"));
                    s->row(QStringLiteral("one row"));
                    const auto plate = [](bool stacked, const QString &message) {
                        auto *m = new QLabel(message);
                        m->setWordWrap(true);
                        auto *undo = new ds::PillButton(QStringLiteral("Undo"), ds::PillButton::Tone::quiet,
                                                        ds::PillButton::Size::small);
                        undo->setFocusPolicy(Qt::NoFocus);
                        auto *t = new ds::ToastPlate(stacked, m, undo);
                        t->setFixedWidth(ds::ToastPlate::plateMaximumWidth + ds::ToastPlate::shadowMargins().left()
                                         + ds::ToastPlate::shadowMargins().right());
                        return t;
                    };
                    s->add(QStringLiteral("short"), plate(false, QStringLiteral("Task completed")));
                    s->add(QStringLiteral("long message wraps"),
                           plate(false, QStringLiteral("Filed under Work · Weekly review, with its two open to-dos")));
                    s->row(QStringLiteral("stacked"));
                    s->add(QStringLiteral("stacked"), plate(true, QStringLiteral("Filed under Work · Weekly review")));
                    return s;
                }});

    out.append({QStringLiteral("text"), [] {
                    auto *s = new Sheet(QStringLiteral("Pill text, whisper and thinking"));
                    s->row(QStringLiteral("pill text"));
                    auto *short_ = new ds::PillText(QStringLiteral("Health"), ds::sans(15, QFont::Medium));
                    s->add(QStringLiteral("one line"), short_);
                    auto *longText = new ds::PillText(
                        QStringLiteral("Relationships, family and the friends I keep meaning to call back on Sundays"),
                        ds::sans(15, QFont::Medium));
                    longText->setFixedSize(180, longText->heightForWidth(180));
                    s->add(QStringLiteral("wraps at 180"), longText);
                    s->row(QStringLiteral("thinking"));
                    auto *thinking = new ds::ThinkingIndicator(QStringLiteral("Thinking through your week"));
                    s->add(QStringLiteral("sweep"), thinking);
                    auto *quiet = new ds::ThinkingIndicator(QStringLiteral("Reading your notes"));
                    s->add(QStringLiteral("label"), quiet);
                    return s;
                }});

    return out;
}

} // namespace pacted::gallery
