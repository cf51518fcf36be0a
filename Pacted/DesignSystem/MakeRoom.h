#pragma once

#include "Pacted/DesignSystem/Accent.h"
#include "Pacted/DesignSystem/Motion.h"
#include "PactedKit/Document/TemplateInstantiation.h"

#include <QtWidgets/QScrollArea>

class QLineEdit;
class QVBoxLayout;

namespace pacted::ds {

// Where a person picks a note template by typing: "What are you making?",
// their own templates ("Yours", most used first) and the seeds by category,
// each narrowed by the query. It loads nothing: the host hands over the
// lists and its loading and failure flags, and hears picked() and retry().
class MakeRoomView : public QScrollArea
{
    Q_OBJECT
public:
    MakeRoomView(QWidget *parent = nullptr);

    void setLibrary(std::vector<NoteTemplate> seeds, std::vector<NoteTemplate> yours, bool loading, bool loadFailed);
    void setAccent(const HeroAccent &accent);
    QLineEdit *searchField() const { return m_search; }

    enum class Content { loading, failed, nothingMatches, sections };
    Content content() const { return m_contentKind; }
    // The section titles shown, in order ("Yours", then categories).
    QStringList sectionTitles() const { return m_sectionTitles; }
    // The no-match text for a query, as typed.
    static QString nothingMatches(const QString &query);
    QColor searchBorderColor() const;

signals:
    void picked(const pacted::NoteTemplate &templ);
    void retry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *section(const QString &title, const std::optional<QString> &subtitle,
                     const std::vector<NoteTemplate> &templates, bool faded);

    std::vector<NoteTemplate> m_seeds, m_yours;
    bool m_loading = false, m_failed = false;
    HeroAccent m_accent = HeroAccent::ink();
    QWidget *m_column;
    QLineEdit *m_search;
    QWidget *m_searchFrame;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_columnLayout;
    Content m_contentKind = Content::sections;
    QStringList m_sectionTitles;
    AnimatedValue m_focus{0};
};

} // namespace pacted::ds
