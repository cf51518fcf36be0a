#pragma once

// Line handling shared by the telemetry journals, which keep every readable line:
// a line that does not decode is skipped and the lines after it still count.

#include <QtCore/QByteArrayView>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace pacted {

// Calls `take` for every non-empty line, in order; a last line without its line
// feed is included.
void forEachLine(QByteArrayView bytes, const std::function<void(QByteArrayView line)> &take);

// The key and value of a line holding a JSON object with exactly one key;
// nothing for anything else.
std::optional<std::pair<std::string, nlohmann::json>> singleKeyLine(QByteArrayView line);

struct LastLine {
    bool complete = true;  // empty, or ends with a line feed
    QByteArrayView fragment; // the bytes after the last line feed otherwise
};
LastLine lastLineOf(QByteArrayView bytes);

} // namespace pacted
