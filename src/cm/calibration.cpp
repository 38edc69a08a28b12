#include "cm/calibration.h"
namespace sontra52 {
// placeholders
int32_t CalibrationNew(CmInstance*, const ColorSettings*, const PrintMode*, int32_t* next, CalibrationInstance** c) {
    *next = -1; *c = nullptr; return 0;
}
int32_t CalibrationSetResource(CalibrationInstance*, ResourceBlock, int32_t*) { return SONTRA52_ERR_SEQUENCE; }
void CalibrationApply(const CalibrationInstance*, CmLut*) {}
void CalibrationDelete(CalibrationInstance*) {}
}
