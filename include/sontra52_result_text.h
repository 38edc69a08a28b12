/*
 * Sontra52: the text of a result code, for a host's messages and logs.
 * Header only (static inline, C99 and C++), so the library's exports stay
 * the entry points of sontra52.h.
 *
 *   int32_t rc = CmSetResource(cm, block, &next);
 *   if (rc != SONTRA52_OK) fprintf(stderr, "colour matching: %d: %s\n", (int)rc, Sontra52ResultText(rc));
 */
#ifndef SONTRA52_RESULT_TEXT_H
#define SONTRA52_RESULT_TEXT_H

#include "sontra52.h"

/* A constant, lower-case text without a final stop; "unknown result code"
   for a value the library does not return. */
static inline const char* Sontra52ResultText(int32_t code) {
    switch (code) {
        case SONTRA52_OK:
            return "success";
        case SONTRA52_ERR_ALLOC:
            return "a memory block could not be allocated";
        case SONTRA52_ERR_LOCK:
            return "a memory block could not be locked";
        case SONTRA52_ERR_UNLOCK:
            return "a memory block could not be unlocked";
        case SONTRA52_ERR_FREE:
            return "a memory block could not be freed";
        case SONTRA52_ERR_ARG1:
            return "the print mode or a colour setting is missing, invalid or not supported";
        case SONTRA52_ERR_ARG2:
            return "the supplied data is missing or invalid";
        case SONTRA52_ERR_ARG3:
            return "the third argument is invalid";
        case SONTRA52_ERR_RUN_TOO_LONG:
            return "the pixel run ends beyond the line width";
        case SONTRA52_ERR_ARG10:
            return "the tenth argument of Halftone is not 0";
        case SONTRA52_ERR_ARG11:
            return "the eleventh argument of Halftone is not 0";
        case SONTRA52_ERR_SEQUENCE:
            return "the resource sequence cannot go on";
        default:
            return "unknown result code";
    }
}

#endif /* SONTRA52_RESULT_TEXT_H */
