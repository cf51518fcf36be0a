#include "PactedKit/Storage/JournalCheckpoint.h"

#include "PactedKit/Support/JsonText.h"

#include <nlohmann/json.hpp>

namespace pacted {

std::uint64_t fnv1a64(QByteArrayView bytes, std::uint64_t hash)
{
    for (char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= kFnv1a64Prime;
    }
    return hash;
}

JournalCheckpoint JournalCheckpoint::fromTail(std::uint64_t size, std::uint64_t device, std::uint64_t inode,
                                              QByteArrayView tail)
{
    const qsizetype n = std::min<qsizetype>(tail.size(), qsizetype(kTailWindow));
    const QByteArrayView window = tail.last(n);
    JournalCheckpoint cp;
    cp.device = device;
    cp.inode = inode;
    cp.validatedOffset = size;
    cp.tailByteCount = std::uint64_t(n);
    cp.tailDigest = fnv1a64(window);
    return cp;
}

std::uint64_t JournalCheckpoint::ownDigest() const
{
    std::uint64_t hash = kFnv1a64OffsetBasis;
    for (const std::uint64_t value : {device, inode, validatedOffset, tailByteCount, tailDigest}) {
        std::uint64_t v = value;
        for (int i = 0; i < 8; ++i, v >>= 8) {
            hash ^= std::uint8_t(v & 0xff);
            hash *= kFnv1a64Prime;
        }
    }
    return hash;
}

QByteArray JournalCheckpoint::encode() const
{
    nlohmann::json j = nlohmann::json::object();
    j["schema"] = kSchema;
    j["device"] = device;
    j["inode"] = inode;
    j["validatedOffset"] = validatedOffset;
    j["tailByteCount"] = tailByteCount;
    j["tailDigest"] = tailDigest;
    j["digest"] = ownDigest();
    const std::string text = j.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

std::optional<std::uint64_t> exactUnsigned(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < 0)
            return std::nullopt;
        return std::uint64_t(value);
    }
    return std::nullopt; // floats (even whole ones), strings, null, ...
}

} // namespace

std::optional<JournalCheckpoint> JournalCheckpoint::decode(QByteArrayView bytes)
{
    const nlohmann::json j = wire::parseBounded(bytes);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    const auto schema = j.find("schema");
    if (schema == j.end() || !schema->is_string() || schema->get<std::string>() != kSchema)
        return std::nullopt;
    const auto device = exactUnsigned(j, "device");
    const auto inode = exactUnsigned(j, "inode");
    const auto offset = exactUnsigned(j, "validatedOffset");
    const auto count = exactUnsigned(j, "tailByteCount");
    const auto digest = exactUnsigned(j, "tailDigest");
    const auto own = exactUnsigned(j, "digest");
    if (!device || !inode || !offset || !count || !digest || !own)
        return std::nullopt;
    JournalCheckpoint cp;
    cp.device = *device;
    cp.inode = *inode;
    cp.validatedOffset = *offset;
    cp.tailByteCount = *count;
    cp.tailDigest = *digest;
    if (cp.ownDigest() != *own)
        return std::nullopt;
    return cp;
}

} // namespace pacted
