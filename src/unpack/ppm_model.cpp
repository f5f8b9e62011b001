#include "unpack/ppm_model.h"

bool PpmModel::ppmStart(PpmInput& input, int32_t&) {
    input_ = &input;
    return false;
}

int PpmModel::ppmDecodeByte() { return -1; }

void PpmModel::ppmReset() {}
