#pragma once

#include <QtCore/QString>

namespace pacted {

// The person's optional gender answer, used only to estimate resting calorie
// burn: a bucket ("male", "female", "other" or empty for no answer) and, for
// "other", their own words.
struct GenderSelection
{
    QString bucket;
    QString otherText;

    // Trimmed, lower-cased bucket kept only when it is one of the three;
    // trimmed own words kept only for "other".
    GenderSelection normalized() const;
    static QString explanation();
    friend bool operator==(const GenderSelection &, const GenderSelection &) = default;
};

} // namespace pacted
