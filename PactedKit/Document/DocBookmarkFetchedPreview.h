#pragma once

// A fetched link preview: the page's title and its icon as a data address.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace pacted {

struct DocBookmarkFetchedPreview {
    std::optional<QString> title;
    std::optional<QString> faviconDataURI;

    // The icon's bytes; none when absent or not decodable.
    std::optional<QByteArray> faviconData() const;
    // A "data:" address decoded: Base64 when the header says ";base64"
    // (characters outside the alphabet skipped), else the payload's UTF-8.
    static std::optional<QByteArray> data(const QString &uri);

    bool operator==(const DocBookmarkFetchedPreview &) const = default;
};

} // namespace pacted
