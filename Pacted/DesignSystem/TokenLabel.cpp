#include "Pacted/DesignSystem/TokenLabel.h"

namespace pacted::ds {

TokenLabel::TokenLabel(const QString &text, const QFont &font, Token token, QWidget *parent)
    : QLabel(text, parent)
    , m_token(token)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
}

void TokenLabel::paintEvent(QPaintEvent *event)
{
    const QColor wanted = color(m_token, this);
    if (palette().color(QPalette::WindowText) != wanted) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, wanted);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

} // namespace pacted::ds
