// The mapping of an index file, one per file in the process, kept while any index object
// on the file exists: an operation takes the view and lets it go again, without mapping
// and unmapping the file each time (which costs far more than the search itself).
//
// The file is mapped with room to grow (a mapping may reach past the end of its file, and
// pages that the file grows into are the file's own); the view is renewed only when the
// file outgrows the room or is replaced under its name (an index written whole through a
// temporary file and a rename). Every object on the file works through the same shared
// mapping, so each sees every change at once. Only bytes inside the file's length are
// ever touched. The view is held under the mapping's own lock, inside the table mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class CIndexMapping {
public:
    // The mapping of the file at path, shared with every other holder in the process.
    static std::shared_ptr<CIndexMapping> Of(const std::string& path);

    CIndexMapping(const CIndexMapping&) = delete;
    CIndexMapping& operator=(const CIndexMapping&) = delete;
    ~CIndexMapping();

    // The view of the whole file, held until the object goes. The file is created empty
    // when it is missing; an empty file has no view. A non-empty file that cannot be
    // mapped throws the store's file error ("map").
    class CView {
    public:
        explicit CView(CIndexMapping& mapping);
        ~CView() = default;
        CView(const CView&) = delete;
        CView& operator=(const CView&) = delete;
        uint8_t* Data() const { return m_data; }
        // Whole entries of 4 bytes in the file.
        int Count() const { return static_cast<int>(m_length / 4); }

    private:
        std::lock_guard<std::mutex> m_hold;
        uint8_t* m_data = nullptr;
        size_t m_length = 0;
    };

private:
    explicit CIndexMapping(const std::string& path) : m_path(path) {}
    // Renews the view when the file has outgrown it or was replaced; answers the file's
    // length (0: no view).
    size_t Refresh();
    void Release();

    std::mutex m_lock;
    std::string m_path;
    int m_fd = -1;
    uint8_t* m_view = nullptr;
    size_t m_room = 0;  // bytes mapped
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
