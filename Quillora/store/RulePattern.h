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
