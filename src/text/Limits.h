#pragma once
// Every bound that input can push against lives here, so the next engineer
// sees in one place how far a hostile file or a pasted line can drive us.

#include <cstddef>
#include <cstdint>

namespace zuzu::limits {

// A path longer than this gets no match rather than a search that no real
// sentence needs; pasted text rarely exceeds a few hundred words.
inline constexpr std::size_t kMaxPathWords = 10'000;

// Nesting of srai/sr redirections within one reply, and the total number of
// redirections one reply may make (a template that redirects to itself twice
// would otherwise make 2^depth calls).
inline constexpr int kMaxRedirectionDepth = 64;
inline constexpr int kMaxRedirectionsPerReply = 10'000;

// XML documents: deeper element nesting or larger files than these are far
// beyond any real knowledge file.
inline constexpr int kMaxXmlNesting = 1'000;
inline constexpr std::size_t kMaxXmlFileBytes = 64u * 1024u * 1024u;

// Files read whole that are small in every real use (variables, profile,
// character description block).
inline constexpr std::size_t kMaxSmallFileBytes = 16u * 1024u * 1024u;

// Lines of the variables file and of other line-oriented files.
inline constexpr std::size_t kMaxLineBytes = 64u * 1024u;

// Paths and file names handled by the loaders and the opener.
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr int kMaxPathComponents = 256;
// Entries looked at in one folder while a path's letter case is resolved or
// the start-up sweep looks for temporary files.
inline constexpr std::size_t kMaxFolderEntries = 100'000;

// Placeholder replacements in one reply: a config.ini value that brings back
// its own placeholder would otherwise be filled for ever. Past the bound the
// rest of the reply stays unfilled.
inline constexpr int kMaxPlaceholderReplacements = 256;
// Nor may the values make a reply larger than this.
inline constexpr std::size_t kMaxFilledReplyBytes = 1024u * 1024u;

// A typed line as the main window accepts it, in characters.
inline constexpr int kMaxTypedChars = 100;
// A line read by zuzu-console; a longer one is skipped unread.
inline constexpr std::size_t kMaxConsoleLineBytes = 64u * 1024u;

// Profile files (config.ini, agt.ini) and the description block of a
// character file: a few kilobytes in every real use.
inline constexpr std::size_t kMaxProfileFileBytes = 4u * 1024u * 1024u;
inline constexpr std::size_t kMaxDescriptionBytes = kMaxProfileFileBytes;

// Script lines taken from one act list, whatever its ActNum claims.
inline constexpr std::int32_t kMaxActLines = 1'000;

// Seconds an act line may wait, and any responsive wait.
inline constexpr std::int64_t kMaxWaitSeconds = 600;

// The file index and the folder scanner. Folder trees deeper than this are
// not followed further (a real tree is far shallower; a bind mount or a
// hostile tree can be endless). The scan window lists at most this many
// used files at start.
inline constexpr int kMaxScanDepth = 256;
inline constexpr std::size_t kMaxLoadedFiles = 100'000;

// The opener reads desktop entries: at most this many per look-up, each at
// most this long, and at most this many arguments from an Exec line.
inline constexpr std::size_t kMaxDesktopEntries = 10'000;
inline constexpr std::size_t kMaxDesktopFileBytes = 256u * 1024u;
inline constexpr std::size_t kMaxExecArguments = 256;

// Text one reply may produce, counted at every level of its evaluation and
// over every redirection: what each text part and each element gives. A
// pasted line of a few kilobytes passed through a few hundred redirections
// makes a reply of a few hundred kilobytes and counts a few megabytes; a
// template that doubles a text at each redirection reaches the bound within
// about twenty levels, long before memory or time runs out.
inline constexpr std::size_t kMaxTemplateBytesPerReply = 16u * 1024u * 1024u;

// Templates up to this size keep the list of their parts once evaluated, so
// the next evaluation does not scan them again. A part takes 12 bytes
// however small it is written, and the list keeps positions in 16 bits, so
// a larger template (none of the public sets has one) is scanned every time.
inline constexpr std::size_t kMaxPreparedTemplateBytes = 32u * 1024u;

// Random elements whose last choice is remembered so that it is not repeated
// at once; past this many different ones the memory starts afresh.
inline constexpr std::size_t kMaxRememberedRandomChoices = 4096;

// Entries the AIML loader looks at in one folder while it lists the files a
// specification names or resolves a folder's letter case.
inline constexpr std::size_t kMaxKnowledgeFolderEntries = 100'000;

// The file index keeps the names of its rows in memory for look-ups by name,
// up to this many bytes in all; a larger table is searched in SQL.
inline constexpr std::size_t kMaxIndexNameBytes = 256u * 1024u * 1024u;

// Nodes of the teach dialogue's element tree: a knowledge file far larger
// than any a person writes still shows its first part without the window
// stalling.
inline constexpr std::size_t kMaxTeachTreeNodes = 200'000;

// Shared knowledge downloaded from the community server: the server's
// fields are short, so this holds tens of thousands of categories.
inline constexpr std::size_t kMaxCommunityKnowledgeBytes = 16u * 1024u * 1024u;

// Seeding a new home folder from the installed data: the shipped tree holds
// a few dozen files in two levels; a broken or looping installation stops
// here instead of filling the user's disk.
inline constexpr std::size_t kMaxSeedFiles = 10'000;
inline constexpr int kMaxSeedDepth = 16;

} // namespace zuzu::limits
