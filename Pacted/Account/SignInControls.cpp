#include "Pacted/Account/SignInControls.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Press.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

namespace pacted {

namespace {

constexpr double buttonHeight = 44;
constexpr double cornerRadius = 14;
constexpr double titlePx = 18.92;

// The Google mark's own blue: brand artwork, not a colour of ours.
QColor googleBlue() { return QColor::fromRgb(66, 133, 244); }

} // namespace

SignInButton::SignInButton(const QString &title, Mark mark, QWidget *parent) : QAbstractButton(parent), m_mark(mark)
{
    setText(title);
    setFont(ds::semibold(titlePx));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    ds::Pressable::attach(this, 0.97);
}

void SignInButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    update();
}

double SignInButton::drawnOpacity() const { return isEnabled() || m_busy ? 1.0 : 0.55; }

QSize SignInButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 64, int(buttonHeight)};
}

void SignInButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::Pressable::apply(p, this);
    p.setOpacity(p.opacity() * drawnOpacity());
    const ds::Appearance a = ds::appearanceOf(this);
    const QRectF r(rect());
    const QColor fill = ds::color(ds::Token::ink, a);
    const QColor ink = ds::color(ds::Token::ground, a);
    p.fillPath(ds::continuousRect(r, cornerRadius), fill);
    if (hasFocus())
        ds::strokeInside(p, r.adjusted(-1, -1, 1, 1), cornerRadius + 1, ds::color(ds::Token::controlFocus, a), 1.5);
    const QFontMetricsF fm(font());
    const double markSize = m_mark == Mark::google ? 24 : 0;
    const double gap = m_mark == Mark::google ? 8 : 0;
    const double width = markSize + gap + fm.horizontalAdvance(text());
    double x = r.center().x() - width / 2;
    if (m_mark == Mark::google) {
        const QRectF markRect(x, r.center().y() - markSize / 2, markSize, markSize);
        // On the dark ink of the light appearance the letter sits on a white disc.
        if (a == ds::Appearance::Light) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(markRect);
        }
        QFont g = ds::sans(titlePx, QFont::Bold);
        p.setFont(g);
        p.setPen(googleBlue());
        p.drawText(markRect, Qt::AlignCenter, QStringLiteral("G"));
        x += markSize + gap;
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SignInTextButton::SignInTextButton(const QString &title, ds::Token token, QWidget *parent)
    : QAbstractButton(parent), m_token(token)
{
    setText(title);
    setFont(ds::sans(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SignInTextButton::setToken(ds::Token token)
{
    if (m_token == token)
        return;
    m_token = token;
    update();
}

QSize SignInTextButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 4, fm.height() + 6};
}

void SignInTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(ds::color(isEnabled() ? m_token : ds::Token::textSubtle, this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

TintedLabel::TintedLabel(const QFont &font, ds::Token token, QWidget *parent) : QLabel(parent), m_token(token)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
}

void TintedLabel::setToken(ds::Token token)
{
    if (m_token == token)
        return;
    m_token = token;
    update();
}

void TintedLabel::paintEvent(QPaintEvent *event)
{
    const QColor wanted = ds::color(m_token, this);
    if (palette().color(QPalette::WindowText) != wanted) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, wanted);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

SignInField::SignInField(QLineEdit *edit, QWidget *parent) : QWidget(parent), m_edit(edit)
{
    setFixedHeight(int(buttonHeight));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    edit->setParent(this);
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(clear);
    row->addWidget(edit);
}

void SignInField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(ds::continuousRect(r, cornerRadius), ds::color(ds::Token::sunken, this));
    ds::strokeInside(p, r, cornerRadius, ds::color(ds::Token::hairlineOverlay, this), 1);
    // The edit's text follows the ink token of the current appearance.
    const QColor ink = ds::color(ds::Token::ink, this);
    if (m_edit->palette().color(QPalette::Text) != ink) {
        QPalette pal = m_edit->palette();
        pal.setColor(QPalette::Text, ink);
        pal.setColor(QPalette::PlaceholderText, ds::color(ds::Token::textSubtle, this));
        m_edit->setPalette(pal);
    }
}

TokenPane::TokenPane(ds::Token token, QWidget *parent) : QWidget(parent), m_token(token) {}

void TokenPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(m_token, this));
}

} // namespace pacted
