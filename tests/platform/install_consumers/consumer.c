/* A C host built against an installed Sontra52: creates a colour-matching
   instance through the installed header and library and checks the first
   request and the record it hands out. Exit status 0 on success. */
#include <sontra52.h>
#include <stdio.h>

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
    printf("consumer: CmNew, CmGetLut and CmDelete through the installed library\n");
    return 0;
}
