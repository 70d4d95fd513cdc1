#pragma once
// The INI line reader of the Windows build, with the interface of the inih library the Linux
// build links (Debian has no Windows build or reachable source of it). It reads the way the
// callers configure inih: one name=value (or name:value) per line, ';' and '#' start a comment
// line, "[name]" opens a section (cut at 49 bytes, as inih does), a UTF-8 mark at the start is
// skipped, blanks around names and values are dropped; no continuation lines, no inline
// comments, a line without a delimiter is an error that is skipped. Only the switches the
// callers set exist; they must hold the values the callers give them.
#include <stdbool.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);

// 0 on success, the number of the first line in error, -1 when the file cannot be opened (its
// name is UTF-8), -2 when memory runs out.
int ini_parse(const char* filename, ini_handler handler, void* user);
int ini_parse_file(FILE* file, ini_handler handler, void* user);
int ini_parse_string(const char* string, ini_handler handler, void* user);

extern bool ini_use_stack;        // ignored: lines are kept in growing buffers
extern bool ini_allow_realloc;    // must be true
extern int ini_max_line;          // longest line read whole; the rest of a longer one is dropped
extern bool ini_allow_multiline;  // must be false
extern bool ini_allow_inline_comments;  // must be false

#ifdef __cplusplus
}
#endif
