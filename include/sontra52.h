/*
 * Sontra52: colour matching and halftoning for inkjet printer drivers.
 *
 * The C ABI of the library: parameter records, the colour-table record that
 * hosts read, result codes and the entry points. Everything else is
 * internal. The header is C99 and C++ clean.
 *
 * How a host drives one page:
 *
 *   1. CmNew(settings, mode) creates a colour-matching instance; next is 0.
 *   2. CmSetResource(cm, block of id next, &next) until next is -1: the
 *      profile index (0), the colour table it names, and with calibration
 *      980, 990, 900 and a curve set.
 *   3. CmGetLut(cm) gives the finished colour table, the CmLut.
 *   4. HalftoneNew(mode, lut) creates a halftone instance; next is the
 *      CmLut's halftoneId.
 *   5. HalftoneSetResource(ht, block of id next, &next) until next is -1:
 *      the id list, the grid resource, the dither matrix.
 *   6. Halftone(ht, ...) once per raster line (or run of a line), in row
 *      order.
 *   7. HalftoneDelete(ht), then CmDelete(cm).
 *
 * Ownership: the host owns both parameter records, every resource block and
 * the output planes. Each set-resource call copies what it keeps, so a block
 * may be released when the call returns, except the ResourceTable and its
 * blocks, which are read during several CmSetResource calls and must stay
 * valid until the colour-matching sequence has ended (next = -1 or a
 * non-zero result).
 *
 * Threads: the library keeps no mutable global state and needs no set-up
 * call. Separate instances may be used on separate threads at the same
 * time; calls on one instance must not overlap, and a HalftoneInstance and
 * the CmInstance whose CmLut it was made from count as one instance until
 * the halftone resource sequence has ended.
 *
 * Errors: every call returns 0 or one of the codes below and never reads
 * past a block whose length it was told (the ...Sized calls). A non-zero
 * result ends the resource sequence: the only useful call left on that
 * instance is its delete call. sontra52_result_text.h turns a code into
 * text. docs/robustness.md lists every refusal.
 */
#ifndef SONTRA52_H
#define SONTRA52_H

#include <stdint.h>

/* Version of this header and of the library built with it. The build reads
   these lines, so the CMake package and sontra52.pc carry the same version.
   The major version is the shared library's SONAME: records and entry points
   change only with it. */
#define SONTRA52_VERSION_MAJOR 0
#define SONTRA52_VERSION_MINOR 1
#define SONTRA52_VERSION_PATCH 0
#define SONTRA52_VERSION_STRING "0.1.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for #if comparisons. */
#define SONTRA52_VERSION_NUMBER (SONTRA52_VERSION_MAJOR * 10000 + SONTRA52_VERSION_MINOR * 100 + SONTRA52_VERSION_PATCH)

#if defined(_WIN32)
#define SONTRA52_CALL __stdcall
/* The DLL exports through its module-definition file; SONTRA52_STATIC is for
   programs that link the library's objects directly. */
#if defined(SONTRA52_BUILDING) || defined(SONTRA52_STATIC)
#define SONTRA52_API
#else
#define SONTRA52_API __declspec(dllimport)
#endif
#else
#define SONTRA52_CALL
#if defined(SONTRA52_BUILDING)
#define SONTRA52_API __attribute__((visibility("default")))
#else
#define SONTRA52_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 or one of these, from every call that returns int32_t. */
enum {
    SONTRA52_OK = 0,
    SONTRA52_ERR_ALLOC = 257,        /* a memory block could not be allocated */
    SONTRA52_ERR_LOCK = 258,         /* a memory block could not be locked */
    SONTRA52_ERR_UNLOCK = 259,       /* a memory block could not be unlocked (HalftoneDelete) */
    SONTRA52_ERR_FREE = 260,         /* a memory block could not be freed (HalftoneDelete) */
    SONTRA52_ERR_ARG1 = 513,         /* first argument or a parameter record value */
    SONTRA52_ERR_ARG2 = 514,         /* second argument or a value in the data */
    SONTRA52_ERR_ARG3 = 515,         /* third argument */
    SONTRA52_ERR_RUN_TOO_LONG = 518, /* start + count beyond the line width */
    SONTRA52_ERR_ARG10 = 522,        /* tenth argument of Halftone not 0 */
    SONTRA52_ERR_ARG11 = 523,        /* eleventh argument not 0 (one-plane methods) */
    SONTRA52_ERR_SEQUENCE = 768      /* the resource sequence cannot go on */
};

