#include "Pacted/DesignSystem/MakeRoom.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Scroller.h"
#include "Pacted/DesignSystem/TemplateCard.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace pacted::ds {

namespace {

constexpr int columnMax = 920;
constexpr int cardMin = 168;
constexpr int cardMax = 220;
constexpr int gridGap = 12;

QFont tracked(QFont f, double spacing)
{
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// As many columns of 168 to 220 px as fit, 12 apart.
class TemplateGrid : public QWidget
{
public:
    explicit TemplateGrid(QWidget *parent) : QWidget(parent) { m_grid = new QGridLayout(this); m_grid->setSpacing(gridGap); m_grid->setContentsMargins(0, 0, 0, 0); m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop); }
    void add(TemplateCard *card)
    {
        card->setParent(this);
        m_cards.append(card);
        relayout(width());
    }
    static int columnsFor(int width) { return std::max(1, (width + gridGap) / (cardMin + gridGap)); }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(width()); }

private:
    void relayout(int width)
    {
        const int columns = columnsFor(width);
        const int cardWidth = std::clamp((width - (columns - 1) * gridGap) / columns, cardMin, cardMax);
        for (qsizetype i = 0; i < m_cards.size(); ++i) {
            m_grid->removeWidget(m_cards[i]);
            m_cards[i]->setFixedSize(cardWidth, m_cards[i]->heightForWidth(cardWidth));
            m_grid->addWidget(m_cards[i], int(i / columns), int(i % columns));
        }
    }
    QGridLayout *m_grid;
    QList<TemplateCard *> m_cards;
};

class SearchFrame : public QWidget
{
public:
    SearchFrame(MakeRoomView *owner, QWidget *parent) : QWidget(parent), m_owner(owner) {}
    // As wide as allowed (560) unless the column is narrower.
    QSize sizeHint() const override { return QSize(560, QWidget::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(rect()), 18), color(Token::cardSurface, this));
        strokeInside(p, QRectF(rect()), 18, m_owner->searchBorderColor(), 1);
    }

private:
    MakeRoomView *m_owner;
};

class HairlineRule : public QWidget
{
public:
    explicit HairlineRule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color(Token::hairlineOverlay, this)); }
};

class LoadingBars : public QWidget
{
public:
    explicit LoadingBars(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mac.templates.loading"));
        setAccessibleName(QStringLiteral("Loading templates"));
        setFixedHeight(12 * 3 + 12 * 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double widths[3] = {420, 420, 240};
        for (int i = 0; i < 3; ++i) {
            const QRectF bar(0, i * 24, std::min<double>(width(), widths[i]), 12);
            p.fillPath(continuousRect(bar, 11), color(Token::hairlineOverlay, this, i == 0 ? 0.9 : 0.55));
        }
    }
};

} // namespace

QString MakeRoomView::nothingMatches(const QString &query)
{
    return QStringLiteral("Nothing matches “") + query
        + QStringLiteral("” · try a word like “meeting”, “decision”, or “daily”.");
}

MakeRoomView::MakeRoomView(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("mac.templates.room"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    installScroller(this);
    viewport()->setBackgroundRole(QPalette::Window);
    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(columnMax);
    // Centred: the column takes the width up to its maximum, the sides the rest.
    pageLayout->addStretch(0);
    pageLayout->addWidget(m_column, 1);
    pageLayout->addStretch(0);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(24, 24, 24, 48);
    m_columnLayout->setSpacing(24);

    auto *eyebrow = new TokenLabel(QStringLiteral("Make · you decided to build one"),
                                  tracked(semibold(10.5), 0.84), Token::textSubtle, m_column);
    QFont ef = eyebrow->font();
    ef.setCapitalization(QFont::AllUppercase);
    eyebrow->setFont(ef);
    eyebrow->setAlignment(Qt::AlignHCenter);
    m_columnLayout->addWidget(eyebrow);

    m_searchFrame = new SearchFrame(this, m_column);
    m_searchFrame->setMaximumWidth(560);
    auto *sf = new QVBoxLayout(m_searchFrame);
    sf->setContentsMargins(16, 14, 16, 14);
    m_search = new QLineEdit(m_searchFrame);
    m_search->setObjectName(QStringLiteral("mac.templates.search"));
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = m_search->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clear);
    m_search->setPlaceholderText(QStringLiteral("What are you making?"));
    m_search->setFont(ds::font(QStringLiteral("OndrelTitle-Light"), 24));
    m_search->installEventFilter(this);
    sf->addWidget(m_search);
    m_columnLayout->addWidget(m_searchFrame, 0, Qt::AlignHCenter);
    connect(m_search, &QLineEdit::textChanged, this, &MakeRoomView::rebuild);
    connect(&m_focus, &AnimatedValue::valueChanged, m_searchFrame, qOverload<>(&QWidget::update));

    auto *keys = new QHBoxLayout;
    keys->setSpacing(24);
    for (const QString &t : {QStringLiteral("↵ open"), QStringLiteral("esc back to Stream"),
                             QStringLiteral("type to narrow · never scroll to browse")})
        keys->addWidget(new TokenLabel(t, sans(10), Token::textSubtle, m_column));
    keys->addStretch(1);
    m_columnLayout->addLayout(keys);
    setWidget(page);
    rebuild();
}

