// Compiled patterns of rule lists (see RulePattern.h).
#include "Quillora/store/RulePattern.h"

#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/DataFieldValues.h"

#include <boost/regex.hpp>

#include <exception>

// Compiles the entries of rule lists as Perl expressions and matches text against them,
// recompiling as rarely as it can. A CRulePattern compiles in its constructor, so a bad entry
// throws before any match; each match then asks Current for the expression that fits the present
// field values. CPatternCache holds one pattern per list position and replaces it when the entry's
// text differs.
struct CRulePattern::CCompiled {
    std::string expanded;
    boost::regex expression;
};

namespace {

std::string EmptyLiteral(std::string_view)
{
    // Quoted rather than dropped, so the constructor's check sees an empty value in the form
    // Literal gives to real ones.
    return QuoteAsPatternLiteral({});
}

std::string Literal(std::string_view value)
{
    return QuoteAsPatternLiteral(value);
}

}  // namespace

CRulePattern::CRulePattern(std::string source)
    : m_source(std::move(source)), m_hasFields(HasDataFieldPlaceholder(m_source))
{
    auto compiled = std::make_shared<CCompiled>();
    compiled->expanded = m_hasFields ? ExpandEntryFields(m_source, EmptyLiteral) : m_source;
    try {
        compiled->expression.assign(compiled->expanded, boost::regex::perl);
    } catch (const std::exception& e) {
        ThrowVekException(RegexErrorText(m_source, e.what()), 0);
    }
    m_compiled = std::move(compiled);
}

CRulePattern::~CRulePattern() = default;

const CRulePattern::CCompiled& CRulePattern::Current() const
{
    if (!m_hasFields)
        return *m_compiled;
    std::string expanded = ExpandEntryFields(m_source, Literal);
    // With every value empty, the expression from the constructor already fits.
    if (expanded == m_compiled->expanded)
        return *m_compiled;
    // Only one expansion is kept: values that go A, B, A compile three times, while A, A, B
    // compile twice.
    if (!m_lastExpansion || m_lastExpansion->expanded != expanded) {
        auto compiled = std::make_shared<CCompiled>();
        compiled->expanded = std::move(expanded);
        try {
            compiled->expression.assign(compiled->expanded, boost::regex::perl);
        } catch (const std::exception& e) {
            ThrowVekException(RegexErrorText(m_source, e.what()), 0);
        }
        // Set only after a successful compile, so a failure keeps the former expansion. The
        // replaced one may be freed here, which ends the use of a reference from an earlier call.
        m_lastExpansion = std::move(compiled);
    }
    return *m_lastExpansion;
}

bool CRulePattern::MatchesWhole(std::string_view text) const
{
    const CCompiled& compiled = Current();
    try {
        return boost::regex_match(text.begin(), text.end(), compiled.expression);
    } catch (const std::exception& e) {
        // The engine gave up (complexity or memory limit): a failure of the pattern.
        ThrowVekException(RegexErrorText(m_source, e.what()), 0);
    }
}

bool CRulePattern::Search(std::string_view text) const
{
    const CCompiled& compiled = Current();
    try {
        return boost::regex_search(text.begin(), text.end(), compiled.expression);
    } catch (const std::exception& e) {
        ThrowVekException(RegexErrorText(m_source, e.what()), 0);
    }
}

const CRulePattern& CPatternCache::At(const std::vector<std::string>& entries, size_t index) const
{
    // Patterns stay at their index. After an insertion the shifted entries fail the text
    // comparison below and are compiled again.
    if (m_patterns.size() != entries.size())
        m_patterns.resize(entries.size());
    std::shared_ptr<const CRulePattern>& pattern = m_patterns[index];
    // The entries are a plain array that their owner changes freely: a cached pattern
    // serves only while its entry still has the text it was compiled from.
    if (!pattern || pattern->GetSource() != entries[index])
        pattern = std::make_shared<const CRulePattern>(entries[index]);
    return *pattern;
}

void CPatternCache::CompileAll(const std::vector<std::string>& entries) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        (void)At(entries, i);
}
