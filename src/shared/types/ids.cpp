#include "shared/types/ids.hpp"

#include <openssl/rand.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <stdexcept>

#include "shared/types/hash.hpp"

namespace dorvant::types {

std::expected<Bytes, std::string> random_bytes(std::size_t count) {
  Bytes out(count);
  if (count > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("too many random bytes"));
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    return std::unexpected(std::string("the random source failed"));
  }
  return out;
}

std::string format_uuid(ByteView b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(36, '-');
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;  // the dashes stand where the string has them
    out[at++] = kHex[b[i] >> 4];
    out[at++] = kHex[b[i] & 0xf];
  }
  return out;
}

namespace {

// Ids take their bytes from a block drawn from the CSPRNG a few hundred bytes at a time, not
// from a call of their own each: a sale makes several ids, and each call of the generator costs
// more than the id. Each thread has its own block. A forked child draws a fresh block before its
// first id, so parent and child never hand out the same bytes.
std::atomic<std::uint64_t> fork_generation{0};

void count_fork_in_child() { fork_generation.fetch_add(1, std::memory_order_relaxed); }

struct IdBytes {
  static constexpr std::size_t kBlock = 512;
  std::array<std::uint8_t, kBlock> bytes{};
  std::size_t used = kBlock;
  std::uint64_t generation = 0;

  // Copies the next 16 bytes to `out`; throws when the generator cannot deliver a block.
  void take16(std::uint8_t* out) {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &count_fork_in_child); });
    const auto now = fork_generation.load(std::memory_order_relaxed);
    if (used + 16 > kBlock || generation != now) {
      if (RAND_bytes(bytes.data(), static_cast<int>(kBlock)) != 1) {
        // No id can be made without randomness; the command boundary turns this into an error reply.
        throw std::runtime_error("the random source failed");
      }
      used = 0;
      generation = now;
    }
    std::copy_n(bytes.data() + used, 16, out);
    used += 16;
  }
};

}  // namespace

std::string uuid_v4() {
  thread_local IdBytes pool;
  std::array<std::uint8_t, 16> b;
  pool.take16(b.data());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return format_uuid(ByteView(b.data(), b.size()));
}

std::string uuid_v8_sha256(std::string_view input) {
  Sha256Digest d = sha256(input);
  d[6] = static_cast<std::uint8_t>((d[6] & 0x0F) | 0x80);
  d[8] = static_cast<std::uint8_t>((d[8] & 0x3F) | 0x80);
  return format_uuid(ByteView(d.data(), 16));
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace dorvant::types
