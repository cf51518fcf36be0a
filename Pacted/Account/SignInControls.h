#pragma once

// The painted controls of the sign-in screen: the wide ink button (the e-mail
// step's Continue and Verify, and the provider buttons), the plain text buttons
// of the code step, the rounded field around a line edit and a label whose
// colour token can change (the status line).

#include "Pacted/DesignSystem/Colors.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <optional>

class QLineEdit;

namespace pacted {

// 44 px high, full width, an ink rounded rectangle (radius 14) with its title
// in the ground colour, pressable at 0.97; drawn at 0.55 opacity while disabled
// unless it is busy. An optional mark is painted before the title.
class SignInButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Mark { none, google };
    SignInButton(const QString &title, Mark mark = Mark::none, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The opacity the button is drawn at.
    double drawnOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mark m_mark;
    bool m_busy = false;
};

// Text only (13 px medium), in `token`, or the subtle text colour while disabled.
class SignInTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    SignInTextButton(const QString &title, ds::Token token, QWidget *parent = nullptr);
    void setToken(ds::Token token);
    ds::Token token() const { return m_token; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ds::Token m_token;
};

// A label drawn in a colour token that may change (read at paint time).
class TintedLabel : public QLabel
{
    Q_OBJECT
public:
    TintedLabel(const QFont &font, ds::Token token, QWidget *parent = nullptr);
    void setToken(ds::Token token);
    ds::Token token() const { return m_token; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ds::Token m_token;
};

// The rounded field (44 px high, radius 14, field fill, 1 px hairline inside)
// around one frameless line edit inset 16 px left and right.
class SignInField : public QWidget
{
    Q_OBJECT
public:
    explicit SignInField(QLineEdit *edit, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};

// A pane filled with one colour token.
class TokenPane : public QWidget
{
    Q_OBJECT
public:
    explicit TokenPane(ds::Token token, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ds::Token m_token;
};

} // namespace pacted
