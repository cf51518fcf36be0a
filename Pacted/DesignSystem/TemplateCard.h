#pragma once

#include "PactedKit/Records/NoteTemplates.h"

#include <QtWidgets/QAbstractButton>

namespace pacted::ds {

// One note template as a pressable card: icon and name, a sketch of the note
// it makes (its first five slots as bars), the route it files into, and how
// often the person used it (or that it is a seed). Seeds are drawn faded.
class TemplateCard : public QAbstractButton
{
    Q_OBJECT
public:
    TemplateCard(const NoteTemplate &templ, bool faded, QWidget *parent = nullptr);

    const NoteTemplate &noteTemplate() const { return m_template; }
    bool isFaded() const { return m_faded; }

    // "used 3×" for the person's own, "a Pacted seed" otherwise.
    static QString usageLine(const NoteTemplate &templ);
    static QString accessibilityLabel(const NoteTemplate &templ);

    // The sketch bar of one slot: size, fill token and opacity, or an
    // outline only (to-dos).
    struct Bar
    {
        QSizeF size;
        int token = 0; // ds::Token
        double opacity = 1;
        bool outlined = false;
        friend bool operator==(const Bar &, const Bar &) = default;
    };
    static Bar bar(const TemplateSlot &slot);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NoteTemplate m_template;
    bool m_faded;
};

} // namespace pacted::ds