/* Resource id meaning "nothing more is needed". */
#define SONTRA52_NO_MORE_RESOURCES (-1)

/* Ids of the blocks the library looks up in the ResourceTable (they are
   never asked for through next). */
enum {
    SONTRA52_RES_GAMMA = 1,           /* int32: gamma x 100, 100..300; 0 means 150 */
    SONTRA52_RES_CURVE_TABLE = 256,   /* 768 bytes: red, green, blue tone curves used as given */
    SONTRA52_RES_CHANNEL_TABLE = 257, /* 1,024 bytes, optional, not used */
    SONTRA52_RES_CALIBRATION = 512    /* calibration header "CW:"; without it no calibration */
};

/*
 * The print mode: 44 bytes, eleven signed 32-bit fields. The host fills it;
 * CmNew and HalftoneNew copy it and never write the host's record. The same
 * values must go to both calls.
 */
typedef struct PrintMode {
    /* 3 threshold dither; 1 error diffusion; 0 dither with two-level input
       (a gray page thresholded at 128, colour through a 2 x 2 x 2 grid and
       the four-plane engine). 2 is refused by HalftoneNew (513). Colour
       matching reads 0 as 3 with colorMode 2. */
    int32_t halftoneMethod;
    /* 0 or 1 allow the density curve of dither tables with a halftone id
       300..399; other values do not. */
    int32_t densityOption;
    /* 0 monochrome source: one gray byte per pixel, printed with black only.
       Any other value: three colour bytes per pixel. Must be non-zero
       exactly when inkSet is (HalftoneNew answers 513 otherwise). */
    int32_t sourceFormat;
    /* 0 one black plane. 3 the fixed four-ink set (not with halftoneMethod
       0); any other value above 3 the general colour set, tuned by the
       colour table's dot-size class. 1 and 2 are refused (513). A colour
       job writes four planes with halftoneMethod 0 and six otherwise. */
    int32_t inkSet;
    /* Dots per inch. The pair must equal the X and Y of the profile record
       to be chosen, and be 1440 x 720, equal, or x = 2y for the halftone
       side (513 at the matrix step otherwise). */
    int32_t xResolution;
    int32_t yResolution;
    int32_t reserved24; /* not read */
    /* Source stepping: 0 (or any value but 1 and -1) one value per pixel;
       1 one value per two pixels; -1 two gray bytes per pixel, the smaller
       used (colour: one triple per pixel). */
    int32_t inputStep;
    int32_t reserved32; /* not read */
    /* Pixels per line: the largest start + count Halftone accepts. Error
       diffusion keeps lineWidth + 60 error cells per line and refuses a
       lineWidth below 0 or above 536,870,851 (513 at the id list). */
    int32_t lineWidth;
    int32_t reserved40; /* not read */
} PrintMode;

typedef struct ResourceEntry {
    int32_t id;        /* one of SONTRA52_RES_... */
    const void* block; /* null reads as absent */
} ResourceEntry;

/* A count followed by count entries; first match by id wins. A null table
   or a count of 0 or below is an empty table. The library reads it during
   several CmSetResource calls: keep it and its blocks until the
   colour-matching sequence has ended. */
typedef struct ResourceTable {
    int32_t count;
    ResourceEntry entries[1]; /* count entries follow */
} ResourceTable;

/*
 * The colour settings: fourteen signed 32-bit fields and the ResourceTable
 * address (60 bytes on 32-bit hosts). The host fills it; CmNew copies it. Out-of-range
 * enhancements are refused with 513 at the colour-table step (unless the
 * ResourceTable carries a curve table, which is then used as it is).
 */
