#include "drill/random_source.h"

#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

namespace drill {

namespace {

constexpr std::uint32_t multiplier = 134775813u;
constexpr std::uint32_t increment = 1u;

// The monotonic clock, or where it is unavailable the wall clock: either differs from one series
// to the next. Both are read through clock_gettime, which reports a failure by its result (the
// standard library's clock would throw, and bring the error-reporting machinery into the web
// build with it); the seconds alone as a last resort.
std::uint32_t clockSeed() {
    for (const clockid_t clock : {CLOCK_MONOTONIC, CLOCK_REALTIME}) {
        timespec now{};
        if (clock_gettime(clock, &now) == 0) {
            return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                              static_cast<std::uint64_t>(now.tv_nsec));
        }
    }
    return static_cast<std::uint32_t>(std::time(nullptr));
}

} // namespace

RandomSource& RandomSource::instance() {
    static RandomSource source;
    return source;
}

void RandomSource::reseed() {
    seed_ = seedSource_ ? seedSource_() : clockSeed();
}

void RandomSource::setSeedSource(SeedSource source) {
    seedSource_ = std::move(source);
}

std::int32_t RandomSource::nextBelow(std::int32_t bound) {
    if (bound <= 0) {
        throw std::invalid_argument("RandomSource::nextBelow needs a positive bound, not " +
                                    std::to_string(bound));
    }
    seed_ = seed_ * multiplier + increment;
    const std::uint64_t scaled =
        static_cast<std::uint64_t>(seed_) * static_cast<std::uint64_t>(bound);
    return static_cast<std::int32_t>(scaled >> 32);
}

} // namespace drill
