#pragma once
// Zuzu character files (*.agt): reading and writing, without Qt.
//
// All numbers are little-endian; offsets count from the start of the file.
//
//   Header, 32 bytes
//     0  char[4] magic "ZAGT"
//     4  u16     format version, 1
//     6  u16     header size, 32 (a reader skips what it does not know)
//     8  u16     logical frame width in pixels  (1..kMaxFrameSide)
//    10  u16     logical frame height in pixels (1..kMaxFrameSide)
//    12  u16     pixel ratio r (1..kMaxPixelRatio): every frame image is
//                exactly width*r x height*r pixels, so it stays crisp on
//                screens up to that scale
//    14  u16     frame count  (1..kMaxFrames)
//    16  u16     action count (0..kMaxActions)
//    18  u16     bubble anchor x, logical pixels: where the tail of the
//    20  u16     bubble anchor y  speech bubble points (the beak)
//    22  u16     reserved, 0
//    24  u32     table bytes: size of the frame and action tables together
//    28  u32     data end: where the frame images end and the description
//                block begins
//   Frame table, frame count entries
//     u32 offset, u32 length of one PNG image; each lies wholly between the
//     end of the tables and the data end
//   Action table, action count entries
//     u8  name length (1..kMaxActionNameBytes), then the name (GBK, no NUL);
//         names are unique without regard to ASCII case
//     u16 repeat: how many times the steps play; 0 plays them until
//         another action starts (the idle animation)
//     u16 step count (1..kMaxStepsPerAction)
//     steps: u16 frame index, u16 duration in ms (kMinStepMs..kMaxStepMs)
//   Frame images (PNG)
//   Description block, read by the program itself and fixed by it
//   (text/DescriptionBlock.h reads it):
//     the description text in profile-file form (GBK), then
//     i32 N = the text's length + 4, the last four bytes of the file.
//
// The action named "idle" is the figure at rest; without one the first frame
// stands still.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::character {

struct AgtStep {
    int frame = 0;
    int durationMs = 0;
};

struct AgtAction {
    std::string name; // GBK
    int repeat = 1;   // 0: until another action starts
    std::vector<AgtStep> steps;
};

struct AgtFrameRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct AgtFile {
    int width = 0;
    int height = 0;
    int pixelRatio = 1;
    int anchorX = 0;
    int anchorY = 0;
    std::vector<AgtFrameRef> frames;
    std::vector<AgtAction> actions;
};

struct AgtParseResult {
    bool ok = false;
    std::string error; // empty when ok
    AgtFile file;
};

inline constexpr std::size_t kAgtHeaderBytes = 32;

// Checks the structure of a whole file held in memory. The frame images are
// located, not decoded.
AgtParseResult ParseAgt(std::string_view bytes);

// Reads a whole file, refusing one above limits::kMaxFileBytes. False with
// an error text when it cannot be read.
bool ReadFileBounded(const std::string& path, std::string& bytes, std::string& error);

// What a writer is given; frames carry their PNG bytes.
struct AgtSource {
    int width = 0;
    int height = 0;
    int pixelRatio = 1;
    int anchorX = 0;
    int anchorY = 0;
    std::vector<std::string> framePngs;
    std::vector<AgtAction> actions;
    std::string description; // GBK
};

// Lays out a file; false with an error text when the source breaks a limit
// (the result would not load).
bool WriteAgt(const AgtSource& source, std::string& out, std::string& error);

// Index of the action with this name (ASCII case ignored), or -1.
int FindAction(const AgtFile& file, std::string_view name);

} // namespace zuzu::character
