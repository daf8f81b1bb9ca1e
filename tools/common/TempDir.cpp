/*
 * Creates a uniquely named folder through mkdtemp, which fills in the X's of the pattern in place,
 * and the destructor removes the tree, ignoring errors.
 */
#include "tools/common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ormel2test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ormel2-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace ormel2test
