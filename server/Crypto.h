#pragma once
// The owner's secret and the digests kept of it and of taught pairs.

#include <string>
#include <string_view>

namespace zuzu::server {

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// `bytes` random bytes from the kernel, as lower-case hex.
std::string RandomHex(std::size_t bytes);

// Equal digests, compared without an early exit so the time taken tells an
// attacker nothing about how much of a guess was right.
bool SameDigest(std::string_view a, std::string_view b);

} // namespace zuzu::server
