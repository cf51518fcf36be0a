#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QToolButton>

#include <optional>

class QLineEdit;
class QPushButton;

namespace pacted::ds {

// The compact control that sets a task's time estimate in minutes: a
// borderless menu of presets and "Custom…", which asks for any whole number
// from 1 to 600. It only reports the choice (selected); storing it is the
// caller's job.
class TaskEstimateMenu : public QToolButton
{
    Q_OBJECT
public:
    explicit TaskEstimateMenu(std::optional<int> minutes, QWidget *parent = nullptr);

    static const QList<int> &presets();
    std::optional<int> minutes() const { return m_minutes; }
    void setMinutes(std::optional<int> minutes);
    // "No time estimate", "1 minute", "90 minutes".
    static QString spokenValue(std::optional<int> minutes);
    QString labelText() const;

    // Opens the custom-entry alert with the current estimate filled in.
    class CustomEntry;
    CustomEntry *openCustom();

signals:
    void selected(int minutes);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    void rebuildLabel();
    std::optional<int> m_minutes;
};

// The custom-entry alert: "Time estimate", "Enter 1 to 600 minutes.", a
// "Minutes" field, Cancel and Save (enabled only for a valid entry).
class TaskEstimateMenu::CustomEntry : public QDialog
{
    Q_OBJECT
public:
    CustomEntry(const QString &initial, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    std::optional<int> value() const;

private:
    QLineEdit *m_field;
    QPushButton *m_save;
};

} // namespace pacted::ds
