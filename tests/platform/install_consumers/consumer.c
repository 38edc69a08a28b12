/* A C host built against an installed Sontra52: creates a colour-matching
   instance through the installed header and library and checks the first
   request and the record it hands out, the header's version against the
   package's (EXPECTED_VERSION) and the result-code text helper. Exit status
   0 on success. */
#include <sontra52.h>
#include <sontra52_result_text.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    ColorSettings settings = {0};
    PrintMode printMode = {0};
    int32_t next = -2;
    CmInstance* instance = NULL;
    int32_t result = CmNew(&settings, &printMode, 0, &next, &instance);
    if (result != SONTRA52_OK || next != 0 || instance == NULL) {
        fprintf(stderr, "CmNew: result %d, next %d\n", (int)result, (int)next);
        return 1;
    }
    const CmLut* lut = CmGetLut(instance);
    if (lut == NULL || lut->selfBlock != lut || lut->channels != 0) {
        fprintf(stderr, "CmGetLut: unexpected record\n");
        return 1;
    }
    if (CmDelete(instance) != SONTRA52_OK) return 1;
    if (strcmp(SONTRA52_VERSION_STRING, EXPECTED_VERSION) != 0 ||
        SONTRA52_VERSION_NUMBER !=
            SONTRA52_VERSION_MAJOR * 10000 + SONTRA52_VERSION_MINOR * 100 + SONTRA52_VERSION_PATCH) {
        fprintf(stderr, "header version %s, package version %s\n", SONTRA52_VERSION_STRING, EXPECTED_VERSION);
        return 1;
    }
    if (strcmp(Sontra52ResultText(SONTRA52_ERR_SEQUENCE), "the resource sequence cannot go on") != 0 ||
        strcmp(Sontra52ResultText(12345), "unknown result code") != 0) {
        fprintf(stderr, "Sontra52ResultText: unexpected text\n");
        return 1;
    }
    printf("consumer: CmNew, CmGetLut and CmDelete through the installed library\n");
    return 0;
}