typedef struct ColorSettings {
    /* 0 tone curves computed from the six values below; any other value
       requires a curve table (id 256) in the ResourceTable (513 without). */
    int32_t curveMode;
    int32_t brightness;  /* -50..50, 0 unchanged */
    int32_t contrast;    /* -50..50, 0 unchanged */
    int32_t saturation;  /* -50..50, 0 unchanged */
    int32_t redOffset;   /* -50..50, 0 unchanged */
    int32_t greenOffset; /* -50..50, 0 unchanged */
    int32_t blueOffset;  /* -50..50, 0 unchanged */
    /* Must equal the variant (eighth field) of the profile record to be
       chosen. */
    int32_t profileVariant;
    /* The number of the record's medium in the profile index's medium list
       (the list's base number for its first name). */
    int32_t mediaType;
    /* 1: gray keeps the table's own composite values (match mode 4);
       4: match mode 0 and colorMode read as 0; 0: the table's colour-balance
       corrections may apply (with colorMode 2). */
    int32_t colorAdjust;
    /* With colorAdjust 0, 2 applies the table's saturation boost, colour
       balance and gray override; 2 also selects match mode 4, any other
       value is the match mode itself. */
    int32_t colorMode;
    /* 50: gray printed with black only even from a colour source. */
    int32_t grayOption;
    int32_t reserved48;             /* not read */
    int32_t reserved52;             /* not read */
    const ResourceTable* resources; /* may be null */
} ColorSettings;

/*
 * The finished colour table, 460 bytes on 32-bit hosts. CmGetLut returns the
 * instance's own record: the host reads it and passes it to HalftoneNew,
 * which copies it byte for byte, and never writes or frees it. It lives as
 * long as its CmInstance; table points into a block the CmInstance owns, so
 * keep the CmInstance until the halftone resource sequence has ended.
 * Complete only once the colour-matching sequence ended with next = -1
 * (all zero but selfBlock right after CmNew).
 */
typedef struct CmLut {
    int32_t reserved0;
    int32_t tableType;     /* the colour table's type, 2 stored as 1 */
    int32_t channels;      /* bytes per grid node, 1..6; the last is black */
    int32_t grayComposite; /* 1 the gray axis keeps the grid's values, 0 rewritten for black */
    int32_t levels[4];     /* copied from the colour table, not used */
    int32_t densityLow;    /* density at no ink, percent; also the dot-size class 250, 350 or 500 */
    int32_t densityHigh;   /* density at full ink, percent */
    int32_t reserved40[3];
    int32_t points0; /* grid points on each axis, 2..32 */
    int32_t points1;
    int32_t points2;
    uint8_t axis0[32];        /* input level (0..255) of each grid point, red */
    uint8_t axis1[32];        /* green */
    uint8_t axis2[32];        /* blue */
    uint8_t grayToBlack[256]; /* gray level (255 white) to black ink amount (0 none) */
    uint8_t* table;           /* points0 x points1 x points2 nodes of channels bytes, red slowest */
    void* tableBlock;         /* memory block holding table, or null */
    int32_t tableId;          /* colour-table id of the chosen profile record */
    int32_t halftoneId;       /* first halftone resource id, -1 for none */
    uint8_t reserved432[24];
    void* selfBlock; /* the record's own memory block */
} CmLut;

typedef struct CmInstance CmInstance;             /* opaque */
typedef struct HalftoneInstance HalftoneInstance; /* opaque */

/*
 * Creates a colour-matching instance from copies of both records and writes
 * 0 (the profile index) to *next, also when it fails (when next is not
 * null). reserved is ignored.
 * Returns 0; 513 for a null settings, printMode, next or instance; 257 or
 * 258 when memory runs out. On failure nothing is allocated and *instance is
 * not written.
 */
SONTRA52_API int32_t SONTRA52_CALL CmNew(const ColorSettings* settings, const PrintMode* printMode, int32_t reserved,
                                         int32_t* next, CmInstance** instance);
/*
 * Consumes the block whose id was last written to *next and writes the next
 * id, or -1 when colour matching is complete. The profile index and
 * calibration index are NUL- or byte-26-terminated texts; the block is read
 * as far as its own header says (see CmSetResourceSized). Returns 0; 257 or
 * 258 (memory); 513 for a null instance or next, or enhancement settings out
 * of range; 514 for a null block or a malformed or out-of-range value (gamma
 * outside 100..300); 768 when no profile record matches (next then holds 0)
 * or when called after next was -1 or after a failure.
 */
SONTRA52_API int32_t SONTRA52_CALL CmSetResource(CmInstance* instance, const void* data, int32_t* next);
/* The instance's CmLut record (see CmLut); null for a null instance. Never
   fails; the record is complete once the sequence ended with next = -1. */
SONTRA52_API CmLut* SONTRA52_CALL CmGetLut(CmInstance* instance);
/* Releases the instance, its CmLut and its colour table, in any state
   (null is allowed). Always 0. Delete a halftone instance made from its
   CmLut only after that instance's resource sequence has ended. */
