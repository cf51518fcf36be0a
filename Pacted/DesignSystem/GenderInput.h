#pragma once

#include "Pacted/DesignSystem/Accent.h"
#include "Pacted/DesignSystem/Motion.h"
#include "PactedKit/Records/GenderSelection.h"

#include <QtWidgets/QWidget>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace pacted::ds {

// The optional gender question: Male, Female or Other (with the person's own
// words), a Clear action and a tip that says what the answer is used for.
// It edits the owner's value and reports each write; it stores nothing.
class GenderInput : public QWidget
{
    Q_OBJECT
public:
    GenderInput(const GenderSelection &selection, const std::optional<QString> &identifier = std::nullopt,
                QWidget *parent = nullptr);

    const GenderSelection &selection() const { return m_selection; }
    void setSelection(const GenderSelection &selection);
    void setAccent(const HeroAccent &accent);

    QString base() const { return m_base; }
    QAbstractButton *segment(const QString &bucket) const;
    QLineEdit *otherField() const { return m_other; }
    QPushButton *clearButton() const { return m_clear; }
    QAbstractButton *infoButton() const { return m_info; }
    bool isShowingInfo() const { return m_showInfo; }
    QColor otherBorderColor() const;

signals:
    // One write through the binding (Clear makes two).
    void selectionChanged(const pacted::GenderSelection &selection);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const QString &bucket);
    void clear();
    void refresh();
    void write(GenderSelection next);

    GenderSelection m_selection;
    QString m_base;
    HeroAccent m_accent = HeroAccent::ink();
    QButtonGroup *m_group;
    QWidget *m_otherFrame;
    QLineEdit *m_other;
    QPushButton *m_clear;
    QAbstractButton *m_info;
    bool m_showInfo = false;
    AnimatedValue m_focus{0};
};

} // namespace pacted::ds
