#ifndef KXBENCH_BENCHJSON_H
#define KXBENCH_BENCHJSON_H

#include <string>
#include <utility>
#include <vector>

namespace kxbench {

// A small JSON reader for the simulators' control answers; the benchmark
// links nothing but the public library, so it brings its own.
struct CJsonValue
{
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<CJsonValue> items;
    std::vector<std::pair<std::string, CJsonValue>> members;

    // The member named key of an object, or NULL.
    const CJsonValue* Get(const std::string& key) const;
    bool IsTrue(const std::string& key) const;
};

// Parses one JSON document; false on any syntax error.
bool ParseJson(const std::string& input, CJsonValue& value);

// text as a JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

} // namespace kxbench

#endif
