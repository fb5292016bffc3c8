// CRulePattern: one regular expression of a rule's lists (Perl syntax, case-sensitive),
// compiled once when it is made and reused for every message the rule examines.
//
// The pattern may hold data-field placeholders. Their values come from received mail, so
// they are inserted as literal groups (DataFieldValues.h): only the user's own text is
// pattern syntax. A pattern with placeholders is checked once with every value empty, and
// compiled again only when the values it expands to change.
//
// A pattern that does not compile, or a match that runs into the engine's limits, throws
// CVekException "Error in regular expression \"<entry>\": <reason>" (code 0).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRulePattern {
public:
    explicit CRulePattern(std::string source);
    ~CRulePattern();
    CRulePattern(const CRulePattern&) = delete;
    CRulePattern& operator=(const CRulePattern&) = delete;

    const std::string& GetSource() const { return m_source; }
    // The expression matches the whole text.
    bool MatchesWhole(std::string_view text) const;
    // The expression matches somewhere in the text.
    bool Search(std::string_view text) const;

private:
    struct CCompiled;
    const CCompiled& Current() const;

    std::string m_source;
    bool m_hasFields;
    std::shared_ptr<const CCompiled> m_compiled;           // of the source with empty values, or the source
    mutable std::shared_ptr<const CCompiled> m_lastExpansion;  // of the last values seen
};

// The compiled patterns of one list of entries, made as they are first needed and kept
// while each entry keeps the text it was compiled from. A copy starts empty (it may live
// on another thread) and every cache compares equal, so a list's owner stays copyable and
// comparable by its entries alone.
class CPatternCache {
public:
    CPatternCache() = default;
    CPatternCache(const CPatternCache&) {}
    CPatternCache& operator=(const CPatternCache&)
    {
        m_patterns.clear();
        return *this;
    }
    bool operator==(const CPatternCache&) const { return true; }

    // The pattern of entries[index] (no range check: the caller's).
    const CRulePattern& At(const std::vector<std::string>& entries, size_t index) const;
    // Compiles every entry; throws the error of the first that does not compile.
    void CompileAll(const std::vector<std::string>& entries) const;

private:
    mutable std::vector<std::shared_ptr<const CRulePattern>> m_patterns;
};
