// A whole file mapped into memory for reading and writing.
//
// The sorted record indexes keep their entries in a file that they map for the length of
// one operation. This class promises exactly what they need: an existing, non-empty file
// is mapped as a whole (a file of length 0 cannot be mapped); the view is reached through
// the mapping's own lock, which is one lock per file path in the process, so two mappings
// of one file never work on it at the same time; on unmap, the view's contents go back to
// the file before the file is closed. The file's length must not change while it is
// mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {

class CMemMapFile {
public:
    CMemMapFile() = default;
    ~CMemMapFile();
    CMemMapFile(const CMemMapFile&) = delete;
    CMemMapFile& operator=(const CMemMapFile&) = delete;

    // Maps the file at path. false (with the last platform error set) when the file
    // cannot be opened, is empty, or cannot be mapped; a mapping already held is
    // released first.
    bool Map(const std::string& path);

    // Waits without a time limit for the lock of this file path and gives the view;
    // nullptr when nothing is mapped.
    uint8_t* Lock();
    void Unlock();

    // Releases the lock when held, writes the view back and closes the file.
    void Unmap();

    bool IsMapped() const { return m_view != nullptr; }
    size_t GetSize() const { return m_size; }

private:
    std::string m_path;
    int m_fd = -1;
    uint8_t* m_view = nullptr;
    size_t m_size = 0;
    std::shared_ptr<std::mutex> m_pathLock;
    bool m_locked = false;
};

}  // namespace Platform

using Platform::CMemMapFile;
