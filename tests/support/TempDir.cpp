/*
 * The directory is made with mkdtemp, which fills the six X's with a unique suffix in place. The
 * destructor removes the directory and everything in it.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace vorel::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors from the removal are taken into the error code, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace vorel::test
