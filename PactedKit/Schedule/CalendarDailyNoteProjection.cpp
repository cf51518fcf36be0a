#include "PactedKit/Schedule/CalendarDailyNoteProjection.h"

namespace pacted::CalendarDailyNoteProjection {

namespace {

bool isEmptyParagraph(const PactedDocBlock &block)
{
    if (block.type != QLatin1String("paragraph"))
        return false;
    if (block.children && !block.children->empty())
        return false;
    QString text;
    if (block.text) {
        for (const auto &run : *block.text)
            text += run.t;
    } else if (block.raw) {
        text = *block.raw;
    }
    return text.trimmed().isEmpty();
}

} // namespace

bool isValidDayKey(const QString &text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    const int year = QStringView(text).left(4).toInt();
    const int month = QStringView(text).mid(5, 2).toInt();
    const int day = QStringView(text).mid(8, 2).toInt();
    return year > 0 && QDate::isValid(year, month, day);
}

bool holdsContent(const Note &note)
{
    if (note.docContent) {
        for (const auto &block : note.docContent->doc.blocks) {
            if (!isEmptyParagraph(block))
                return true;
        }
    }
    return note.structuralContentEmpty == false;
}

std::map<QString, QUuid> notesByDay(const std::vector<Note> &notes, const QUuid &owner)
{
    std::map<QString, QUuid> chosen;
    for (const auto &note : notes) {
        if (note.userId != owner || !note.dailyKey || !isValidDayKey(*note.dailyKey) || !holdsContent(note))
            continue;
        auto [it, inserted] = chosen.try_emplace(*note.dailyKey, note.id);
        if (!inserted && wire::uuidText(note.id) < wire::uuidText(it->second))
            it->second = note.id;
    }
    return chosen;
}

QSet<QString> dayKeys(const std::vector<Note> &notes, const QUuid &owner)
{
    QSet<QString> keys;
    for (const auto &[key, id] : notesByDay(notes, owner))
        keys.insert(key);
    return keys;
}

} // namespace pacted::CalendarDailyNoteProjection
