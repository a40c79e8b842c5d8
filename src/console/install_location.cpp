// The data directory of an installed program, from the program's own path.
#include "console/install_location.h"

#include "console/file_io.h"

namespace quilmet::console {

namespace {

constexpr std::string_view kBinDirectory = "/bin";
constexpr std::string_view kDataBelowPrefix = "/share/quilmet";
constexpr std::string_view kTemplateInTree = "/data/UL_BLANK.DBF";
constexpr std::string_view kConfigurationInTree = "/examples/QUILMET.CFG";
constexpr int kTreeLevelsLookedAt = 5;  // the program's directory and four parents

// DIRECTORY followed by FILE, or false when the two do not fit a path.
bool Joined(std::string_view directory, std::string_view file, InstallPath& path) {
    // The comparison keeps one of the 4096 bytes free, so a path has at most 4095 characters and a
    // zeroed buffer stays NUL-terminated. On false, path is left untouched.
    if (directory.size() + file.size() >= path.chars.size()) return false;
    directory.copy(path.chars.data(), directory.size());
    file.copy(path.chars.data() + directory.size(), file.size());
    path.length = directory.size() + file.size();
    return true;
}

}  // namespace

InstallPath DataDirectoryOf(std::string_view programPath) {
    InstallPath data;
    if (programPath.empty() || programPath.front() != '/') return data;
    // The leading slash checked above means rfind finds one: /usr/bin/NAME gives /usr/bin.
    const std::string_view directory = programPath.substr(0, programPath.rfind('/'));
    // The size comes first because the unsigned subtraction would wrap for a shorter directory.
    // The slash in the suffix keeps /usr/sbin from matching.
    if (directory.size() < kBinDirectory.size() ||
        directory.substr(directory.size() - kBinDirectory.size()) != kBinDirectory) {
        return data;
    }
    // May be empty: /bin/NAME leads to /share/quilmet.
    const std::string_view prefix = directory.substr(0, directory.size() - kBinDirectory.size());
    if (prefix.size() + kDataBelowPrefix.size() > data.chars.size()) return data;
    prefix.copy(data.chars.data(), prefix.size());
    kDataBelowPrefix.copy(data.chars.data() + prefix.size(), kDataBelowPrefix.size());
    data.length = prefix.size() + kDataBelowPrefix.size();
    return data;
}

InstallPath SourceTreeOf(std::string_view programPath) {
    InstallPath tree;
    if (programPath.empty() || programPath.front() != '/') return tree;
    std::string_view directory = programPath.substr(0, programPath.rfind('/'));
    // For /a/b/NAME this looks in /a/b, then /a; the next cut leaves nothing and ends the loop, so
    // the root itself is not tried.
    for (int level = 0; level < kTreeLevelsLookedAt && !directory.empty(); ++level) {
        InstallPath templateFile;
        InstallPath configurationFile;
        // The joins come first, so FileExists is not asked about a path that did not fit.
        if (Joined(directory, kTemplateInTree, templateFile) &&
            Joined(directory, kConfigurationInTree, configurationFile) &&
            FileExists(templateFile.View()) && FileExists(configurationFile.View())) {
            // Joining nothing copies the directory alone, which fits because the longer joins did.
            Joined(directory, {}, tree);
            return tree;
        }
        directory = directory.substr(0, directory.rfind('/'));
    }
    return tree;
}

}  // namespace quilmet::console
