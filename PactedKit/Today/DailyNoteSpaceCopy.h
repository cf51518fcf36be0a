#pragma once

// The texts of the daily note the Today workspace hosts: its title, and the
// prompt shown while it is empty, which mentions the nightly organising only
// when every one of the caller's four conditions holds.

#include <QtCore/QString>

namespace pacted::DailyNoteSpaceCopy {

inline QString title() { return QStringLiteral("Today's notes"); }
inline QString organizingPrompt()
{
    return QStringLiteral("This is your daily note space. Jot down ideas and thoughts and Pacted will organize them "
                          "automatically for you every night.");
}
inline QString plainPrompt()
{
    return QStringLiteral("This is your daily note space. Jot down ideas and thoughts as they come.");
}
inline bool offersOrganizing(bool a, bool b, bool c, bool d) { return a && b && c && d; }
inline QString prompt(bool a, bool b, bool c, bool d)
{
    return offersOrganizing(a, b, c, d) ? organizingPrompt() : plainPrompt();
}

} // namespace pacted::DailyNoteSpaceCopy
