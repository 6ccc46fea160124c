// agt-pack: builds a Zuzu character file from a folder of PNG frames, a
// character sheet and a description text.
//
//   agt-pack --frames DIR --sheet FILE --description FILE [--utf8] --output FILE
//
// The sheet is a text file, one statement a line, '#' starting a comment:
//   size W H              logical frame size in pixels
//   ratio R               the PNGs are W*R x H*R pixels
//   anchor X Y            where the speech bubble's tail points
//   action NAME REPEAT FRAME:MS FRAME:MS ...
//                         FRAME names DIR/FRAME.png; REPEAT 0 loops until
//                         another action starts ("idle" is the rest pose)
// The description is the profile-form text the program copies to agt.ini.
// It is taken as GBK; with --utf8 the description and the sheet are UTF-8
// and converted to GBK.

#include "character/AgtFormat.h"
#include "text/FileIo.h"
#include "text/Gbk.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuzu::character::AgtAction;
using zuzu::character::AgtSource;
using zuzu::character::AgtStep;

// Prints the message to stderr with the tool's prefix and returns 1, so callers can write return
// Fail(...).
int Fail(const std::string& why) {
    std::fprintf(stderr, "agt-pack: %s\n", why.c_str());
    return 1;
}

// The reader's own error text is discarded, so callers report only the path that could not be
// read.
bool ReadWhole(const std::filesystem::path& path, std::string& out) {
    std::string error;
    return zuzu::character::ReadFileBounded(path.string(), out, error);
}

// With utf8 false the text is taken as GBK already and left untouched. With --utf8, invalid UTF-8
// is refused here rather than letting Utf8ToGbk turn the bad bytes into '?'.
bool ToGbk(std::string& text, bool utf8, const std::string& what, std::string& error) {
    if (!utf8)
        return true;
    if (!zuzu::text::IsValidUtf8(text)) {
        error = what + " is not valid UTF-8";
        return false;
    }
    text = zuzu::text::Utf8ToGbk(text);
    return true;
}

// Reads four bytes from position at as a big-endian number, so bytes 00 00 01 40 give 320. The
// caller must ensure at + 4 <= s.size().
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A PNG's size from its header, so a frame of the wrong size is caught here
// and not when the pet starts.
bool PngSize(const std::string& png, std::uint32_t& w, std::uint32_t& h) {
    // A PNG starts with its 8-byte signature and an IHDR chunk whose width and height sit at
    // offsets 16 and 20, so 24 bytes is the least that holds both. The compare is limited to 8
    // bytes because the array also holds a terminating NUL.
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    w = BigEndian32(png, 16);
    h = BigEndian32(png, 20);
    return true;
}

// Fills src from the sheet line by line. Each frame PNG is read the first time a step names it.
// Sizes are checked only after all lines, since size and ratio may come after the actions. It
// stops at the first bad line with error set, and src may then hold part of the sheet. Each
// failure uses a comma expression that assigns error and then returns false.
bool ParseSheet(const std::string& text, const std::filesystem::path& frames, AgtSource& src,
                std::string& error) {
    // Maps a frame name to its index in src.framePngs, so a frame used by several steps is read
    // and stored once.
    std::map<std::string, int> frameIndex;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // Everything from the first '#' on is dropped, even inside a word.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        // Lines that are blank, or hold only a comment, are skipped.
        if (!(words >> word))
            continue;
        // Line numbers count from 1 and include the skipped lines, so they match the file as seen
        // in an editor.
        const std::string at = "sheet line " + std::to_string(lineNo) + ": ";
        if (word == "size") {
            // A repeated size, ratio or anchor overwrites the earlier value, while each action
            // line appends another action.
            if (!(words >> src.width >> src.height))
                return error = at + "size W H", false;
        } else if (word == "ratio") {
            if (!(words >> src.pixelRatio))
                return error = at + "ratio R", false;
        } else if (word == "anchor") {
            if (!(words >> src.anchorX >> src.anchorY))
                return error = at + "anchor X Y", false;
        } else if (word == "action") {
            AgtAction a;
            if (!(words >> a.name >> a.repeat))
                return error = at + "action NAME REPEAT FRAME:MS...", false;
            std::string step;
            while (words >> step) {
                // The last colon splits the name from the duration, so "a:b:40" is frame "a:b" for
                // 40 ms. A step with no colon, or with an empty name, is refused.
                const auto colon = step.rfind(':');
                if (colon == std::string::npos || colon == 0)
                    return error = at + "step " + step + " is not FRAME:MS", false;
                const std::string name = step.substr(0, colon);
                AgtStep s;
                try {
                    std::size_t used = 0;
                    // stoi stops at the first non-digit, so comparing used with the length after
                    // the colon rejects "12ms". Empty or out-of-range durations throw and are
                    // caught as well.
                    s.durationMs = std::stoi(step.substr(colon + 1), &used);
                    if (used != step.size() - colon - 1)
                        throw std::invalid_argument(step);
                } catch (const std::exception&) {
                    return error = at + "bad duration in " + step, false;
                }
                // The index stored is the one the PNG gets when pushed next. added says whether
                // this name is new and its file must be read now.
                auto [it, added] = frameIndex.emplace(name, static_cast<int>(src.framePngs.size()));
                if (added) {
                    std::string png;
                    if (!ReadWhole(frames / (name + ".png"), png))
                        return error = at + "cannot read frame " + name + ".png", false;
                    src.framePngs.push_back(std::move(png));
                }
                s.frame = it->second;
                a.steps.push_back(s);
            }
            src.actions.push_back(std::move(a));
        } else {
            return error = at + "unknown statement " + word, false;
        }
    }
    // Each frame must be exactly width × ratio by height × ratio pixels, so size 32 32 with ratio
    // 2 wants 64x64 PNGs.
    const auto wantW = static_cast<std::uint32_t>(src.width * src.pixelRatio);
    const auto wantH = static_cast<std::uint32_t>(src.height * src.pixelRatio);
    // The map iterates in byte order of names, so the first error reported is for the smallest bad
    // name, not the first frame used.
    for (const auto& [name, index] : frameIndex) {
        std::uint32_t w = 0, h = 0;
        if (!PngSize(src.framePngs[static_cast<std::size_t>(index)], w, h))
            return error = name + ".png is not a PNG image", false;
        if (w != wantW || h != wantH)
            return error = name + ".png is " + std::to_string(w) + "x" + std::to_string(h) +
                           ", not " + std::to_string(wantW) + "x" + std::to_string(wantH),
                   false;
    }
    return true;
}

} // namespace

