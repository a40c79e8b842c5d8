// The data directory named by --help, from where the program lies.
#include "console/install_location.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quilmet::console {
namespace {

TEST(InstallLocation, DataDirectoryBesideTheBinDirectory) {
    const std::string longPrefix(4096, 'p');
    const struct {
        std::string programPath;
        std::string_view data;  // empty: not known from the path
    } cases[] = {
        {"/usr/bin/quilmet", "/usr/share/quilmet"},
        {"/usr/local/bin/quilmet", "/usr/local/share/quilmet"},
        {"/opt/board tools/bin/quilmet", "/opt/board tools/share/quilmet"},
        // Installed with the prefix /.
        {"/bin/quilmet", "/share/quilmet"},
        // A program renamed, or replaced while it runs, is still the same install.
        {"/usr/bin/quilmet-1.10", "/usr/share/quilmet"},
        {"/usr/bin/quilmet (deleted)", "/usr/share/quilmet"},
        // Not installed: a build tree, a directory that merely ends in "bin".
        {"/home/sysop/quilmet/build/quilmet", ""},
        {"/usr/sbin/quilmet", ""},
        {"/usr/bin/tools/quilmet", ""},
        {"/quilmet", ""},
        {"bin/quilmet", ""},
        {"", ""},
        // A prefix too long to hold with the rest.
        {"/" + longPrefix + "/bin/quilmet", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programPath.substr(0, 60));
        EXPECT_EQ(DataDirectoryOf(c.programPath).View(), c.data);
    }
}

}  // namespace
}  // namespace quilmet::console
