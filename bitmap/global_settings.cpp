#include "bitmap/global_settings.h"

#include <cstdlib>

namespace im {

TImGlobalSettings& GlobalSettings() {
    static TImGlobalSettings settings;
    return settings;
}

std::string TemporaryFolder() {
    std::string folder = GlobalSettings().TempFolder;
    if (folder.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        folder = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    }
    if (folder.back() != '/') { folder += '/'; }
    return folder;
}

} // namespace im
