// Message ids of the module's string table (texts in resources/strings.def).
#pragma once

enum MessageId {
#define KX_STRING(id, name, text) name = id,
#include "resources/strings.def"
#undef KX_STRING
};
