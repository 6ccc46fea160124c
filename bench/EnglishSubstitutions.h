/*
 * Pairs of find and replace texts that bench_engine.cpp turns into the substitute elements of a
 * generated startup.xml. Every find text but the last is an upper-case word with one space on each
 * side, so it stands for a whole word; the last pair drops each apostrophe.
 */
#pragma once
// English contractions and chat spellings, as a bot's startup.xml has them:
// the substitution load the engine benchmarks measure.

namespace zuzu::bench {

// The row count comes from the list itself. The texts must hold no double quote, ampersand or
// angle bracket, because they are pasted into XML attributes as they stand.
inline constexpr const char* kEnglishSubstitutions[][2] = {
    {" I'M ", " I AM "},
    {" IM ", " I AM "},
    {" I'VE ", " I HAVE "},
    {" I'LL ", " I WILL "},
    {" I'D ", " I WOULD "},
    {" YOU'RE ", " YOU ARE "},
    {" YOURE ", " YOU ARE "},
    {" YOU'VE ", " YOU HAVE "},
    {" YOU'LL ", " YOU WILL "},
    {" WE'RE ", " WE ARE "},
    {" THEY'RE ", " THEY ARE "},
    {" IT'S ", " IT IS "},
    {" THAT'S ", " THAT IS "},
    {" WHAT'S ", " WHAT IS "},
    {" WHATS ", " WHAT IS "},
    {" WHO'S ", " WHO IS "},
    {" WHERE'S ", " WHERE IS "},
    {" HOW'S ", " HOW IS "},
    {" THERE'S ", " THERE IS "},
    {" HE'S ", " HE IS "},
    {" SHE'S ", " SHE IS "},
    {" LET'S ", " LET US "},
    {" DON'T ", " DO NOT "},
    {" DONT ", " DO NOT "},
    {" DOESN'T ", " DOES NOT "},
    {" DIDN'T ", " DID NOT "},
    {" CAN'T ", " CAN NOT "},
    {" CANT ", " CAN NOT "},
    {" WON'T ", " WILL NOT "},
    {" ISN'T ", " IS NOT "},
    {" AREN'T ", " ARE NOT "},
    {" WASN'T ", " WAS NOT "},
    {" HAVEN'T ", " HAVE NOT "},
    {" COULDN'T ", " COULD NOT "},
    {" WOULDN'T ", " WOULD NOT "},
    {" U ", " YOU "},
    {" UR ", " YOUR "},
    {" R ", " ARE "},
    {" PLZ ", " PLEASE "},
    {" THX ", " THANKS "},
    {" WANNA ", " WANT TO "},
    {" GONNA ", " GOING TO "},
    {"'", ""},
};

} // namespace zuzu::bench
