#include "unpack/ppm_model.h"

bool PpmModel::start(BitReader&, int32_t*) { return false; }

int PpmModel::decodeByte() { return -1; }

void PpmModel::reset() {}
