#include "Pacted/DesignSystem/GenderInput.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Indicators.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Symbols.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace pacted::ds {

namespace {

const QStringList buckets = {QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("other")};
const QStringList titles = {QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")};

// The free-text field's ground: card surface, radius 14, a 1 px border in the
// accent while focused and the hairline otherwise.
class OtherFrame : public QWidget
{
public:
    OtherFrame(GenderInput *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(rect()), 14), color(Token::cardSurface, this));
        strokeInside(p, QRectF(rect()), 14, m_owner->otherBorderColor(), 1);
    }

private:
    GenderInput *m_owner;
};

} // namespace

GenderInput::GenderInput(const GenderSelection &selection, const std::optional<QString> &identifier, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_base(identifier.value_or(QStringLiteral("gender")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Gender"), this);
    QFont tf = semibold(10.5);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.84);
    tf.setCapitalization(QFont::AllUppercase);
    title->setFont(tf);
    title->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    auto *info = new QToolButton(this);
    info->setAutoRaise(true);
    info->setAccessibleName(QStringLiteral("How Pacted uses gender"));
    info->setIcon(QIcon(QPixmap::fromImage(Symbols::image(sym("info.circle"), 13, color(Token::textSubtle, Appearance::Light)))));
    info->setObjectName(m_base + QStringLiteral(".info"));
    m_info = info;
    connect(info, &QToolButton::clicked, this, [this] {
        m_showInfo = true;
        auto *text = new QLabel(GenderSelection::explanation());
        text->setWordWrap(true);
        text->setFont(sans(13));
        text->setContentsMargins(16, 16, 16, 16);
        text->setMaximumWidth(290);
        auto *tip = new TipPopover(text, m_info);
        connect(tip, &TipPopover::dismissed, this, [this] { m_showInfo = false; });
        tip->present();
    });
    header->addWidget(info);
    auto *optional = new QLabel(QStringLiteral("Optional"), this);
    optional->setFont(sans(11));
    optional->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(optional);
    header->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setFlat(true);
    m_clear->setFont(semibold(12));
    m_clear->setObjectName(m_base + QStringLiteral(".clear"));
    connect(m_clear, &QPushButton::clicked, this, &GenderInput::clear);
    header->addWidget(m_clear);
    column->addLayout(header);

    auto *choice = new QWidget(this);
    choice->setObjectName(m_base);
    auto *segments = new QHBoxLayout(choice);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false); // no segment is selected without an answer
    for (qsizetype i = 0; i < buckets.size(); ++i) {
        auto *b = new QPushButton(titles[i], choice);
        b->setCheckable(true);
        b->setObjectName(m_base + QLatin1Char('.') + buckets[i]);
        m_group->addButton(b, int(i));
        segments->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, bucket = buckets[i]] { choose(bucket); });
    }
    column->addWidget(choice);

    m_otherFrame = new OtherFrame(this, this);
    auto *otherLayout = new QVBoxLayout(m_otherFrame);
    otherLayout->setContentsMargins(14, 12, 14, 12);
    m_other = new QLineEdit(m_otherFrame);
    m_other->setFrame(false);
    m_other->setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = m_other->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_other->setPalette(clear);
    m_other->setPlaceholderText(QStringLiteral("How you describe your gender"));
    m_other->setFont(sans(16));
    m_other->setObjectName(m_base + QStringLiteral(".other"));
    m_other->installEventFilter(this);
    otherLayout->addWidget(m_other);
    connect(m_other, &QLineEdit::textEdited, this, [this](const QString &text) {
        GenderSelection next = m_selection;
        next.otherText = text;
        write(next);
    });
    column->addWidget(m_otherFrame);
    connect(&m_focus, &AnimatedValue::valueChanged, m_otherFrame, qOverload<>(&QWidget::update));
    refresh();
}

QAbstractButton *GenderInput::segment(const QString &bucket) const
{
    const qsizetype i = buckets.indexOf(bucket);
    return i < 0 ? nullptr : m_group->button(int(i));
}

void GenderInput::setSelection(const GenderSelection &selection)
{
    m_selection = selection;
    refresh();
}

void GenderInput::setAccent(const HeroAccent &accent)
{
    m_accent = accent;
    m_otherFrame->update();
}

QColor GenderInput::otherBorderColor() const
{
    const Appearance a = appearanceOf(this);
    return mix(color(Token::hairlineOverlay, a), m_accent.color(a), m_focus.value());
}

bool GenderInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_other && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The border's colour change animates even under reduce motion.
        m_focus.animateTo(event->type() == QEvent::FocusIn ? 1 : 0, Motions::glide(0.13));
    }
    return QWidget::eventFilter(watched, event);
}

void GenderInput::write(GenderSelection next)
{
    m_selection = std::move(next);
    emit selectionChanged(m_selection);
    refresh();
}

void GenderInput::choose(const QString &bucket)
{
    GenderSelection next = m_selection;
    next.bucket = bucket;
    write(next);
}

void GenderInput::clear()
{
    GenderSelection next = m_selection;
    next.bucket.clear();
    write(next);
    next.otherText.clear();
    write(next);
}

void GenderInput::refresh()
{
    for (qsizetype i = 0; i < buckets.size(); ++i)
        m_group->button(int(i))->setChecked(m_selection.bucket == buckets[i]);
    m_clear->setVisible(!m_selection.bucket.isEmpty());
    m_otherFrame->setVisible(m_selection.bucket == QLatin1String("other"));
    if (m_other->text() != m_selection.otherText)
        m_other->setText(m_selection.otherText);
}

} // namespace pacted::ds
