// Whole-file reads and writes of the host program.
#ifndef QUORVEL_TESTS_HOSTS_HOST_FILES_H
#define QUORVEL_TESTS_HOSTS_HOST_FILES_H

#include <cstddef>
#include <string>
#include <vector>

namespace host {

bool WriteWholeFile(const std::string& path, const void* data, size_t bytes);
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* data);
bool FileExists(const std::string& path);
long FileSize(const std::string& path);  // -1 when it cannot be read

}  // namespace host

#endif
