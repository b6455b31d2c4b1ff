// The library's six exports. Nothing thrown inside passes them: every failure becomes a code,
// reported with its text just before it is returned.
#include <cstring>
#include <new>
#include <string>

#include "dzapi/dz_api.h"
#include "sys/env.h"
#include "ziplib/extractor.h"
#include "zipreader/zip_error.h"

#define DZ_EXPORT extern "C" KAL_LIBRARY_EXPORT

namespace {

using kal::zipreader::ZipError;

class Reporter : public kal::ziplib::ExtractEvents {
public:
    Reporter(DZ_ReportFn fn, void* context) : fn_(fn), context_(context) {}

    bool Total(uint64_t bytes) override { return Send(DZ_REPORT_TOTAL, static_cast<int64_t>(bytes), nullptr) != 0; }
    bool Progress(uint64_t bytes) override {
        return Send(DZ_REPORT_PROGRESS, static_cast<int64_t>(bytes), nullptr) != 0;
    }
    bool Information(const std::string& text) override { return Send(DZ_REPORT_MESSAGE, 0, text.c_str()) != 0; }
    bool AskPassword(const std::string& entry, std::string& password) override {
        if (!fn_) return false;
        char reply[256] = {};
        DZ_Report r{sizeof(DZ_Report), DZ_REPORT_PASSWORD, 0, entry.c_str(), reply, sizeof reply};
        if (fn_(context_, &r) != 1) return false;
        reply[sizeof reply - 1] = '\0';
        password = reply;
        return true;
    }
    void Failure(int code, const std::string& text) { Send(DZ_REPORT_MESSAGE, code, text.c_str()); }
    void End() { Send(DZ_REPORT_END, 0, nullptr); }

private:
    int32_t Send(int32_t kind, int64_t value, const char* text) {
        if (!fn_) return 0;
        DZ_Report r{sizeof(DZ_Report), kind, value, text, nullptr, 0};
        return fn_(context_, &r);
    }

    DZ_ReportFn fn_;
    void* context_;
};

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Asked with a function that the library does not export, whose address can only be its own.
const std::string& OwnFile() {
    static const std::string path = kal::sys::CodeFile(reinterpret_cast<const void*>(&OwnFile));
    return path;
}

}  // namespace

DZ_EXPORT int32_t DZ_CALL DZ_Version(void) { return DZ_VERSION_VALUE; }

DZ_EXPORT int32_t DZ_CALL DZ_PrivVersion(void) { return DZ_VERSION_VALUE * 10000 + 1; }

DZ_EXPORT const char* DZ_CALL DZ_Path(void) {
    try {
        return OwnFile().c_str();
    } catch (...) {
        return "";
    }
}

DZ_EXPORT void DZ_CALL DZ_Abort(void) { kal::ziplib::RequestAbort(); }

DZ_EXPORT int32_t DZ_CALL DZ_ZipExec(const DZ_ZipParams* params) {
    if (params && params->size >= sizeof(DZ_ZipParams) && params->report) {
        DZ_Report r{sizeof(DZ_Report), DZ_REPORT_MESSAGE, DZ_ERR_NOT_SUPPORTED,
                    "This library does not make archives", nullptr, 0};
        params->report(params->context, &r);
    }
    return DZ_ERR_NOT_SUPPORTED;
}

DZ_EXPORT int32_t DZ_CALL DZ_UnzExec(const DZ_UnzParams* params) {
    if (!params || params->size != sizeof(DZ_UnzParams)) return DZ_ERR_PARAMS;
    Reporter reporter(params->report, params->context);
    int code = DZ_ERR_PARAMS;
    std::string text;
    try {
        kal::ziplib::ClearAbort();
        if (!params->archive_path || !params->base_dir || (params->spec_count > 0 && !params->specs) ||
            (params->options & ~(DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE)) != 0)
            throw ZipError(DZ_ERR_PARAMS, "Bad parameters for the extraction");
        kal::ziplib::ExtractJob job;
        job.archivePath = params->archive_path;
        job.baseDir = params->base_dir;
        job.dirNames = (params->options & DZ_OPT_DIRNAMES) != 0;
        job.overwrite = (params->options & DZ_OPT_OVERWRITE) != 0;
        job.password = Text(params->password);
        job.passwordRetries = params->password_retries;
        for (uint32_t i = 0; i < params->spec_count; ++i)
            if (params->specs[i] && *params->specs[i]) job.specs.push_back(params->specs[i]);
        const int written = kal::ziplib::Extract(job, reporter);
        reporter.End();
        return written;
    } catch (const ZipError& e) {
        code = e.Code();
        text = e.Message();
    } catch (const std::bad_alloc&) {
        code = DZ_ERR_MEMORY;
        text = "Out of memory";
    } catch (const std::exception& e) {
        code = DZ_ERR_WRITE;
        text = e.what();
    } catch (...) {
        code = DZ_ERR_WRITE;
        text = "Unexpected failure";
    }
    try {
        reporter.Failure(code, text);
        reporter.End();
    } catch (...) {
    }
    return code;
}
