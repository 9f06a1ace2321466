#pragma once
// Temporary folders and names. Names are created exclusively (O_EXCL), so two
// callers never get the same file and no name in a shared folder is guessed.

#include <string>

namespace platform {

// The system temporary folder (honours TMPDIR), without a trailing "/".
std::string TempFolder();

// A GUID in upper case without braces, e.g. "3F2504E0-4F89-11D3-9A0C-0305E82C3301".
std::string NewGuidString();

// Creates "<dir>/<prefix><GUID><ext>" exclusively and returns its open file
// descriptor (or -1 with errno set); the name goes to fileName.
int CreateExclusiveTempFile(const std::string& dir, const std::string& prefix,
                            const std::string& ext, std::string& fileName);

// As above, but closes the descriptor and returns the name ("" on failure).
std::string MakeTempFile(const std::string& dir, const std::string& prefix, const std::string& ext);

// Joins a folder and a name with exactly one "/" between them.
std::string PathJoin(const std::string& folder, const std::string& name);

// The folder with exactly one trailing "/".
std::string IncludeTrailingPathDelimiter(const std::string& folder);
std::string ExcludeTrailingPathDelimiter(const std::string& folder);

} // namespace platform
