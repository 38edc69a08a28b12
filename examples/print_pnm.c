/*
 * A small printer-driver host in plain C: reads a resource pack, prints a
 * PNM image through colour matching and halftoning, and writes one PBM file
 * per ink plane (1 = dot, the planes' own bit order).
 *
 *   print_pnm PACK IMAGE.pnm OUTBASE [--calibrate] [FIELD=VALUE ...]
 *
 * A gray image (P5) prints on one black plane, a colour image (P6) on six
 * inks. FIELD=VALUE sets a field of the print mode or the colour settings
 * by its name in sontra52.h (halftoneMethod=3, xResolution=1440,
 * mediaType=1, brightness=10, ...), so any mode of a pack can be tried.
 * --calibrate hands over the pack's calibration header (table id 512),
 * which makes colour matching ask for the calibration blocks.
 * Writes OUTBASE-1.pbm, OUTBASE-2.pbm, ... in plane order and exits 0, or
 * prints one line naming the cause and exits 1.
 *
 * The pack layout is in docs/pack-format.md: a 16-byte header, 48-byte
 * directory entries, the blocks. Ids in space 0 are the ones the library
 * asks for through next; space 1 holds the entries of the ResourceTable.
 */
#include <sontra52.h>
#include <sontra52_result_text.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PACK_HEADER_BYTES 16
#define PACK_ENTRY_BYTES 48
#define SPACE_REQUESTED 0
#define SPACE_TABLE 1

typedef struct Pack {
    unsigned char* bytes;
    size_t size;
    uint32_t count;
} Pack;

typedef struct Pnm {
    int32_t width;
    int32_t height;
    int32_t channels; /* 1 gray, 3 RGB */
    unsigned char* pixels;
} Pnm;

static uint32_t Le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int Fail(const char* what, const char* why) {
    fprintf(stderr, "print_pnm: %s: %s\n", what, why);
    return 1;
}

