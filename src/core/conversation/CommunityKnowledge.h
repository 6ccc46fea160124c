#pragma once
// Shared knowledge coming back from the community server: the file it
// serves, checked and rebuilt before the pet learns it. What other people
// taught reaches this pet only as a question, answers to speak and a web
// address to open: nothing in it can start a program here.

#include <cstddef>
#include <string>
#include <string_view>

namespace zuzu::conversation {

// Where the server serves the shared knowledge, and where the pet keeps it
// (relative to the home folder; startup.xml learns it after the shipped
// knowledge, so it never overrides the pet's own answers).
inline constexpr std::string_view kKnowledgePath = "/Zuzu/upload/knowledge.aiml";
inline constexpr std::string_view kCommunityFile = "example/community.aiml";

// server + kKnowledgePath (a trailing "/" of server allowed).
std::string KnowledgeAddress(std::string_view server);

// An http or https address with something after the scheme and no blanks,
// control characters, quotes or angle brackets.
bool IsWebAddress(std::string_view command);

struct TCommunityImport {
    bool Ok = false;
    std::string Error;            // UTF-8, for the owner, when not Ok
    std::string Document;         // the file to keep (GBK) when Ok
    std::size_t Categories = 0;   // kept
    std::size_t NewQuestions = 0; // questions the current file does not have
    std::size_t DroppedCommands = 0;
    std::size_t SkippedCategories = 0; // not of the shape the server writes
};

// Checks a download and rebuilds it as a GBK knowledge file in the layout
// the teach dialogue writes. Refused: more than
// limits::kMaxCommunityKnowledgeBytes, not well-formed, a root other than
// "aiml". Each category must be a pattern of text and a template of a
// random choice of text answers with an optional command; others are
// skipped, as are patterns made only of wildcards. A command that is not a
// web address is dropped, and "<" and ">" in the texts become full-width,
// so no answer can carry a command in its text. current is the file kept
// so far (empty when none): questions it already has are not new.
TCommunityImport ImportCommunityKnowledge(std::string_view download, std::string_view current);

} // namespace zuzu::conversation
