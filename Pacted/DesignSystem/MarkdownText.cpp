#include "Pacted/DesignSystem/MarkdownText.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace pacted::ds {

namespace MarkdownReveal {

namespace {

std::optional<ListItem> listItem(const QString &line)
{
    static const QRegularExpression item(QStringLiteral("^([-*+]|\\d+[.)])\\s+(.*)$"));
    const auto m = item.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return ListItem{m.captured(1), m.captured(2)};
}

} // namespace

std::vector<Block> blocks(const QString &text)
{
    std::vector<Block> out;
    QStringList paragraph;
    std::vector<ListItem> list;
    const auto closeParagraph = [&] {
        if (!paragraph.isEmpty())
            out.emplace_back(paragraph.join(QLatin1Char('\n')));
        paragraph.clear();
    };
    const auto closeList = [&] {
        if (!list.empty())
            out.emplace_back(list);
        list.clear();
    };
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            closeParagraph();
            closeList();
        } else if (const auto item = listItem(line)) {
            closeParagraph();
            list.push_back(*item);
        } else {
            closeList();
            paragraph << line;
        }
    }
    closeParagraph();
    closeList();
    return out;
}

QString prefixOfWords(const QString &text, qsizetype n)
{
    if (n <= 0)
        return QString();
    qsizetype words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool space = text.at(i).isSpace();
        if (!space && !inWord) {
            if (words == n)
                return text.left(i);
            ++words;
        }
        inWord = !space;
    }
    return text;
}

QString balanceMarkers(const QString &text)
{
    QString out = text;
    if (text.count(QLatin1Char('`')) % 2 == 1)
        out += QLatin1Char('`');
    if (text.count(QStringLiteral("**")) % 2 == 1)
        out += QStringLiteral("**");
    QString singles = text;
    singles.remove(QStringLiteral("**"));
    if (singles.count(QLatin1Char('*')) % 2 == 1)
        out += QLatin1Char('*');
    return out;
}

qsizetype wordCount(const QString &text) { return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size(); }

qsizetype step(qsizetype remaining, bool streaming)
{
    if (streaming)
        return remaining < 18 ? 1 : remaining / 9;
    return remaining < 6 ? 2 : remaining / 3;
}

QString displayedText(const QString &text, qsizetype shown, bool revealByWord, bool reduceMotion)
{
    if (!revealByWord || reduceMotion)
        return text;
    return balanceMarkers(prefixOfWords(text, shown));
}

} // namespace MarkdownReveal

MarkdownText::MarkdownText(const QString &text, bool streaming, bool revealByWord, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_streaming(streaming)
    , m_revealByWord(revealByWord)
    , m_shown(streaming ? 0 : std::numeric_limits<qsizetype>::max())
    , m_font(sans(15.5))
{
    m_blocks = new QVBoxLayout(this);
    m_blocks->setContentsMargins(0, 0, 0, 0);
    m_blocks->setSpacing(7);
    m_timer.setInterval(MarkdownReveal::tickMs);
    connect(&m_timer, &QTimer::timeout, this, &MarkdownText::tick);
    restartReveal();
}

bool MarkdownText::reduce() const { return m_reduceOverride.value_or(ds::reduceMotion()); }

void MarkdownText::setReduceMotionOverride(std::optional<bool> r)
{
    m_reduceOverride = r;
    restartReveal();
}

void MarkdownText::setBodyFont(const QFont &font)
{
    m_font = font;
    m_rendered.clear();
    render();
}

void MarkdownText::setText(const QString &text, bool streaming)
{
    const bool changed = text != m_text;
    m_text = text;
    m_streaming = streaming;
    if (changed || !m_revealByWord)
        restartReveal();
    else
        render();
}

QString MarkdownText::displayedText() const
{
    return MarkdownReveal::displayedText(m_text, m_shown, m_revealByWord, reduce());
}

// The reveal runs again on every change of the text, from the words already
// shown, with the streaming flag as it was when it started.
void MarkdownText::restartReveal()
{
    m_timer.stop();
    if (!m_revealByWord || reduce()) {
        m_shown = std::numeric_limits<qsizetype>::max();
        render();
        return;
    }
    const qsizetype words = MarkdownReveal::wordCount(m_text);
    if (words < m_shown)
        m_shown = words;
    m_taskStreaming = m_streaming;
    tick(); // the first step comes at once
}

void MarkdownText::tick()
{
    const qsizetype words = MarkdownReveal::wordCount(m_text);
    if (m_shown >= words) {
        m_timer.stop();
        render();
        return;
    }
    m_shown = std::min(m_shown + MarkdownReveal::step(words - m_shown, m_taskStreaming), words);
    render();
    if (!m_timer.isActive())
        m_timer.start();
}

void MarkdownText::render()
{
    const QString shown = displayedText();
    if (shown == m_rendered)
        return;
    m_rendered = shown;
    while (QLayoutItem *item = m_blocks->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    const auto label = [this](const QString &markdown) {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::MarkdownText);
        l->setWordWrap(true);
        l->setFont(m_font);
        l->setText(markdown);
        l->setForegroundRole(QPalette::Text);
        return l;
    };
    for (const auto &block : MarkdownReveal::blocks(shown)) {
        if (const auto *paragraph = std::get_if<QString>(&block)) {
            m_blocks->addWidget(label(*paragraph));
            continue;
        }
        auto *list = new QWidget(this);
        auto *items = new QVBoxLayout(list);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(4);
        for (const auto &item : std::get<std::vector<MarkdownReveal::ListItem>>(block)) {
            auto *row = new QHBoxLayout;
            row->setSpacing(7);
            auto *marker = new QLabel(item.marker, list);
            marker->setFont(m_font);
            QPalette p = marker->palette();
            QColor faded = p.color(QPalette::Text);
            faded.setAlphaF(0.7f);
            p.setColor(QPalette::WindowText, faded);
            marker->setPalette(p);
            marker->setAlignment(Qt::AlignTop);
            row->addWidget(marker, 0, Qt::AlignTop);
            row->addWidget(label(item.text), 1);
            items->addLayout(row);
        }
        m_blocks->addWidget(list);
    }
}

} // namespace pacted::ds
