#pragma once

#include "PactedKit/Records/AreaDef.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace pacted::ds {

// The area a detail sheet edits; its identity is the key.
struct AreaEditDraft
{
    QString key;
    QString label;
    QString details; // empty when the area has none
    friend bool operator==(const AreaEditDraft &, const AreaEditDraft &) = default;
};

// Text trimmed of white space and line breaks at both ends.
QString trimmedText(const QString &text);

// The sheet that edits one area's name and its details for classification.
// Save (enabled only for a name that is not blank) hands back the key, the
// trimmed name and the trimmed details (absent when blank); Cancel hands back
// nothing. It never compares the name with other areas.
class AreaDetailEditorSheet : public QDialog
{
    Q_OBJECT
public:
    AreaDetailEditorSheet(const AreaEditDraft &draft, QWidget *parent = nullptr);
    const AreaEditDraft &draft() const { return m_draft; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *detailsField() const { return m_details; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void saved(const QString &key, const QString &label, const std::optional<QString> &details);

private:
    void save();
    AreaEditDraft m_draft;
    QLineEdit *m_name;
    QPlainTextEdit *m_details;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

// Where the person keeps their list of areas: rows (tap to edit), removal
// down to a minimum count, and adding a named area. It edits the host's list
// and reports every new list through areasChanged; it keeps nothing itself.
class AreasManagementView : public QWidget
{
    Q_OBJECT
public:
    AreasManagementView(std::vector<AreaDef> areas, int minimumCount, QWidget *parent = nullptr);

    const std::vector<AreaDef> &areas() const { return m_areas; }
    void setAreas(std::vector<AreaDef> areas);
    std::optional<QString> refusal() const { return m_refusal; }
    QLineEdit *addField() const { return m_field; }
    QPushButton *addButton() const { return m_add; }
    AreaDetailEditorSheet *openSheet() const { return m_sheet; }
    QWidget *row(const QString &key) const;

    void add();
    void remove(const QString &key);
    void openDetails(const QString &key);
    // From the detail sheet: changes name and details of the area with the key.
    void applySave(const QString &key, const QString &label, const std::optional<QString> &details);

signals:
    void areasChanged(const std::vector<pacted::AreaDef> &areas);

private:
    void rebuildRows();
    void setRefusal(std::optional<QString> text);
    std::vector<AreaDef> m_areas;
    int m_minimumCount;
    std::optional<QString> m_refusal;
    QVBoxLayout *m_rows;
    QLineEdit *m_field;
    QPushButton *m_add;
    QLabel *m_refusalLabel;
    AreaDetailEditorSheet *m_sheet = nullptr;
};

} // namespace pacted::ds
