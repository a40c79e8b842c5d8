// The data directory of an installed program, from the program's own path.
#include "console/install_location.h"

namespace quilmet::console {

namespace {

constexpr std::string_view kBinDirectory = "/bin";
constexpr std::string_view kDataBelowPrefix = "/share/quilmet";

}  // namespace

InstallPath DataDirectoryOf(std::string_view programPath) {
    InstallPath data;
    if (programPath.empty() || programPath.front() != '/') return data;
    // The leading slash checked above guarantees that rfind finds one: "/usr/bin/x" leaves
    // "/usr/bin", while "/x" leaves an empty directory, which the size check below refuses.
    const std::string_view directory = programPath.substr(0, programPath.rfind('/'));
    if (directory.size() < kBinDirectory.size() ||
        directory.substr(directory.size() - kBinDirectory.size()) != kBinDirectory) {
        return data;
    }
    // "/usr/bin" gives the prefix "/usr"; a program directly in "/bin" gives an empty prefix and
    // so "/share/quilmet".
    const std::string_view prefix = directory.substr(0, directory.size() - kBinDirectory.size());
    // The path may fill the array exactly, as its length is kept apart and no terminator is
    // stored.
    if (prefix.size() + kDataBelowPrefix.size() > data.chars.size()) return data;
    prefix.copy(data.chars.data(), prefix.size());
    kDataBelowPrefix.copy(data.chars.data() + prefix.size(), kDataBelowPrefix.size());
    data.length = prefix.size() + kDataBelowPrefix.size();
    return data;
}

}  // namespace quilmet::console
