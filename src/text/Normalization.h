#pragma once
// Bringing a typed line into the shape patterns are written in: full-width
// Latin forms folded to ASCII, and every Chinese character a word of its own.
// Text is GBK bytes throughout.

#include <string>
#include <string_view>

namespace zuzu::text {

// Replaces every full-width character of the fold table (U+3000, U+FF01 to
// U+FF5E and the ideographic full stop, with the table's own exceptions) by
// its ASCII character.
std::string FullToHalfWidth(std::string_view text);

// Turns every "<" and ">" into its full-width form (GBK A3BC, A3BE), so that
// text someone typed can never be read as markup when a reply echoes it.
std::string FullWidthAngleBrackets(std::string_view text);

// Chinese is written without blanks, so a blank someone typed between two
// Chinese characters separates clauses (又到周一了 不想上班): each such run of
// blanks (spaces, tabs) becomes a comma. Blanks next to ASCII text stay.
std::string ClauseBlanksToCommas(std::string_view text);

// The one shape every typed line takes before the engine sees it, whatever
// window or tool it came from: FullToHalfWidth, ClauseBlanksToCommas,
// FullWidthAngleBrackets, then SpaceDoubleByteChars.
std::string NormalizeTypedLine(std::string_view text);

// Puts a space after every double-byte character and spaces out "@".
std::string SpaceDoubleByteChars(std::string_view text);

// Removes the last character when it is ASCII punctuation ! " # $ % & ' ( ) *
// + , - . / : ; < = > ? @. Throws std::out_of_range on the empty text.
std::string StripTrailingPunctuation(std::string_view text);

} // namespace zuzu::text
