/*
 * Sontra52: colour matching and halftoning for inkjet printer drivers.
 *
 * The C ABI of the library: parameter records, the colour-table record that
 * hosts read, result codes and the eight entry points. Everything else is
 * internal.
 */
#ifndef SONTRA52_H
#define SONTRA52_H

#include <stdint.h>

#if defined(_WIN32)
#  define SONTRA52_CALL __stdcall
/* The DLL exports through its module-definition file; SONTRA52_STATIC is for
   programs that link the library's objects directly. */
#  if defined(SONTRA52_BUILDING) || defined(SONTRA52_STATIC)
#    define SONTRA52_API
#  else
#    define SONTRA52_API __declspec(dllimport)
#  endif
#else
#  define SONTRA52_CALL
#  if defined(SONTRA52_BUILDING)
#    define SONTRA52_API __attribute__((visibility("default")))
#  else
#    define SONTRA52_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    SONTRA52_OK = 0,
    SONTRA52_ERR_ALLOC = 257,         /* a memory block could not be allocated */
    SONTRA52_ERR_LOCK = 258,          /* a memory block could not be locked */
    SONTRA52_ERR_UNLOCK = 259,        /* a memory block could not be unlocked */
    SONTRA52_ERR_FREE = 260,          /* a memory block could not be freed */
    SONTRA52_ERR_ARG1 = 513,          /* first argument or a parameter record value */
    SONTRA52_ERR_ARG2 = 514,          /* second argument or a value in the data */
    SONTRA52_ERR_ARG3 = 515,          /* third argument */
    SONTRA52_ERR_RUN_TOO_LONG = 518,  /* start + count beyond the line width */
    SONTRA52_ERR_ARG10 = 522,         /* tenth argument of Halftone not 0 */
    SONTRA52_ERR_ARG11 = 523,         /* eleventh argument not 0 (one-plane methods) */
    SONTRA52_ERR_SEQUENCE = 768       /* the resource sequence cannot go on */
};

/* Resource id meaning "nothing more is needed". */
#define SONTRA52_NO_MORE_RESOURCES (-1)

/* Ids of the blocks found through the ResourceTable. */
enum {
    SONTRA52_RES_GAMMA = 1,             /* int32: gamma x 100 */
    SONTRA52_RES_CURVE_TABLE = 256,     /* 768 bytes: red, green, blue tone curves */
    SONTRA52_RES_CHANNEL_TABLE = 257,   /* 1,024 bytes, optional, not used */
    SONTRA52_RES_CALIBRATION = 512      /* calibration header "CW:" */
};

typedef struct PrintMode {
    int32_t halftoneMethod; /* 0 two-level dither, 1 error diffusion, 3 dither */
    int32_t densityOption;
    int32_t sourceFormat;   /* 0 monochrome source */
    int32_t inkSet;         /* 0 one black plane, 3 four inks, other colour ink sets */
    int32_t xResolution;
    int32_t yResolution;
    int32_t reserved24;
    int32_t inputStep;
    int32_t reserved32;
    int32_t lineWidth;      /* the largest start + count that Halftone accepts */
    int32_t reserved40;
} PrintMode;

typedef struct ResourceEntry {
    int32_t id;
    const void* block;
} ResourceEntry;

/* A count followed by count entries; first match by id wins. */
typedef struct ResourceTable {
    int32_t count;
    ResourceEntry entries[1]; /* count entries follow */
} ResourceTable;

typedef struct ColorSettings {
    int32_t curveMode;
    int32_t brightness;      /* -50..50 */
    int32_t contrast;        /* -50..50 */
    int32_t saturation;      /* -50..50 */
    int32_t redOffset;       /* -50..50 */
    int32_t greenOffset;     /* -50..50 */
    int32_t blueOffset;      /* -50..50 */
    int32_t profileVariant;
    int32_t mediaType;
    int32_t colorAdjust;
    int32_t colorMode;
    int32_t grayOption;
    int32_t reserved48;
    int32_t reserved52;
    const ResourceTable* resources; /* may be null */
} ColorSettings;

/* The finished colour table. Hosts read it and pass it to HalftoneNew. */
typedef struct CmLut {
    int32_t reserved0;
    int32_t tableType;
    int32_t channels;        /* bytes per grid node; the last is black */
    int32_t grayComposite;
    int32_t levels[4];
    int32_t densityLow;      /* also the dot-size class 250, 350 or 500 */
    int32_t densityHigh;
    int32_t reserved40[3];
    int32_t points0;
    int32_t points1;
    int32_t points2;
    uint8_t axis0[32];
    uint8_t axis1[32];
    uint8_t axis2[32];
    uint8_t grayToBlack[256];
    uint8_t* table;          /* grid node bytes */
    void* tableBlock;        /* memory block holding table, or null */
    int32_t tableId;
    int32_t halftoneId;      /* first halftone resource id, -1 for none */
    uint8_t reserved432[24];
    void* selfBlock;
} CmLut;

typedef struct CmInstance CmInstance;
typedef struct HalftoneInstance HalftoneInstance;

SONTRA52_API int32_t SONTRA52_CALL CmNew(const ColorSettings* settings, const PrintMode* printMode,
                                         int32_t reserved, int32_t* next, CmInstance** instance);
SONTRA52_API int32_t SONTRA52_CALL CmSetResource(CmInstance* instance, const void* data, int32_t* next);
SONTRA52_API CmLut* SONTRA52_CALL CmGetLut(CmInstance* instance);
SONTRA52_API int32_t SONTRA52_CALL CmDelete(CmInstance* instance);

SONTRA52_API int32_t SONTRA52_CALL HalftoneNew(const PrintMode* printMode, const CmLut* lut, int32_t reserved,
                                               int32_t* next, HalftoneInstance** instance);
SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResource(HalftoneInstance* instance, const void* data,
                                                       int32_t* next);
SONTRA52_API int32_t SONTRA52_CALL Halftone(HalftoneInstance* instance, const void* source, void* destination,
                                            int32_t planeStride, int32_t bitOffset, uint32_t count,
                                            uint32_t start, int32_t ignored, uint32_t row,
                                            int32_t reserved10, int32_t reserved11);
SONTRA52_API int32_t SONTRA52_CALL HalftoneDelete(HalftoneInstance* instance);

/*
 * The set-resource calls for hosts that know each block's length: the same
 * as the plain calls on a well-formed block, and 514 (the sequence ends, the
 * instance is unchanged apart from that) for a block shorter than its own
 * header implies or malformed in any other way the library can see.
 */
SONTRA52_API int32_t SONTRA52_CALL CmSetResourceSized(CmInstance* instance, const void* data, uint32_t size,
                                                      int32_t* next);
SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResourceSized(HalftoneInstance* instance, const void* data,
                                                            uint32_t size, int32_t* next);

#ifdef __cplusplus
}
#endif

#endif /* SONTRA52_H */