static unsigned char* ReadFile(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = (unsigned char*)malloc((size_t)length + 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return bytes;
}

/* Checks the header and that every directory entry's block lies inside the file. */
static int LoadPack(const char* path, Pack* pack) {
    uint32_t i;
    pack->bytes = ReadFile(path, &pack->size);
    if (pack->bytes == NULL) return 0;
    if (pack->size < PACK_HEADER_BYTES || memcmp(pack->bytes, "S52PACK\x1a", 8) != 0 || Le32(pack->bytes + 8) != 1)
        return 0;
    pack->count = Le32(pack->bytes + 12);
    if (pack->count > (pack->size - PACK_HEADER_BYTES) / PACK_ENTRY_BYTES) return 0;
    for (i = 0; i < pack->count; ++i) {
        const unsigned char* entry = pack->bytes + PACK_HEADER_BYTES + (size_t)i * PACK_ENTRY_BYTES;
        const uint32_t offset = Le32(entry + 8);
        const uint32_t length = Le32(entry + 12);
        if (offset > pack->size || length > pack->size - offset) return 0;
    }
    return 1;
}

/* The block of that space and id, or NULL; *length receives its size. */
static const unsigned char* FindBlock(const Pack* pack, int space, int32_t id, uint32_t* length) {
    uint32_t i;
    for (i = 0; i < pack->count; ++i) {
        const unsigned char* entry = pack->bytes + PACK_HEADER_BYTES + (size_t)i * PACK_ENTRY_BYTES;
        if (entry[0] == space && (int32_t)Le32(entry + 4) == id) {
            *length = Le32(entry + 12);
            return pack->bytes + Le32(entry + 8);
        }
    }
    return NULL;
}

/* The table-space blocks as a ResourceTable, the calibration header only
   when asked for; the pack must outlive the table. */
static ResourceTable* BuildResourceTable(const Pack* pack, int calibrate) {
    uint32_t i;
    ResourceTable* table = (ResourceTable*)malloc(sizeof(ResourceTable) + pack->count * sizeof(ResourceEntry));
    if (table == NULL) return NULL;
    table->count = 0;
    for (i = 0; i < pack->count; ++i) {
        const unsigned char* entry = pack->bytes + PACK_HEADER_BYTES + (size_t)i * PACK_ENTRY_BYTES;
        if (entry[0] != SPACE_TABLE || ((int32_t)Le32(entry + 4) == SONTRA52_RES_CALIBRATION && !calibrate)) continue;
        table->entries[table->count].id = (int32_t)Le32(entry + 4);
        table->entries[table->count].block = pack->bytes + Le32(entry + 8);
        table->count += 1;
    }
    return table;
}

static int ReadNumber(const unsigned char* data, size_t size, size_t* at, uint32_t* value) {
    *value = 0;
    while (*at < size && (data[*at] == ' ' || data[*at] == '\t' || data[*at] == '\n' || data[*at] == '\r')) *at += 1;
    if (*at >= size || data[*at] < '0' || data[*at] > '9') return 0;
    while (*at < size && data[*at] >= '0' && data[*at] <= '9') {
        *value = *value * 10 + (uint32_t)(data[*at] - '0');
        if (*value > 65535) return 0;
        *at += 1;
    }
    return 1;
}

/* Raw P5 or P6 with maxval 255, no comments. */
static int LoadPnm(const char* path, Pnm* image) {
    size_t size = 0;
    size_t at = 2;
    uint32_t width, height, maxval;
    unsigned char* data = ReadFile(path, &size);
    if (data == NULL) return 0;
    image->pixels = NULL;
    if (size < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6') || !ReadNumber(data, size, &at, &width) ||
        !ReadNumber(data, size, &at, &height) || !ReadNumber(data, size, &at, &maxval) || maxval != 255 || width == 0 ||
        height == 0) {
        free(data);
        return 0;
    }
    image->width = (int32_t)width;
    image->height = (int32_t)height;
    image->channels = data[1] == '5' ? 1 : 3;
    at += 1; /* the one whitespace byte before the samples */
    if (at > size || size - at < (size_t)width * height * (size_t)image->channels) {
        free(data);
        return 0;
    }
    image->pixels = (unsigned char*)malloc((size_t)width * height * (size_t)image->channels);
    if (image->pixels != NULL) memcpy(image->pixels, data + at, (size_t)width * height * (size_t)image->channels);
    free(data);
    return image->pixels != NULL;
}

/* FIELD=VALUE for the fields a host usually sets. */
static int SetField(const char* arg, PrintMode* mode, ColorSettings* settings) {
    static const char* const kModeFields[] = {"halftoneMethod", "densityOption", "inkSet",
                                              "xResolution",    "yResolution",   "inputStep"};
    static const char* const kSettingFields[] = {"brightness",  "contrast",   "saturation",     "redOffset",
                                                 "greenOffset", "blueOffset", "profileVariant", "mediaType",
                                                 "colorAdjust", "colorMode",  "grayOption"};
    int32_t* const modeTargets[] = {&mode->halftoneMethod, &mode->densityOption, &mode->inkSet,
                                    &mode->xResolution,    &mode->yResolution,   &mode->inputStep};
    int32_t* const settingTargets[] = {&settings->brightness,     &settings->contrast,    &settings->saturation,
                                       &settings->redOffset,      &settings->greenOffset, &settings->blueOffset,
                                       &settings->profileVariant, &settings->mediaType,   &settings->colorAdjust,
                                       &settings->colorMode,      &settings->grayOption};
    const char* equals = strchr(arg, '=');
    char* end = NULL;
    long value;
    size_t i;
    if (equals == NULL) return 0;
    value = strtol(equals + 1, &end, 10);
    if (end == equals + 1 || *end != '\0') return 0;
    for (i = 0; i < sizeof kModeFields / sizeof kModeFields[0]; ++i) {
        if (strlen(kModeFields[i]) == (size_t)(equals - arg) &&
            strncmp(arg, kModeFields[i], (size_t)(equals - arg)) == 0) {
            *modeTargets[i] = (int32_t)value;
            return 1;
        }
    }
    for (i = 0; i < sizeof kSettingFields / sizeof kSettingFields[0]; ++i) {
        if (strlen(kSettingFields[i]) == (size_t)(equals - arg) &&
            strncmp(arg, kSettingFields[i], (size_t)(equals - arg)) == 0) {
            *settingTargets[i] = (int32_t)value;
            return 1;
        }
    }
    return 0;
}

static int WritePbm(const char* path, const unsigned char* plane, int32_t width, int32_t height, int32_t rowBytes) {
    FILE* file = fopen(path, "wb");
    int ok;
    if (file == NULL) return 0;
    fprintf(file, "P4\n%d %d\n", (int)width, (int)height);
    ok = fwrite(plane, (size_t)rowBytes, (size_t)height, file) == (size_t)height;
    return fclose(file) == 0 && ok;
}

/* Colour matching, then halftoning of every row; *planes receives the page. */
static int32_t PrintImage(const Pack* pack, const Pnm* image, const PrintMode* mode, const ColorSettings* settings,
                          unsigned char* planes, int32_t rowBytes, int32_t planeCount, const char** step) {
    CmInstance* cm = NULL;
    HalftoneInstance* ht = NULL;
    int32_t next = 0;
    int32_t rc;
    int32_t y;
    const size_t planeBytes = (size_t)rowBytes * (size_t)image->height;
    unsigned char* row = (unsigned char*)malloc((size_t)rowBytes * (size_t)planeCount);
    if (row == NULL) return SONTRA52_ERR_ALLOC;

    *step = "colour matching";
    rc = CmNew(settings, mode, 0, &next, &cm);
    while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) {
        uint32_t length = 0;
        const unsigned char* block = FindBlock(pack, SPACE_REQUESTED, next, &length);
        rc = CmSetResourceSized(cm, block, length, &next);
    }
    if (rc == SONTRA52_OK) {
        *step = "halftone set-up";
        /* The CmLut stays the CmInstance's: read it, never free it. */
        rc = HalftoneNew(mode, CmGetLut(cm), 0, &next, &ht);
        while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) {
            uint32_t length = 0;
            const unsigned char* block = FindBlock(pack, SPACE_REQUESTED, next, &length);
            rc = HalftoneSetResourceSized(ht, block, length, &next);
        }
    }
    /* The halftone instance no longer needs the colour table now. */
    CmDelete(cm);
    if (rc == SONTRA52_OK) *step = "halftoning";
    for (y = 0; rc == SONTRA52_OK && y < image->height; ++y) {
        int32_t k;
        const unsigned char* source = image->pixels + (size_t)y * (size_t)image->width * (size_t)image->channels;
        rc = Halftone(ht, source, row, rowBytes, 0, (uint32_t)image->width, 0, 0, (uint32_t)y, 0, 0);
        for (k = 0; rc == SONTRA52_OK && k < planeCount; ++k) {
            memcpy(planes + (size_t)k * planeBytes + (size_t)y * (size_t)rowBytes, row + (size_t)k * (size_t)rowBytes,
                   (size_t)rowBytes);
        }
    }
    /* HalftoneNew may leave an instance behind even when it refuses (513). */
    if (ht != NULL && HalftoneDelete(ht) != SONTRA52_OK && rc == SONTRA52_OK) rc = SONTRA52_ERR_FREE;
    free(row);
    return rc;
}

