#pragma once

#include <QtCore/QUrl>

namespace pacted {

// Test processes set PACTED_TESTING=1. The kit reads it to keep tests off live
// services: while it is set, network writes are allowed only to loopback hosts.
bool isTesting();

// True when a request to `url` may leave the process: always outside tests,
// and only for loopback hosts (127.0.0.0/8, ::1, localhost) inside them.
bool liveRequestAllowed(const QUrl &url);

} // namespace pacted
