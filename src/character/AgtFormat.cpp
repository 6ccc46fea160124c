/*
 * Reads and writes the binary character file. It starts with a 4-byte magic and a little-endian
 * header of ten 16-bit and two 32-bit fields. Then come a frame table of offset/length pairs, an
 * action table, the PNG frame bytes, and a trailing description with its length. ParseAgt reads
 * through a bounds-checked Cursor and tests each field against the limits. WriteAgt runs the same
 * CheckGeometry and CheckAction tests first, so what it writes passes ParseAgt. Action names match
 * ASCII case-insensitively, both for duplicates and in FindAction.
 */
#include "character/AgtFormat.h"

#include "character/AgtLimits.h"
#include "text/FileIo.h"

#include <cstring>

namespace zuzu::character {
namespace {

constexpr char kMagic[4] = {'Z', 'A', 'G', 'T'};
constexpr int kVersion = 1;

// A cursor that never reads past its end; every read reports whether it fit.
class Cursor {
public:
    Cursor(std::string_view bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

    bool U8(int& v) {
        if (pos_ + 1 > bytes_.size())
            return false;
        v = static_cast<unsigned char>(bytes_[pos_++]);
        return true;
    }
    bool U16(int& v) {
        // The size check comes first so size-2 cannot wrap; comparing pos_ with it avoids the
        // overflow pos_+2 could cause.
        if (bytes_.size() < 2 || pos_ > bytes_.size() - 2)
            return false;
        v = static_cast<unsigned char>(bytes_[pos_]) |
            (static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (bytes_.size() < 4 || pos_ > bytes_.size() - 4)
            return false;
        v = 0;
        // Walks from the highest byte down, so bytes 01 02 03 04 read as 0x04030201.
        for (std::size_t i = 4; i-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(bytes_[pos_ + i]);
        pos_ += 4;
        return true;
    }
    bool Bytes(std::size_t n, std::string& out) {
        // Compares n with the remaining bytes rather than adding to pos_, so a huge n cannot wrap;
        // this relies on pos_ never passing the end, which every successful read keeps.
        if (n > bytes_.size() - pos_)
            return false;
        out.assign(bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t Pos() const { return pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_;
};

// Low byte first, and only the low 16 bits are kept: 0x1234 is written as 34 12.
void PutU16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Overwrites a placeholder already in out; at+3 must lie inside it.
void SetU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Only ASCII letters fold, so other bytes of a UTF-8 name compare exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

AgtParseResult Fail(std::string why) {
    AgtParseResult r;
    r.error = std::move(why);
    return r;
}

// The checks a reader makes, shared by the writer so it never produces a file
// that would not load.
std::string CheckGeometry(int width, int height, int ratio, int frames, int actions) {
    if (width < 1 || height < 1 || width > limits::kMaxFrameSide || height > limits::kMaxFrameSide)
        return "frame size out of range";
    if (ratio < 1 || ratio > limits::kMaxPixelRatio)
        return "pixel ratio out of range";
    if (frames < 1 || static_cast<std::size_t>(frames) > limits::kMaxFrames)
        return "frame count out of range";
    if (actions < 0 || static_cast<std::size_t>(actions) > limits::kMaxActions)
        return "action count out of range";
    // Counts device pixels at 4 bytes each. A 100x80 frame at ratio 2 is 200x160 = 32000 pixels,
    // so 128000 bytes per frame.
    const std::size_t framePixels =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(ratio) *
        static_cast<std::size_t>(height) * static_cast<std::size_t>(ratio);
    if (framePixels * 4 * static_cast<std::size_t>(frames) > limits::kMaxDecodedBytes)
        return "frames too large when decoded";
    return {};
}

std::string CheckAction(const AgtAction& a, int frameCount) {
    if (a.name.empty() || a.name.size() > limits::kMaxActionNameBytes)
        return "action name length out of range";
    if (a.repeat < 0 || a.repeat > limits::kMaxRepeat)
        return "action repeat out of range";
    if (a.steps.empty() || a.steps.size() > limits::kMaxStepsPerAction)
        return "action step count out of range";
    for (const AgtStep& s : a.steps) {
        // A step's frame must be an index from 0 to frameCount-1.
        if (s.frame < 0 || s.frame >= frameCount)
            return "action step names a missing frame";
        if (s.durationMs < limits::kMinStepMs || s.durationMs > limits::kMaxStepMs)
            return "action step duration out of range";
    }
    return {};
}

} // namespace

AgtParseResult ParseAgt(std::string_view bytes) {
    if (bytes.size() > limits::kMaxFileBytes)
        return Fail("file too large");
    if (bytes.size() < kAgtHeaderBytes)
        return Fail("file too short");
    if (std::memcmp(bytes.data(), kMagic, 4) != 0)
        return Fail("not a character file");

    Cursor c(bytes, 4);
    int version = 0, headerSize = 0, width = 0, height = 0, ratio = 0, frameCount = 0,
        actionCount = 0, anchorX = 0, anchorY = 0, reserved = 0;
    std::uint32_t tableBytes = 0, dataEnd = 0;
    // Fields are read in file order; any short read fails the whole header.
    if (!(c.U16(version) && c.U16(headerSize) && c.U16(width) && c.U16(height) && c.U16(ratio) &&
          c.U16(frameCount) && c.U16(actionCount) && c.U16(anchorX) && c.U16(anchorY) &&
          c.U16(reserved) && c.U32(tableBytes) && c.U32(dataEnd)))
        return Fail("file too short");
    if (version != kVersion)
        return Fail("unknown format version");
    // A header larger than the fixed part is allowed. The tables then start at headerSize and the
    // bytes in between are skipped.
    if (headerSize < static_cast<int>(kAgtHeaderBytes) ||
        static_cast<std::size_t>(headerSize) > bytes.size())
        return Fail("bad header size");
    if (std::string why = CheckGeometry(width, height, ratio, frameCount, actionCount);
        !why.empty())
        return Fail(why);
    if (dataEnd > bytes.size())
        return Fail("data end beyond the file");
    // tableBytes counts from the end of the header, so the tables must end by dataEnd, which
    // already lies within the file.
    const std::size_t tablesEnd = static_cast<std::size_t>(headerSize) + tableBytes;
    if (tablesEnd > dataEnd)
        return Fail("tables beyond the data end");

    AgtParseResult r;
    AgtFile& f = r.file;
    f.width = width;
    f.height = height;
    f.pixelRatio = ratio;
    // Out-of-range anchors are clamped rather than rejected: anchorX 120 with width 100 becomes
    // 99. The writer rejects such anchors.
    f.anchorX = anchorX < width ? anchorX : width - 1;
    f.anchorY = anchorY < height ? anchorY : height - 1;

    // The tables may only be read up to their declared end.
    Cursor t(bytes.substr(0, tablesEnd), static_cast<std::size_t>(headerSize));
    f.frames.reserve(static_cast<std::size_t>(frameCount));
    for (int i = 0; i < frameCount; ++i) {
        AgtFrameRef ref;
        if (!t.U32(ref.offset) || !t.U32(ref.length))
            return Fail("frame table truncated");
        // Each image must be non-empty and lie between the tables' end and dataEnd. The length is
        // compared with dataEnd-offset so offset+length cannot wrap.
        if (ref.length == 0 || ref.offset < tablesEnd || ref.offset > dataEnd ||
            ref.length > dataEnd - ref.offset)
            return Fail("frame image outside the data");
        f.frames.push_back(ref);
    }
    f.actions.reserve(static_cast<std::size_t>(actionCount));
    for (int i = 0; i < actionCount; ++i) {
        AgtAction a;
        int nameLen = 0, steps = 0;
        // The name length is one byte. A zero length passes here and CheckAction rejects it.
        if (!t.U8(nameLen) || !t.Bytes(static_cast<std::size_t>(nameLen), a.name) ||
            !t.U16(a.repeat) || !t.U16(steps))
            return Fail("action table truncated");
        // The count is checked before resize, so a bad count cannot force a huge allocation.
        if (steps < 1 || static_cast<std::size_t>(steps) > limits::kMaxStepsPerAction)
            return Fail("action step count out of range");
        a.steps.resize(static_cast<std::size_t>(steps));
        for (AgtStep& s : a.steps)
            if (!t.U16(s.frame) || !t.U16(s.durationMs))
                return Fail("action table truncated");
        if (std::string why = CheckAction(a, frameCount); !why.empty())
            return Fail(why);
        // The match ignores ASCII case, so "Speak" after "speak" fails.
        if (FindAction(f, a.name) >= 0)
            return Fail("action named twice");
        f.actions.push_back(std::move(a));
    }
    // Bytes after dataEnd (the description and its length) are not read.
    r.ok = true;
    return r;
}

bool ReadFileBounded(const std::string& path, std::string& bytes, std::string& error) {
    text::TReadResult r = text::ReadWholeFile(path, limits::kMaxFileBytes);
    bytes = std::move(r.bytes);
    // error is written only on failure; bytes is moved out even then.
    if (!r.Ok())
        error = text::Describe(r.status);
    return r.Ok();
}

bool WriteAgt(const AgtSource& s, std::string& out, std::string& error) {
    error = CheckGeometry(s.width, s.height, s.pixelRatio, static_cast<int>(s.framePngs.size()),
                          static_cast<int>(s.actions.size()));
    // Checked only once the geometry passed, and only the first error is kept.
    if (error.empty() &&
        (s.anchorX < 0 || s.anchorX >= s.width || s.anchorY < 0 || s.anchorY >= s.height))
        error = "bubble anchor outside the frame";
    // Each action is compared with every earlier one; all loops stop at the first error.
    for (std::size_t i = 0; error.empty() && i < s.actions.size(); ++i) {
        error = CheckAction(s.actions[i], static_cast<int>(s.framePngs.size()));
        for (std::size_t j = 0; error.empty() && j < i; ++j)
            if (SameName(s.actions[i].name, s.actions[j].name))
                error = "action named twice: " + s.actions[i].name;
    }
    // An empty image would fail the reader's zero-length check.
    for (const std::string& png : s.framePngs)
        if (error.empty() && png.empty())
            error = "empty frame image";
    if (!error.empty())
        return false;

    // A validation failure leaves out untouched; the size failure below leaves it partly built.
    out.clear();
    out.append(kMagic, 4);
    PutU16(out, kVersion);
    PutU16(out, static_cast<int>(kAgtHeaderBytes));
    PutU16(out, s.width);
    PutU16(out, s.height);
    PutU16(out, s.pixelRatio);
    PutU16(out, static_cast<int>(s.framePngs.size()));
    PutU16(out, static_cast<int>(s.actions.size()));
    PutU16(out, s.anchorX);
    PutU16(out, s.anchorY);
    PutU16(out, 0);
    PutU32(out, 0); // table bytes, set below
    PutU32(out, 0); // data end, set below

    // frameTable equals the header size; the 8 zero bytes per frame are filled once the image
    // offsets are known.
    const std::size_t frameTable = out.size();
    out.append(s.framePngs.size() * 8, '\0');
    for (const AgtAction& a : s.actions) {
        out.push_back(static_cast<char>(a.name.size()));
        out += a.name;
        PutU16(out, a.repeat);
        PutU16(out, static_cast<int>(a.steps.size()));
        for (const AgtStep& st : a.steps) {
            PutU16(out, st.frame);
            PutU16(out, st.durationMs);
        }
    }
    // Writes the tableBytes field at offset 24. Two frames and one action "idle" with one step
    // give 16 + 13 = 29.
    SetU32(out, 24, static_cast<std::uint32_t>(out.size() - kAgtHeaderBytes));
    for (std::size_t i = 0; i < s.framePngs.size(); ++i) {
        // Offsets are absolute file positions, each image following the previous one.
        SetU32(out, frameTable + 8 * i, static_cast<std::uint32_t>(out.size()));
        SetU32(out, frameTable + 8 * i + 4, static_cast<std::uint32_t>(s.framePngs[i].size()));
        out += s.framePngs[i];
    }
    // Writes dataEnd at offset 28, so the description lies beyond it and the reader skips it.
    SetU32(out, 28, static_cast<std::uint32_t>(out.size()));
    // The 4 covers the trailing length field.
    if (out.size() + s.description.size() + 4 > limits::kMaxFileBytes) {
        error = "file too large";
        return false;
    }
    out += s.description;
    // The trailing value counts the description plus itself: a 10-byte description gives 14, so it
    // can be found from the file's end.
    PutU32(out, static_cast<std::uint32_t>(s.description.size() + 4));
    return true;
}

// Returns the first case-insensitive match, or -1 when there is none.
int FindAction(const AgtFile& file, std::string_view name) {
    for (std::size_t i = 0; i < file.actions.size(); ++i)
        if (SameName(file.actions[i].name, name))
            return static_cast<int>(i);
    return -1;
}

} // namespace zuzu::character
