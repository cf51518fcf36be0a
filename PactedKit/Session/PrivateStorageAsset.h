#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <variant>

namespace pacted {

// A reference to a private image in the "note-assets" bucket: an object path
// whose first segment is the owner's user id, or an older plain http(s) URL.
struct PrivateStorageAssetReference {
    enum class Kind { opaquePath, legacyRemoteURL };
    Kind kind = Kind::opaquePath;
    QString path;  // opaquePath
    QUuid owner;   // opaquePath
    QUrl url;      // legacyRemoteURL

    static constexpr const char *scheme = "pacted-asset";
    static std::optional<PrivateStorageAssetReference> parse(const QString &text);
    QString stringValue() const;
    std::optional<QUuid> ownerID() const;
    // The canonical form callers store, "pacted-asset://<owner>/<uuid>.jpg".
    std::optional<QString> assetURLString() const;
    friend bool operator==(const PrivateStorageAssetReference &a, const PrivateStorageAssetReference &b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind == Kind::opaquePath ? (a.path == b.path && a.owner == b.owner) : a.url == b.url;
    }
};

class PrivateStorageAssetAPI {
public:
    static constexpr const char *noteAssetsBucket = "note-assets";
    static constexpr int signedURLLifetime = 300;

    enum class AssetError {
        signFailed,
        invalidReference,
        ownerMismatch,
        notSignedIn,
        accountChanged,
        malformedResponse,
        crossOriginResponse,
        untrustedLegacyOrigin,
    };
    struct SignFailure {
        AssetError error;
        int status = 0; // signFailed only
        friend bool operator==(const SignFailure &, const SignFailure &) = default;
    };
    // An asset refusal, a transfer failure, or the JSON reader's failure.
    using Failure = std::variant<SignFailure, PlatformError, JSONDecodingError>;

    static QCoro::Task<tl::expected<QUrl, Failure>> signedURL(QString referenceText, QString bucket,
                                                              std::optional<QUuid> expectedOwner);
    static bool isTrustedTransport(const QUrl &url, const QUrl &supabaseURL);
    static bool isSameOrigin(const QUrl &a, const QUrl &b);

    enum class LegacyURLKind { privateSupabase, onboardingSeed };
    struct Vetted {
        LegacyURLKind kind;
        std::optional<QUuid> owner;
    };
    static tl::expected<Vetted, SignFailure> vet(const QUrl &url, const QUrl &base, const std::optional<QUuid> &expectedOwner);
};

} // namespace pacted
