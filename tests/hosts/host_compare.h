// Compare mode of the host program: two result folders, bit for bit.
#ifndef QUORVEL_TESTS_HOSTS_HOST_COMPARE_H
#define QUORVEL_TESTS_HOSTS_HOST_COMPARE_H

#include <string>

namespace host {

// Compares every result that first/manifest.txt names with its namesake in
// second. Files ending in .f32 hold floats: a NaN equals any NaN, everything
// else is compared bit for bit. 0 when all agree, 1 when one differs, 2 when
// a manifest is missing.
int CompareFolders(const std::string& first, const std::string& second);

}  // namespace host

#endif
