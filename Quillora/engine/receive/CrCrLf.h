// The repair of doubled carriage returns in a downloaded message: some servers hand out
// line ends as CR CR LF, which mail readers take for a line end followed by a stray CR,
// or, read as text, for two line ends (which would end the header block after its first
// line).
//
// The repair makes each CR CR LF the one line end it stands for, CR LF, and each lone LF
// a CR LF; every other byte stays. A file without CR CR LF is never rewritten.
#pragma once

#include <string>
#include <string_view>

// The repaired text of a file's bytes.
std::string RepairCrCrLf(std::string_view bytes);

// True when the file holds CR CR LF; false when not or when it cannot be read (the
// last-error text is set then). Reads in blocks of 102400 bytes.
bool FindCrCrLf(const std::string& path);
// Rewrites the file repaired; false with the last-error text set.
bool FixCrCrLf(const std::string& path);
// FixCrCrLf when FindCrCrLf finds the sequence; true otherwise.
bool FixCrCrLfIfPresent(const std::string& path);
