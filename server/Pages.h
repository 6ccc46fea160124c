#pragma once
// The HTML the server answers with. Every text that came from a client goes
// through Escape before it reaches a page; pages load no script and only
// the server's own stylesheet.

#include "Storage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::server::pages {

// &, <, >, " and ' as character references.
std::string Escape(std::string_view text);

// A taught question as the pet shows it: the blanks that the pattern form
// puts between Chinese characters are dropped.
std::string DisplayForm(std::string_view utf8);

// At most maxChars characters, with an ellipsis when cut.
std::string Shorten(std::string_view utf8, std::size_t maxChars);

// A complete page around an already escaped body.
std::string Layout(std::string_view title, std::string_view body);

std::string RegistrationForm();
std::string Registered(std::int64_t id);
std::string SubmissionForm(std::int64_t id, const Scores& scores);
std::string ScoresSaved(std::int64_t id);
std::string Chart(const std::vector<ChartRow>& rows, std::int64_t page, std::int64_t pageSize,
                  bool morePages);
std::string ThankYou(const TaughtPair& pair, std::int64_t teachers);
std::string Community(const std::vector<QuestionCount>& questions,
                      const std::vector<ChartRow>& topPets);

// A plain page saying what went wrong and where to go on.
std::string Problem(std::string_view title, std::string_view message);

// The stylesheet served at /zuzu.css.
std::string_view Stylesheet();

// The bar chart of the pets' experience, as inline SVG.
std::string ExperienceBars(const std::vector<ChartRow>& rows, std::size_t maxBars);

} // namespace zuzu::server::pages
