#include "tests/support/SignedInKit.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QCoreApplication>

#include <qcoro/qcorotask.h>

namespace pacted::test {

SignedInKit::SignedInKit(const QString &email, bool withApi)
{
    if (!service.isRunning()) {
        error_ = service.error();
        return;
    }
    service.configureKit(withApi);
    const auto session = service.control().signIn(email);
    if (!QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken)))) {
        error_ = QStringLiteral("the kit could not sign in");
        return;
    }
    user = wire::parseUuid(session.userId).value_or(QUuid());
}

SignedInKit::~SignedInKit()
{
    Supa::resetForTesting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string SignedInKit::uid() const { return wire::uuidText(user).toStdString(); }

} // namespace pacted::test
