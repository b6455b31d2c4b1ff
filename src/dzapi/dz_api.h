/* The boundary between the zip component and the zip library DelZip179.dll.
 * Plain C: records versioned by their size, integer codes, a report callback with a context
 * pointer. No exception ever crosses it. Texts are UTF-8, paths included. */
#ifndef KAL_DZ_API_H
#define KAL_DZ_API_H

#include <stdint.h>

#include "sys/dynlib_export.h"

#define DZ_CALL KAL_LIBRARY_CALL

#ifdef __cplusplus
extern "C" {
#endif

#define DZ_LIBRARY_NAME "DelZip179.dll"
#define DZ_VERSION_VALUE 179
#define DZ_VERSION_MIN 179
#define DZ_VERSION_MAX 300

/* Options of an extraction. */
#define DZ_OPT_DIRNAMES 0x0001u  /* write entries under their stored folder path */
#define DZ_OPT_OVERWRITE 0x0002u /* replace existing files without asking */

/* Kinds of report. */
#define DZ_REPORT_TOTAL 1    /* value = total bytes of the batch, sent once at the start */
#define DZ_REPORT_PROGRESS 2 /* value = bytes processed in the block just done */
#define DZ_REPORT_END 3      /* the batch has ended (success or failure) */
#define DZ_REPORT_MESSAGE 4  /* value = code (0 for information), text = message */
#define DZ_REPORT_PASSWORD 5 /* text = entry name; the callback may copy another password into
                                reply (at most reply_size bytes, NUL-terminated) and return 1 */

/* Error codes (all failures are negative; the library returns the code and reports it with its
 * text in a DZ_REPORT_MESSAGE just before). */
#define DZ_OK 0
#define DZ_ERR_PARAMS (-1)         /* bad or unknown parameter record */
#define DZ_ERR_OPEN (-2)           /* archive cannot be opened */
#define DZ_ERR_NOT_ZIP (-3)        /* not a zip archive */
#define DZ_ERR_CORRUPT (-4)        /* truncated or inconsistent archive */
#define DZ_ERR_PASSWORD (-5)       /* wrong or missing password */
#define DZ_ERR_CRC (-6)            /* CRC mismatch */
#define DZ_ERR_UNSUPPORTED (-7)    /* unsupported method or encryption */
#define DZ_ERR_SIZE (-8)           /* output larger than the declared size */
#define DZ_ERR_WRITE (-9)          /* disk error while writing */
#define DZ_ERR_BAD_NAME (-10)      /* entry name refused (would leave the base folder, ...) */
#define DZ_ERR_NO_BASE_DIR (-11)   /* base folder missing */
#define DZ_ERR_ABORTED (-12)       /* stopped by DZ_Abort or the callback */
#define DZ_ERR_NOT_SUPPORTED (-13) /* DZ_ZipExec: this library does not make archives */
#define DZ_ERR_MEMORY (-14)
#define DZ_ERR_NO_SPACE (-15)      /* the drive has no room for the archive's data; nothing written */

typedef struct DZ_Report {
    uint32_t size;     /* sizeof(DZ_Report) */
    int32_t kind;      /* DZ_REPORT_* */
    int64_t value;     /* see the kinds */
    const char* text;  /* UTF-8 or NULL */
    char* reply;       /* DZ_REPORT_PASSWORD only */
    uint32_t reply_size;
} DZ_Report;

/* Called on the thread that called DZ_UnzExec. A non-zero result from any report but
 * DZ_REPORT_PASSWORD asks the library to stop (DZ_ERR_ABORTED). */
typedef int32_t(DZ_CALL* DZ_ReportFn)(void* context, const DZ_Report* report);

typedef struct DZ_UnzParams {
    uint32_t size;              /* sizeof(DZ_UnzParams); the library refuses a size it does not know */
    const char* archive_path;   /* UTF-8 */
    const char* base_dir;       /* UTF-8; must exist */
    uint32_t options;           /* DZ_OPT_* */
    const char* password;       /* bytes of the password, NUL-terminated, may be empty */
    int32_t password_retries;   /* how often DZ_REPORT_PASSWORD may be asked for another one */
    const char* const* specs;   /* entry name patterns; NULL or count 0 = every entry */
    uint32_t spec_count;
    DZ_ReportFn report;         /* may be NULL */
    void* context;
} DZ_UnzParams;

typedef struct DZ_ZipParams {
    uint32_t size;              /* sizeof(DZ_ZipParams); a record of only the size field is accepted too */
    DZ_ReportFn report;         /* may be NULL; told why nothing is made */
    void* context;
} DZ_ZipParams;

/* The six exports, undecorated. */
typedef int32_t(DZ_CALL* DZ_UnzExecFn)(const DZ_UnzParams* params); /* >= 0: entries written */
typedef int32_t(DZ_CALL* DZ_ZipExecFn)(const DZ_ZipParams* params); /* always DZ_ERR_NOT_SUPPORTED */
typedef int32_t(DZ_CALL* DZ_VersionFn)(void);
typedef int32_t(DZ_CALL* DZ_PrivVersionFn)(void);
typedef void(DZ_CALL* DZ_AbortFn)(void);
typedef const char*(DZ_CALL* DZ_PathFn)(void); /* UTF-8 path of the library file */

#ifdef __cplusplus
}
#endif

#endif
