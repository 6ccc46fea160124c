/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, draws random bytes from the kernel
 * with getrandom, and turns both into lower-case hex with ToHex. SameDigest compares two such hex
 * strings by visiting every byte, whether or not an earlier byte already differed.
 */
#include "Crypto.h"

#include <cerrno>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/random.h>
#include <vector>

namespace zuzu::server {
namespace {

std::string ToHex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xA7 becomes "a7"; the output is always twice the input
        // length.
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

} // namespace

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest writes the digest length into size; for SHA-256 that is 32 bytes, giving 64 hex
    // characters.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return ToHex(digest, size);
}

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, so the loop continues from the filled count; an
    // interrupted call is retried; RandomHex(16) gives 32 characters and RandomHex(0) an empty
    // string.
    while (filled < bytes) {
        ssize_t n = getrandom(buffer.data() + filled, bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("no random bytes from the kernel");
        }
        filled += static_cast<std::size_t>(n);
    }
    return ToHex(buffer.data(), buffer.size());
}

bool SameDigest(std::string_view a, std::string_view b) {
    // A length mismatch returns at once, and two empty strings never count as equal.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace zuzu::server
