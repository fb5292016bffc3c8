// The repair of doubled carriage returns in a downloaded message: some servers hand out
// line ends as CR CR LF, which mail readers take for a line end followed by a stray CR.
//
// The result is what you would get by reading the file in text mode (CR LF comes in as
// LF), changing each CR that now sits right before a LF into another LF, and writing the
// text back in text mode (LF goes out as CR LF). So CR CR LF ends up as CR LF CR LF, i.e.
// the stray CR becomes a blank line; a bare LF ends up as CR LF; all other bytes are left
// as they were. Files that contain no CR CR LF are not touched at all.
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
