// A .cc file: an output stream opened by name.
#include <fstream>
#include <string>

bool writeStream(const std::string &name)
{
    std::ofstream out(name);
    out << "text";
    return bool(out);
}
