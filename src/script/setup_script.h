// The setup script runner: reads the archive comment from the top once per
// pass and carries out the commands that act in that pass, in the order of
// their lines. Lines that are not commands are passed over silently; there
// are no script errors. Results go to gScript (script_state.h) and to the
// options; everything else through the host.
#pragma once
#include <cstddef>

#include "script/script_host.h"
#include "script/script_keywords.h"

// Does nothing when scriptText is nullptr.
void runSetupScript(ScriptHost& host, const ScriptOptions& options, const char* scriptText, ScriptPass pass);

// The Path command's folder from its value (out: 1024 bytes): a leading
// quote is skipped; ".\" gives the relative rest, a rest starting with '\'
// or with ':' as second character is used as it is, any other rest goes
// below programFiles; a final quote is removed. False when the rest is too
// long (1024 characters or more): the command then does nothing.
bool scriptDestination(const char* value, const char* programFiles, char* out);

// TempMode's question and title: without a comma the first '@' splits the
// value (question before, title after); otherwise, or when that gives no
// title, parameters 1 and 2. The question is unescaped and cut to 2048
// characters. question and title: kScriptTextSize bytes.
void tempModeQuestion(const char* value, const ScriptParameters& parameters, char* question, char* title);

// "\n" becomes a line break and "\\" one backslash, in place.
void unescapeMessage(char* text);
