#pragma once

// The rules a link passes before its preview is asked of the service, and the
// one normal form under which previews are cached and shared. Links to the
// person's own network, raw IP addresses (in every form the resolvers accept:
// "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1", IPv6) and links carrying
// credentials or signatures are refused: never sent, never stored.

#include <QtCore/QString>

#include <optional>

namespace pacted::DocBookmarkURL {

// Lower-case http(s) scheme and host, default port and fragment dropped, path
// and query as given; none for a refused link.
std::optional<QString> normalizePreviewURL(const QString &href);
bool isPreviewable(const QString &href);
// An IPv6 address (any ":"), or an IPv4 address in dotted, short, decimal,
// hexadecimal or octal form.
bool isIPAddressLiteral(const QString &host);
// "localhost", a name under .localhost, .local, .internal or .home, or a single
// label; a trailing dot changes nothing.
bool isPrivateHost(const QString &host);

} // namespace pacted::DocBookmarkURL
