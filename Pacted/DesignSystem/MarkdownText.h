#pragma once

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <optional>
#include <variant>
#include <vector>

class QVBoxLayout;

namespace pacted::ds {

// Light Markdown (paragraphs and simple lists with inline emphasis, strong
// text, code and links) that may still be arriving, revealed word by word.
namespace MarkdownReveal {

struct ListItem
{
    QString marker;
    QString text;
    friend bool operator==(const ListItem &, const ListItem &) = default;
};
using Block = std::variant<QString, std::vector<ListItem>>; // paragraph or list

// Lines trimmed; blank lines close paragraphs and lists; list items ("-",
// "*", "+" or a number with "." or ")" and a space) join the open list.
std::vector<Block> blocks(const QString &text);
// The text up to the first character of word n + 1 (all of it with at most
// n words); empty for n <= 0.
QString prefixOfWords(const QString &text, qsizetype n);
// Closes an open "`", "**" and "*" at the end, in that order.
QString balanceMarkers(const QString &text);
qsizetype wordCount(const QString &text);
// Words to reveal in the next 24 ms step: streaming, 1 close behind else a
// ninth of the backlog; after streaming, 2 for fewer than 6 else a third.
qsizetype step(qsizetype remaining, bool streaming);
// What is drawn: the first `shown` words, markers balanced, while revealing
// with motion; the whole text otherwise.
QString displayedText(const QString &text, qsizetype shown, bool revealByWord, bool reduceMotion);

inline constexpr int tickMs = 24;

} // namespace MarkdownReveal

class MarkdownText : public QWidget
{
    Q_OBJECT
public:
    MarkdownText(const QString &text, bool streaming, bool revealByWord, QWidget *parent = nullptr);

    void setText(const QString &text, bool streaming);
    void setBodyFont(const QFont &font);
    // Replaces the process-wide reduce-motion flag for this view.
    void setReduceMotionOverride(std::optional<bool> reduce);
    qsizetype shownWords() const { return m_shown; }
    QString displayedText() const;

private:
    bool reduce() const;
    void restartReveal();
    void tick();
    void render();

    QString m_text;
    bool m_streaming;
    bool m_revealByWord;
    bool m_taskStreaming = false;
    std::optional<bool> m_reduceOverride;
    qsizetype m_shown;
    QTimer m_timer;
    QFont m_font;
    QVBoxLayout *m_blocks;
    QString m_rendered;
};

} // namespace pacted::ds
