#include "script/inside_path.h"

#include "files/path_names.h"
#include "text/char_conv.h"

bool staysInside(const char* path) {
    if (path == nullptr || path[0] == 0 || isSeparator(path[0])) return false;
    if (findChar(path, ':') != nullptr) return false;
    bool onlyDots = true;  // the component so far is made of dots and blanks
    for (const char* p = path;; p = nextChar(p)) {
        if (*p == 0 || isSeparator(*p)) {
            if (onlyDots) return false;  // also an empty component: "a\\b", "a\"
            if (*p == 0) return true;
            onlyDots = true;
            continue;
        }
        if (*p != '.' && *p != ' ') onlyDots = false;
    }
}