void MakeRoomView::setLibrary(std::vector<NoteTemplate> seeds, std::vector<NoteTemplate> yours, bool loading,
                              bool loadFailed)
{
    m_seeds = std::move(seeds);
    m_yours = std::move(yours);
    m_loading = loading;
    m_failed = loadFailed;
    rebuild();
}

void MakeRoomView::setAccent(const HeroAccent &accent)
{
    m_accent = accent;
    m_searchFrame->update();
}

QColor MakeRoomView::searchBorderColor() const
{
    const Appearance a = appearanceOf(this);
    return mix(color(Token::hairlineOverlay, a), m_accent.color(a), m_focus.value());
}

bool MakeRoomView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focus.animateTo(event->type() == QEvent::FocusIn ? 1 : 0, Motions::glide(0.13));
    return QScrollArea::eventFilter(watched, event);
}

void MakeRoomView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
}

QWidget *MakeRoomView::section(const QString &title, const std::optional<QString> &subtitle,
                               const std::vector<NoteTemplate> &templates, bool faded)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("mac.templates.section.") + title);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QFont hf = tracked(semibold(10.5), 0.84);
    hf.setCapitalization(QFont::AllUppercase);
    header->addWidget(new TokenLabel(title, hf, Token::textMuted, box));
    if (subtitle)
        header->addWidget(new TokenLabel(QStringLiteral("· ") + *subtitle, sansItalic(11), Token::textSubtle, box));
    header->addWidget(new HairlineRule(box), 1, Qt::AlignVCenter);
    v->addLayout(header);
    auto *grid = new TemplateGrid(box);
    for (const NoteTemplate &t : templates) {
        auto *card = new TemplateCard(t, faded);
        connect(card, &QAbstractButton::clicked, this, [this, t] { emit picked(t); });
        grid->add(card);
    }
    v->addWidget(grid);
    m_sectionTitles << title;
    return box;
}

void MakeRoomView::rebuild()
{
    delete m_body;
    m_body = new QWidget(m_column);
    auto *v = new QVBoxLayout(m_body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(24);
    m_sectionTitles.clear();
    const QString query = m_search->text();
    auto mine = MakeRoomCatalog::filter(query, m_yours);
    MakeRoomCatalog::sortByUse(mine);
    const auto groups = MakeRoomCatalog::grouped(MakeRoomCatalog::filter(query, m_seeds));

    if (m_loading) {
        m_contentKind = Content::loading;
        v->setContentsMargins(0, 24, 0, 24);
        v->addWidget(new LoadingBars(m_body));
    } else if (m_failed) {
        m_contentKind = Content::failed;
        v->setContentsMargins(0, 24, 0, 24);
        v->setSpacing(12);
        v->addWidget(new TokenLabel(QStringLiteral("Couldn't load templates."), sans(13), Token::textMuted, m_body));
        auto *again = new QPushButton(QStringLiteral("Try again"), m_body);
        again->setObjectName(QStringLiteral("mac.templates.retry"));
        Pressable::attach(again, 0.97);
        connect(again, &QPushButton::clicked, this, &MakeRoomView::retry);
        v->addWidget(again, 0, Qt::AlignLeft);
    } else if (mine.empty() && groups.empty()) {
        m_contentKind = Content::nothingMatches;
        v->setContentsMargins(0, 24, 0, 24);
        auto *text = new TokenLabel(nothingMatches(query), sans(13), Token::textMuted, m_body);
        text->setObjectName(QStringLiteral("mac.templates.nothing"));
        text->setWordWrap(true);
        v->addWidget(text);
    } else {
        m_contentKind = Content::sections;
        if (!m_yours.empty())
            v->addWidget(section(QStringLiteral("Yours"), QStringLiteral("promoted from notes you wrote"), mine, false));
        for (const auto &g : groups)
            v->addWidget(section(g.category, std::nullopt, g.templates, true));
    }
    m_columnLayout->insertWidget(2, m_body);
}

} // namespace pacted::ds
