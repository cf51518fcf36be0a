#pragma once

#include "Pacted/DesignSystem/Colors.h"

#include <QtWidgets/QLabel>

namespace pacted::ds {

// Plain text in a font and a colour token; the colour follows the label's
// appearance at paint time.
class TokenLabel : public QLabel
{
    Q_OBJECT
public:
    TokenLabel(const QString &text, const QFont &font, Token token, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Token m_token;
};

} // namespace pacted::ds
