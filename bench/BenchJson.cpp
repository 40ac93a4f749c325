/*
 * Parses JSON text into a tree of CJsonValue nodes by recursive descent, and quotes strings for
 * the way back. One position moves forward through the input: each parsing step starts where the
 * last one stopped and leaves the position just behind what it accepted. A false from any step
 * ends the whole parse. Lookups on the finished tree return null or false for what is absent, so
 * callers can query an answer without checking its shape first.
 */
#include "BenchJson.h"

#include <cstdlib>

namespace kxbench {

namespace {

// Keeps a reference to the input, not a copy, so the string has to outlive the parser.
class CParser
{
public:
    explicit CParser(const std::string& input) : m_in(input) {}

    bool Document(CJsonValue& value)
    {
        if (!Value(value, 0))
            return false;
        // Only white space may follow the value: for "{} x" the position stops at the x and the
        // document is refused.
        Space();
        return m_pos == m_in.size();
    }

private:
    void Space()
    {
        while (m_pos < m_in.size() &&
               (m_in[m_pos] == ' ' || m_in[m_pos] == '\t' || m_in[m_pos] == '\n' ||
                m_in[m_pos] == '\r'))
            ++m_pos;
    }

    // Moves the position only on a full match, so after a failed try the next literal or the
    // number is tested from the same character.
    bool Literal(const char* word)
    {
        size_t n = 0;
        while (word[n] != '\0') {
            if (m_pos + n >= m_in.size() || m_in[m_pos + n] != word[n])
                return false;
            ++n;
        }
        m_pos += n;
        return true;
    }

    static int Hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Appends the decoded text to out and leaves the position behind the closing quote. Input that
    // ends before that quote gives false.
    bool StringBody(std::string& out)
    {
        // m_pos is on the opening quote.
        ++m_pos;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_in.size())
                return false;
            const char e = m_in[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (m_pos + 4 > m_in.size())
                    return false;
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = Hex(m_in[m_pos++]);
                    if (h < 0)
                        return false;
                    code = code * 16 + unsigned(h);
                }
                // The simulators only send Latin-1 text; keep it as bytes.
                out += static_cast<char>(code & 0xFF);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Expects a freshly constructed v: members and items are appended, and the false literal sets
    // only the kind, relying on boolean being false already.
    bool Value(CJsonValue& v, int depth)
    {
        // Bounds the recursion, and with it the stack use, for deeply nested input. The outermost
        // value has depth 0, so a value inside 65 nested arrays is refused.
        if (depth > 64)
            return false;
        Space();
        if (m_pos >= m_in.size())
            return false;
        const char c = m_in[m_pos];
        if (c == '{') {
            v.kind = CJsonValue::Object;
            ++m_pos;
            Space();
            // The empty object is handled before the loop because the loop demands a key. That is
            // also why {"a":1,} fails: after the comma a quote must follow.
            if (m_pos < m_in.size() && m_in[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            for (;;) {
                Space();
                if (m_pos >= m_in.size() || m_in[m_pos] != '"')
                    return false;
                std::string key;
                if (!StringBody(key))
                    return false;
                Space();
                if (m_pos >= m_in.size() || m_in[m_pos] != ':')
                    return false;
                ++m_pos;
                CJsonValue member;
                if (!Value(member, depth + 1))
                    return false;
                // Duplicate keys are all kept, in input order.
                v.members.emplace_back(std::move(key), std::move(member));
                Space();
                if (m_pos < m_in.size() && m_in[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_in.size() && m_in[m_pos] == '}') {
                    ++m_pos;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            v.kind = CJsonValue::Array;
            ++m_pos;
            Space();
            if (m_pos < m_in.size() && m_in[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            for (;;) {
                CJsonValue item;
                if (!Value(item, depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                Space();
                if (m_pos < m_in.size() && m_in[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_in.size() && m_in[m_pos] == ']') {
                    ++m_pos;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            v.kind = CJsonValue::String;
            return StringBody(v.text);
        }
        if (Literal("true")) {
            v.kind = CJsonValue::Bool;
            v.boolean = true;
            return true;
        }
        if (Literal("false")) {
            v.kind = CJsonValue::Bool;
            return true;
        }
        if (Literal("null")) {
            v.kind = CJsonValue::Null;
            return true;
        }
        // The terminator behind c_str() stops strtod at the end of the input at the latest. For
        // "12.5," it consumes four characters, and the position moves on to the comma.
        const char* begin = m_in.c_str() + m_pos;
        char* end = nullptr;
        v.number = std::strtod(begin, &end);
        // Also catches characters that start no value at all, such as the closing bracket in [1,].
        if (end == begin)
            return false;
        v.kind = CJsonValue::Number;
        m_pos += size_t(end - begin);
        return true;
    }

    const std::string& m_in;
    size_t m_pos = 0;
};

} // namespace

// The first of several equal keys wins. The pointer refers into this object's own members, so it
// is valid only while they stay unchanged. A value that is no object has no members and gives
// null.
const CJsonValue* CJsonValue::Get(const std::string& key) const
{
    for (const auto& member : members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// Only a real true counts: the number 1, the string "true" and a missing key all give false.
bool CJsonValue::IsTrue(const std::string& key) const
{
    const CJsonValue* v = Get(key);
    return v != nullptr && v->kind == Bool && v->boolean;
}

bool ParseJson(const std::string& input, CJsonValue& value)
{
    // Clears what a reused value still holds, since the parser only adds to it. After a failure it
    // may contain the part read so far.
    value = CJsonValue();
    return CParser(input).Document(value);
}

std::string JsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char* digits = "0123456789abcdef";
            out += "\\u00";
            out += digits[(c >> 4) & 0xF];
            out += digits[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace kxbench
