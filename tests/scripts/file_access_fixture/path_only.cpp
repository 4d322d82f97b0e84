// Safe: path arithmetic of std::filesystem, which looks at no file.
#include <filesystem>
#include <string>

std::string lastPart(const std::string &folder, const std::string &name)
{
    const std::filesystem::path joined = std::filesystem::path(folder) / name;
    return joined.filename().string() + joined.extension().string();
}
