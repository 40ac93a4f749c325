/*
 * Compares a version text with a pattern, one dot-separated component at a time. NextComponent
 * cuts a component from each text and reports where the next begins, and ComponentMatches judges
 * the pair until either text runs out.
 */
#include <cstring>
#include <string>

#include "binding/KxLibInterfaces.h"

namespace {

// Splits the component that starts at `start` off `text`: returns it and
// leaves in `consumed` the position after its terminating dot.
std::string NextComponent(const std::string& text, size_t start, size_t& consumed)
{
    // For "3.5.1" and "3.x", the "3" parts match first, then "5" meets "x". The pattern's position
    // is then 4, past its size of 3, so the loop ends and the result is true.
    const size_t dot = text.find('.', start);
    const size_t end = dot == std::string::npos ? text.size() : dot;
    consumed = start + (end - start) + 1;
    return text.substr(start, end - start);
}

bool ComponentMatches(const std::string& version, const std::string& pattern)
{
    return version == pattern || pattern == "x";
}

} // namespace

bool IsAPIVersionSupported(const std::string& version, const std::string& pattern)
{
    size_t versionConsumed = 0;
    size_t patternConsumed = 0;
    std::string versionPart = NextComponent(version, 0, versionConsumed);
    std::string patternPart = NextComponent(pattern, 0, patternConsumed);
    while (versionConsumed < version.size() && patternConsumed < pattern.size()) {
        if (!ComponentMatches(versionPart, patternPart))
            return false;
        // The position is passed twice: by value as the start and by reference as the result, so
        // overwriting it does not disturb the cut.
        versionPart = NextComponent(version, versionConsumed, versionConsumed);
        patternPart = NextComponent(pattern, patternConsumed, patternConsumed);
    }
    return ComponentMatches(versionPart, patternPart);
}
