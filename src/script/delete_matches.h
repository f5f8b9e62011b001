// The Delete command: deletes the files and folders that match a name or
// mask below the destination, which is the current folder. A value that
// could reach outside it ("..", a drive, a root, a network path; see
// staysInside) deletes nothing. A matching folder goes with everything in
// it, except that a mask in a destination that is a root (or shorter than
// four characters) stops the command at the first matching folder. A file
// that cannot be deleted is renamed to "<name>.<n>.tmp" and left to be
// deleted at the next restart.
#pragma once

void deleteMatches(const char* value);

// False when a mask (value with '*' or '?') in this destination folder must
// not take folders along: the folder is a root ("C:\", "\\server\share\")
// or shorter than four characters.
bool maskMayTakeFolders(const char* folder, const char* value);
