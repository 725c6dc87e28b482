// Hidden names beside a file, ".NAME.XXXXXX": where a file waits for its
// commit, and where a file is moved out of a name's way while a set of
// files takes its names, so that the move can be undone. Only names made
// here, each exclusively, are ever removed.
#ifndef KELVRA_HOST_HIDDEN_NAMES_H_
#define KELVRA_HOST_HIDDEN_NAMES_H_

#include <optional>
#include <string>

namespace kelvra {

// The directory part of `path` ("." for a bare name) and the name in it.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// mkostemp's pattern for a hidden name in `directory` beside `base`:
// ".BASE.XXXXXX", or ".kelvra.XXXXXX" where the name leaves no room.
std::string HiddenPattern(const std::string& directory, const std::string& base);

// The pattern with its X's filled in at random, for a name that is linked
// or renamed to rather than created.
std::string FilledPattern(std::string pattern);

// Moves whatever entry `path` is to a new hidden name beside it and
// returns that name; nothing, errno set, where it cannot be moved.
std::optional<std::string> MoveAside(const std::string& path);

// The system's reason for `error` at moving or replacing the entry `path`,
// and where it is a sticky directory's rule, which lets only the owner of
// a file, of its directory or root move it, why.
std::string MoveReason(int error, const std::string& path);

// Moves the entry at `hidden` back to `path`, unless `path` has been taken
// meanwhile: the entry then stays where it is. False where it stayed.
bool PutBack(const std::string& hidden, const std::string& path);

}  // namespace kelvra

#endif  // KELVRA_HOST_HIDDEN_NAMES_H_
