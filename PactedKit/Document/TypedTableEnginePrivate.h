#pragma once

// Inside the engine's steps a refusal travels as an exception (`refuse`,
// `orRefuse`) and leaves them as the error of a result (`guarded`).

#include "PactedKit/Document/TypedTableEngine.h"

namespace pacted::PactedTableEngine {

[[noreturn]] inline void refuse(PactedTableRejection::Code code, const QString &message, std::optional<QStringList> rowIDs = std::nullopt)
{
    throw PactedTableRejection{code, message, std::nullopt, std::move(rowIDs)};
}

template <class T>
T orRefuse(PactedTableResult<T> result)
{
    if (!result)
        throw result.error();
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

template <class Body>
auto guarded(Body body) -> PactedTableResult<decltype(body())>
{
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return {};
        } else {
            return body();
        }
    } catch (const PactedTableRejection &rejection) {
        return tl::unexpected(rejection);
    }
}

} // namespace pacted::PactedTableEngine
