// Archives made at build time by the tools a vendor uses (make_tool_archives.py): each one that
// the library takes is unpacked byte for byte as Info-ZIP unzip unpacks it (jar's as Python does,
// see there); each one in a method it does not decode is refused by the method's name before
// anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_harness.h"
#include "tool_archive_table.h"

namespace {

using namespace kal::ziplib_test;

const std::string kToolArchives = KAL_TOOL_ARCHIVES;

class ToolArchives : public ZipLibrary {};

TEST_F(ToolArchives, UnpackAsInfoZipUnzipDoesOrAreRefusedByTheirMethod) {
    const std::vector<ToolArchive> rows = ToolArchiveTable(kToolArchives);
    ASSERT_FALSE(rows.empty());
    for (const ToolArchive& row : rows) {
        SCOPED_TRACE(row.archive + ": " + row.why);
        Job run;
        run.archive = kToolArchives + "/archives/" + row.archive;
        run.base = Fresh("tools-" + row.archive);
        const Outcome o = Extract(run);
        CheckReports(o);
        if (!row.Refused()) {
            EXPECT_GT(o.result, 0) << o.Messages();
            EXPECT_EQ(o.progress, o.total);
            EXPECT_TRUE(Tree(run.base) == Tree(kToolArchives + "/expected/" + row.archive));
        } else {
            EXPECT_EQ(o.result, DZ_ERR_UNSUPPORTED) << o.Messages();
            const std::string text = o.messages.empty() ? "" : o.messages.back().second;
            EXPECT_NE(text.find(row.RefusalText()), std::string::npos) << text;
            EXPECT_TRUE(Tree(run.base).empty());
        }
    }
}

}  // namespace
