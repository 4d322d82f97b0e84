// std::filesystem removing by name.
#include <filesystem>
#include <system_error>

bool removeWithFilesystem(const std::filesystem::path &name)
{
    std::error_code error;
    return std::filesystem::remove(name, error);
}
