#pragma once

#include "PactedKit/Records/AreaDef.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pacted::ds {

// What the domains picker needs of the onboarding model: the offered areas,
// the selected keys, whether it is still preselecting, and its two
// operations. The onboarding model implements it; the picker keeps only the
// text being typed.
class AreaPickerModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::vector<AreaDef> availableAreas() const = 0;
    virtual QSet<QString> selectedAreaKeys() const = 0;
    virtual void setSelectedAreaKeys(const QSet<QString> &keys) = 0;
    virtual bool isPreselecting() const = 0;
    // A new area is appended and selected; a duplicate selects the existing
    // one; a name without letters or digits changes nothing.
    virtual void addCustomArea(const QString &label) = 0;
    // Removes the areas with the key and deselects it; nothing while fewer
    // than two areas are offered.
    virtual void removeArea(const QString &key) = 0;

signals:
    void changed();
};

// The person picks the areas their identity touches: offered areas as cards
// in two columns (tap to select), their own added by name, removal while at
// least two are offered, and a reminder while nothing is selected.
class DomainsAreaPicker : public QWidget
{
    Q_OBJECT
public:
    explicit DomainsAreaPicker(AreaPickerModel *model, QWidget *parent = nullptr);

    QLineEdit *addField() const { return m_field; }
    QPushButton *addButton() const { return m_add; }
    QWidget *card(const QString &key) const;
    bool showsReminder() const;
    bool showsPreselecting() const;
    void toggle(const QString &key);
    void add();

private:
    void rebuild();
    AreaPickerModel *m_model;
    QLabel *m_preselecting;
    QGridLayout *m_grid;
    QWidget *m_gridHost;
    QLineEdit *m_field;
    QPushButton *m_add;
    QLabel *m_reminder;
};

} // namespace pacted::ds
