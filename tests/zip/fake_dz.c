/* A stand-in for the zip library with the same six exports, for testing the loader and the
 * component's side of the report exchange. FAKE_VERSION and FAKE_OMIT_ABORT make it a library the
 * component must refuse. The archive's name chooses what DZ_UnzExec does: "fail" reports a CRC
 * error, "silent" fails without a message, anything else succeeds after a batch of four blocks. */
#include <stdio.h>
#include <string.h>

#include "dzapi/dz_api.h"

#define FAKE_EXPORT KAL_LIBRARY_EXPORT

#ifndef FAKE_VERSION
#define FAKE_VERSION 179
#endif

static int32_t Send(const DZ_UnzParams* p, int32_t kind, int64_t value, const char* text, char* reply, uint32_t replySize) {
    DZ_Report r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    r.kind = kind;
    r.value = value;
    r.text = text;
    r.reply = reply;
    r.reply_size = replySize;
    return p->report != NULL ? p->report(p->context, &r) : 0;
}

FAKE_EXPORT int32_t DZ_CALL DZ_UnzExec(const DZ_UnzParams* p) {
    char line[2048];
    char reply[64] = "untouched";
    int32_t answered;
    int i;
    if (p == NULL || p->size != sizeof(DZ_UnzParams)) return DZ_ERR_PARAMS;
    snprintf(line, sizeof line, "archive=%s|base=%s|options=%u|password=[%s]|retries=%d|specs=%u", p->archive_path,
             p->base_dir, (unsigned)p->options, p->password, (int)p->password_retries, (unsigned)p->spec_count);
    if (Send(p, DZ_REPORT_MESSAGE, 0, line, NULL, 0)) goto aborted;
    if (strstr(p->archive_path, "silent") != NULL) return DZ_ERR_CORRUPT;
    if (Send(p, DZ_REPORT_TOTAL, 1000, NULL, NULL, 0)) goto aborted;
    answered = Send(p, DZ_REPORT_PASSWORD, 0, "a.txt", reply, sizeof reply);
    snprintf(line, sizeof line, "password-answer=%d|reply=%s", (int)answered, reply);
    if (Send(p, DZ_REPORT_MESSAGE, 0, line, NULL, 0)) goto aborted;
    if (strstr(p->archive_path, "fail") != NULL) {
        Send(p, DZ_REPORT_MESSAGE, DZ_ERR_CRC, "CRC mismatch in a.txt", NULL, 0);
        Send(p, DZ_REPORT_END, 0, NULL, NULL, 0);
        return DZ_ERR_CRC;
    }
    for (i = 0; i < 4; ++i)
        if (Send(p, DZ_REPORT_PROGRESS, 250, NULL, NULL, 0)) goto aborted;
    Send(p, DZ_REPORT_END, 0, NULL, NULL, 0);
    return 1;
aborted:
    Send(p, DZ_REPORT_MESSAGE, DZ_ERR_ABORTED, "Stopped on request", NULL, 0);
    Send(p, DZ_REPORT_END, 0, NULL, NULL, 0);
    return DZ_ERR_ABORTED;
}

FAKE_EXPORT int32_t DZ_CALL DZ_ZipExec(const DZ_ZipParams* p) {
    (void)p;
    return DZ_ERR_NOT_SUPPORTED;
}

FAKE_EXPORT int32_t DZ_CALL DZ_Version(void) { return FAKE_VERSION; }

FAKE_EXPORT int32_t DZ_CALL DZ_PrivVersion(void) { return FAKE_VERSION; }

#ifndef FAKE_OMIT_ABORT
FAKE_EXPORT void DZ_CALL DZ_Abort(void) {}
#endif

FAKE_EXPORT const char* DZ_CALL DZ_Path(void) { return "fake"; }