#ifndef ZUZU_VERSION
// Builds that do not define the version show this text for --version.
#define ZUZU_VERSION "unknown"
#endif

constexpr const char* kUsage =
    "usage: agt-pack --frames DIR --sheet FILE --description FILE [--utf8] --output FILE\n"
    "Builds a Zuzu character file from a folder of PNG frames, a character sheet and\n"
    "a description text.\n"
    "  --frames DIR         the PNG frames, named as the sheet names them\n"
    "  --sheet FILE         frame size, pixel ratio, bubble anchor and actions\n"
    "  --description FILE   the text the pet copies to agt.ini (GBK)\n"
    "  --utf8               the sheet and the description are UTF-8\n"
    "  --output FILE        the character file to write\n"
    "  --help, --version\n";

// Arguments are parsed first. Then the sheet and description are read, converted when --utf8 is
// set, parsed and packed. The output is written only at the end, so any earlier failure leaves an
// existing output file untouched.
int main(int argc, char** argv) {
    std::string framesDir, sheetPath, descriptionPath, outputPath;
    bool utf8 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help and --version exit 0 as soon as they are met, but a bad argument before them
        // still fails first.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("agt-pack %s\n", ZUZU_VERSION);
            return 0;
        }
        // Takes the next argument as the value and steps i past it. An option given last, with no
        // value, fails. A following "--..." argument is still taken as the value.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--frames")
            ok = value(framesDir);
        else if (arg == "--sheet")
            ok = value(sheetPath);
        else if (arg == "--description")
            ok = value(descriptionPath);
        else if (arg == "--output")
            ok = value(outputPath);
        else if (arg == "--utf8")
            utf8 = true;
        else
            ok = false;
        // An unknown argument or a missing value prints the usage line to stderr and exits 1.
        if (!ok)
            return Fail("usage: agt-pack --frames DIR --sheet FILE --description FILE [--utf8] "
                        "--output FILE");
    }
    // A repeated option keeps its last value. --utf8 is the only option that may be left out.
    if (framesDir.empty() || sheetPath.empty() || descriptionPath.empty() || outputPath.empty())
        return Fail("--frames, --sheet, --description and --output are all needed");

    AgtSource src;
    std::string sheet, error;
    if (!ReadWhole(sheetPath, sheet))
        return Fail("cannot read " + sheetPath);
    if (!ReadWhole(descriptionPath, src.description))
        return Fail("cannot read " + descriptionPath);
    // The sheet is converted before parsing, so frame names are looked up as GBK bytes. The chain
    // stops at the first step that fails, leaving that step's message in error.
    if (!ToGbk(sheet, utf8, sheetPath, error) ||
        !ToGbk(src.description, utf8, descriptionPath, error) ||
        !ParseSheet(sheet, framesDir, src, error))
        return Fail(error);

    std::string out;
    // WriteAgt builds the whole file in memory, so nothing touches the disk until packing has
    // succeeded.
    if (!zuzu::character::WriteAgt(src, out, error))
        return Fail(error);

    // Written beside the target and renamed, so a reader never sees half a file.
    const zuzu::text::TWriteResult written = zuzu::text::ReplaceFileAtomically(outputPath, out);
    // A read-only output is reported on its own and left as it is. Other failures are reported
    // with the errno text from written.error.
    if (written.status == zuzu::text::TWriteStatus::ReadOnly)
        return Fail(outputPath + " is read-only; it is left as it is");
    if (!written.Ok())
        return Fail("cannot write " + outputPath + ": " + std::strerror(written.error));
    return 0;
}
