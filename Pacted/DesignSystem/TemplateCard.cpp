#include "Pacted/DesignSystem/TemplateCard.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Press.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace pacted::ds {

namespace {
constexpr double inset = 12;
constexpr double rowGap = 8;
constexpr double sketchInset = 9;
constexpr double sketchMinimum = 60;
constexpr int sketchBars = 5;

bool isUsers(const NoteTemplate &t) { return t.origin == QLatin1String("user"); }
} // namespace

TemplateCard::TemplateCard(const NoteTemplate &templ, bool faded, QWidget *parent)
    : QAbstractButton(parent)
    , m_template(templ)
    , m_faded(faded)
{
    setObjectName(QStringLiteral("mac.templates.card.") + templ.id);
    setAccessibleName(accessibilityLabel(templ));
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Pressable::attach(this, 0.97);
}

QString TemplateCard::usageLine(const NoteTemplate &t)
{
    if (!isUsers(t))
        return QStringLiteral("a Pacted seed");
    return QStringLiteral("used %1×").arg(t.used.value_or(0));
}

QString TemplateCard::accessibilityLabel(const NoteTemplate &t)
{
    QString label = t.name + QStringLiteral(" template, ") + t.routeTag.value_or(t.noteShape);
    if (isUsers(t))
        label += QStringLiteral(", used %1 times").arg(t.used.value_or(0));
    return label;
}

TemplateCard::Bar TemplateCard::bar(const TemplateSlot &slot)
{
    if (slot.type == QLatin1String("heading"))
        return Bar{{56, 6}, int(Token::ink), 0.22, false};
    if (slot.type == QLatin1String("todo"))
        return Bar{{60, 9}, int(Token::textSubtle), 1, true};
    if (slot.type == QLatin1String("quote"))
        return Bar{{70, 6}, int(Token::highlightWash), 0.6, false};
    if (slot.type == QLatin1String("callout"))
        return Bar{{64, 9}, int(Token::terracotta), 0.35, false};
    if (slot.mono.value_or(false))
        return Bar{{44, 6}, int(Token::sageWash), 1, false};
    return Bar{{84, 5}, int(Token::hairlineOverlay), 1, false};
}

namespace {

double sketchHeight(const std::vector<TemplateSlot> &skeleton)
{
    double h = 0;
    const int n = std::min<int>(sketchBars, int(skeleton.size()));
    for (int i = 0; i < n; ++i)
        h += TemplateCard::bar(skeleton[size_t(i)]).size.height() + (i > 0 ? 4 : 0);
    return std::max(sketchMinimum, h + 2 * sketchInset);
}

} // namespace

int TemplateCard::heightForWidth(int) const
{
    const QFontMetricsF title(semibold(15));
    const QFontMetricsF small(sans(11));
    const QFontMetricsF usage(monospacedDigits(10));
    double h = inset + title.height() + rowGap + sketchHeight(m_template.skeleton);
    if (m_template.routeTag)
        h += rowGap + small.height();
    h += rowGap + usage.height() + inset;
    return int(std::ceil(h));
}

QSize TemplateCard::sizeHint() const { return QSize(200, heightForWidth(200)); }

void TemplateCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Pressable::apply(p, this);
    const Appearance a = appearanceOf(this);
    const QRectF r(rect());
    p.fillPath(continuousRect(r, 18), color(m_faded ? Token::paper : Token::cardSurface, a));
    strokeInside(p, r, 18, color(Token::hairlineOverlay, a), 1);
    if (hasFocus())
        strokeInside(p, r, 18, color(Token::controlFocus, a), 1.5);

    double y = inset;
    const QFont titleFont = semibold(15);
    const QFontMetricsF tm(titleFont);
    double x = inset;
    if (m_template.icon) {
        const QFont iconFont = ds::font(QString(), 14); // the system face
        p.setFont(iconFont);
        p.setPen(color(Token::ink, a));
        const double w = QFontMetricsF(iconFont).horizontalAdvance(*m_template.icon);
        p.drawText(QRectF(x, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, *m_template.icon);
        x += w + 8;
    }
    p.setFont(titleFont);
    p.setPen(color(Token::ink, a));
    p.drawText(QRectF(x, y, r.width() - x - inset, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_template.name, Qt::ElideRight, r.width() - x - inset));
    y += tm.height() + rowGap;

    const double sh = sketchHeight(m_template.skeleton);
    const QRectF sketch(inset, y, r.width() - 2 * inset, sh);
    p.fillPath(continuousRect(sketch, 11), color(m_faded ? Token::recessedPaper : Token::paper, a));
    strokeInside(p, sketch, 11, color(Token::hairlineOverlay, a), 1);
    double by = sketch.top() + sketchInset;
    const int n = std::min<int>(sketchBars, int(m_template.skeleton.size()));
    for (int i = 0; i < n; ++i) {
        const Bar b = bar(m_template.skeleton[size_t(i)]);
        const QRectF br(sketch.left() + sketchInset, by, b.size.width(), b.size.height());
        if (b.outlined)
            strokeInside(p, br, 3, color(Token(b.token), a), 1);
        else
            p.fillPath(continuousRect(br, 3), color(Token(b.token), a, b.opacity));
        by += b.size.height() + 4;
    }
    y += sh;

    if (m_template.routeTag) {
        y += rowGap;
        const QFont small = sans(11);
        const QFontMetricsF sm(small);
        p.setFont(small);
        p.setPen(color(Token::textSubtle, a));
        const QString arrow = QStringLiteral("↪");
        const double aw = sm.horizontalAdvance(arrow);
        p.drawText(QRectF(inset, y, aw, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, arrow);
        p.setPen(color(Token::textMuted, a));
        p.drawText(QRectF(inset + aw + 5, y, r.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter, *m_template.routeTag);
        y += sm.height();
    }
    y += rowGap;
    const QFont usage = monospacedDigits(10);
    p.setFont(usage);
    p.setPen(color(Token::textSubtle, a));
    p.drawText(QRectF(inset, y, r.width(), QFontMetricsF(usage).height()), Qt::AlignLeft | Qt::AlignVCenter,
               usageLine(m_template));
}

} // namespace pacted::ds