int main(int argc, char** argv) {
    Pack pack;
    Pnm image;
    PrintMode mode;
    ColorSettings settings;
    ResourceTable* table = NULL;
    unsigned char* planes = NULL;
    const char* step = "";
    int32_t rowBytes, planeCount, rc, k;
    int i, status = 0, calibrate = 0;
    char path[4096];

    if (argc < 4) {
        fprintf(stderr, "usage: print_pnm PACK IMAGE.pnm OUTBASE [--calibrate] [FIELD=VALUE ...]\n");
        return 2;
    }
    /* Every path out goes through the end, so a refusal leaves nothing allocated. */
    memset(&pack, 0, sizeof pack);
    memset(&image, 0, sizeof image);
    if (!LoadPack(argv[1], &pack)) {
        status = Fail(argv[1], "not a readable resource pack");
        goto done;
    }
    if (!LoadPnm(argv[2], &image)) {
        status = Fail(argv[2], "not a raw P5 or P6 image with maxval 255");
        goto done;
    }

    /* The built-in pack's plain-paper modes at 720 dpi: black-only dither for
       gray, six-ink error diffusion for colour. */
    memset(&mode, 0, sizeof mode);
    memset(&settings, 0, sizeof settings);
    mode.xResolution = 720;
    mode.yResolution = 720;
    mode.lineWidth = image.width;
    if (image.channels == 1) {
        mode.halftoneMethod = 3;
        settings.profileVariant = 1;
    } else {
        mode.halftoneMethod = 1;
        mode.sourceFormat = 1;
        mode.inkSet = 4;
        settings.profileVariant = 6;
    }
    for (i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--calibrate") == 0) {
            calibrate = 1;
        } else if (!SetField(argv[i], &mode, &settings)) {
            status = Fail(argv[i], "not FIELD=VALUE of a known field");
            goto done;
        }
    }
    table = BuildResourceTable(&pack, calibrate);
    if (table == NULL) {
        status = Fail("memory", "out of memory");
        goto done;
    }
    settings.resources = table;

    planeCount = mode.inkSet == 0 ? 1 : mode.halftoneMethod == 0 ? 4 : 6;
    rowBytes = (image.width + 7) / 8;
    planes = (unsigned char*)calloc((size_t)planeCount * (size_t)image.height, (size_t)rowBytes);
    if (planes == NULL) {
        status = Fail("memory", "out of memory");
        goto done;
    }
    rc = PrintImage(&pack, &image, &mode, &settings, planes, rowBytes, planeCount, &step);
    if (rc != SONTRA52_OK) {
        fprintf(stderr, "print_pnm: %s failed with %d: %s\n", step, (int)rc, Sontra52ResultText(rc));
        status = 1;
    }
    for (k = 0; status == 0 && k < planeCount; ++k) {
        snprintf(path, sizeof path, "%s-%d.pbm", argv[3], (int)k + 1);
        if (!WritePbm(path, planes + (size_t)k * (size_t)rowBytes * (size_t)image.height, image.width, image.height,
                      rowBytes)) {
            status = Fail(path, "cannot write");
        }
    }
done:
    free(planes);
    free(table);
    free(image.pixels);
    free(pack.bytes);
    return status;
}
