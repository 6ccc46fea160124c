#pragma once
// Bounds on what a character file may ask of the library. A file beyond any
// of them is refused whole and the placeholder figure stands in, so a hostile
// file can neither exhaust memory nor keep a timer spinning.

#include <cstddef>
#include <cstdint>

namespace zuzu::character::limits {

// The whole file is read into memory; real characters are a few megabytes.
inline constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

inline constexpr std::size_t kMaxFrames = 1024;
inline constexpr std::size_t kMaxActions = 256;
inline constexpr std::size_t kMaxStepsPerAction = 1024;
inline constexpr std::size_t kMaxActionNameBytes = 64;

// Logical frame size in pixels and the pixel ratio the frames are drawn at.
inline constexpr int kMaxFrameSide = 1024;
inline constexpr int kMaxPixelRatio = 4;

// Decoded frames are kept in memory for the whole run.
inline constexpr std::size_t kMaxDecodedBytes = 128u * 1024u * 1024u;

// A step shorter than this would make the window a busy loop.
inline constexpr int kMinStepMs = 20;
inline constexpr int kMaxStepMs = 60'000;
inline constexpr int kMaxRepeat = 1'000;

// Text handed to the speech bubble and to the voice, in bytes of UTF-8.
inline constexpr std::size_t kMaxSpeechBytes = 4'000;

} // namespace zuzu::character::limits
