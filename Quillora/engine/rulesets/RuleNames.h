// The names of the built-in rules that make an autoresponder simple or sequential.
//
// The rule sets are found again only by these names, compared exactly (case included), so
// every part of the program that creates, repairs or reads a built-in rule uses them from
// here. The arrays list each set in its table order.
#pragma once

#include <array>

inline constexpr const char* kIgnoreBlockedRule = "Ignore Blocked";
inline constexpr const char* kIgnoreSubscribersRule = "Ignore Subscribers";
inline constexpr const char* kAutoReplyRule = "Auto-Reply Rule";
inline constexpr const char* kForwardUnhandledRule = "Forward Unhandled";
inline constexpr const char* kRemoveFromServerRule = "Remove Messages From Server";
inline constexpr const char* kAddConfirmedLeadRule = "Add Confirmed Lead Rule";
inline constexpr const char* kLeadRemovalRule = "Lead Removal Rule";
inline constexpr const char* kLeadAlreadyAddedRule = "Lead Already Added Rule";
inline constexpr const char* kAddLeadRule = "Add Lead Rule";
inline constexpr const char* kFinalizeAddingLeadRule = "Finalize Adding Lead";

inline constexpr std::array<const char*, 5> kSimpleRuleNames = {
    kIgnoreBlockedRule, kIgnoreSubscribersRule, kAutoReplyRule, kForwardUnhandledRule, kRemoveFromServerRule};

inline constexpr std::array<const char*, 8> kFollowUpRuleNames = {
    kIgnoreBlockedRule, kAddConfirmedLeadRule, kLeadRemovalRule,     kLeadAlreadyAddedRule,
    kAddLeadRule,       kForwardUnhandledRule, kRemoveFromServerRule, kFinalizeAddingLeadRule};
