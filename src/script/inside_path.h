// The check that keeps a name from the setup script below the folder it is
// meant for (the destination for Delete, the shell folder for a shortcut's
// subfolder): a relative path whose components are plain names.
#pragma once

// False for an empty path, a path that starts at a root or a separator
// ("\x", "/x", "\\server\share"), one with a ':' anywhere (a drive such as
// "C:x", or a stream), and one with a component made of dots and blanks only
// ("..", ".", "...", ". ."), which Windows reads as "here" or "one up".
bool staysInside(const char* path);