SONTRA52_API int32_t SONTRA52_CALL CmDelete(CmInstance* instance);

/*
 * Creates a halftone instance from copies of the print mode and the CmLut
 * record and writes the CmLut's halftoneId to *next. reserved must be 0.
 * Returns 0; 515 for reserved not 0; 513 for a null printMode, next or
 * instance, inkSet 1 or 2, halftoneMethod 2, inkSet 3 with halftoneMethod 0;
 * 514 for a null lut; 257 or 258 (memory). One refusal comes after the
 * instance exists: sourceFormat and inkSet disagreeing (one zero, the other
 * not) gives 513 with *instance holding a new instance, which the host
 * deletes with HalftoneDelete. Every other failure leaves nothing to delete.
 */
SONTRA52_API int32_t SONTRA52_CALL HalftoneNew(const PrintMode* printMode, const CmLut* lut, int32_t reserved,
                                               int32_t* next, HalftoneInstance** instance);
/*
 * Consumes, in turn, the id list (16-bit ids ended by 0xFFFF), the grid
 * resource and the dither matrix, and writes the next id, -1 after the
 * matrix. Returns 0; 257 or 258 (memory); 513 for a null instance or next,
 * a resolution pair other than 1440 x 720, x = y or x = 2y, a CmLut without
 * a usable grid, or a lineWidth beyond 536,870,851 with error diffusion; 514
 * for a missing or malformed block; 768 for more than 15 ids, no matrix id
 * for the resolution, a dot-size class other than 250, 350 or 500, or a
 * fourth call, a call after next was -1 or after a failure.
 */
SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResource(HalftoneInstance* instance, const void* data, int32_t* next);
/*
 * Halftones pixels start .. start + count - 1 of raster line row into packed
 * 1-bit planes (a set bit is a dot, most significant bit first).
 *   source       the input of pixel start: one gray byte per pixel (255
 *                white) for a one-plane job, three colour bytes (255, 255,
 *                255 white) for colour; stepped by the mode's inputStep.
 *   destination  the byte of plane 0 holding pixel start's bit; plane k
 *                begins at destination + k x planeStride. Planes: black;
 *                four inks cyan, magenta, yellow, black; six inks cyan,
 *                magenta, yellow, black, light cyan, light magenta.
 *   bitOffset    0..7, the bit of pixel start in its first byte (0 the
 *                most significant); earlier bits of that byte are kept,
 *                the bits after the last pixel written as 0.
 *   ignored      not read; reserved10 must be 0; reserved11 must be 0 for
 *                one-plane jobs.
 * Error diffusion carries error from row to row: pass the runs of a page in
 * row order and start each page with a fresh instance.
 * Returns 0; 513 for a null instance, bitOffset outside 0..7, or a null
 * source or destination with pixels to write; 518 when start + count
 * (computed without overflow) exceeds lineWidth; 522 for reserved10 not 0;
 * 523 for reserved11 not 0 with a one-plane job; 768 before the resource
 * sequence ended with the third block accepted. Nothing is written on a
 * refusal, and Halftone never allocates.
 */
SONTRA52_API int32_t SONTRA52_CALL Halftone(HalftoneInstance* instance, const void* source, void* destination,
                                            int32_t planeStride, int32_t bitOffset, uint32_t count, uint32_t start,
                                            int32_t ignored, uint32_t row, int32_t reserved10, int32_t reserved11);
/* Releases the instance and every table, in any state (null is allowed).
   Returns 0; 259 or 260 when a block could not be unlocked or freed, the
   instance then stays allocated and a later call retries what is left. */
SONTRA52_API int32_t SONTRA52_CALL HalftoneDelete(HalftoneInstance* instance);

/*
 * The set-resource calls for hosts that know each block's length: the same
 * as the plain calls on a well-formed block, and 514 (the sequence ends, the
 * instance is unchanged apart from that) for a block shorter than its own
 * header implies or malformed in any other way the library can see. Nothing
 * beyond size bytes is read.
 */
SONTRA52_API int32_t SONTRA52_CALL CmSetResourceSized(CmInstance* instance, const void* data, uint32_t size,
                                                      int32_t* next);
SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResourceSized(HalftoneInstance* instance, const void* data, uint32_t size,
                                                            int32_t* next);

#ifdef __cplusplus
}
#endif

#endif /* SONTRA52_H */
