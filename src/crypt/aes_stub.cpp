// Placeholder until the cipher lands: leaves the data as it is.
#include "crypt/aes.h"

void aesDecryptCbc(AesContext*, uint8_t*, size_t) {}
