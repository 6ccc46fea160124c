#pragma once
// The one error type the core's operations throw. Each layer names its own
// kind (a template, the file index, config.ini, a character script), so a
// caller may tell them apart, or catch them all here. Loaders of untrusted
// input never throw it for what a file holds; they report and go on.

#include <stdexcept>

namespace zuzu {

class TError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zuzu
