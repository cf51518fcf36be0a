#pragma once

// A private home, a fresh local service and the kit's shared client signed in to it as one
// person: what a repository test needs before its first read.
//
//   std::unique_ptr<pacted::test::SignedInKit> kit;
//   void init() { kit = std::make_unique<SignedInKit>(); QVERIFY2(kit->ok(), qPrintable(kit->error())); }
//   void cleanup() { kit.reset(); }
//   ... kit->service.control().seed({{"meals", {{{"user_id", kit->uid()}, ...}}}}) ...

#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtCore/QUuid>

#include <string>

namespace pacted::test {

class SignedInKit
{
public:
    explicit SignedInKit(const QString &email = QStringLiteral("ada@example.com"), bool withApi = false);
    ~SignedInKit();
    SignedInKit(const SignedInKit &) = delete;
    SignedInKit &operator=(const SignedInKit &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // The signed-in person's id as the service writes it (canonical lower-case text).
    std::string uid() const;

    TempHome home;
    LocalServiceFixture service;
    QUuid user;

private:
    QString error_;
};

} // namespace pacted::test
